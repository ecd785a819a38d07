#pragma once
// The typing check of numeric entries, in the record form and its element
// table alike: an entry takes only what can still become a number.
#include <QValidator>

#include "runtime/numbertext.h"

namespace vsk {

class NumberValidator : public QValidator {
 public:
  explicit NumberValidator(QObject* parent) : QValidator(parent) {}
  State validate(QString& input, int& /*pos*/) const override {
    switch (CheckNumberEntry(input.toStdString())) {
      case NumberEntry::Acceptable: return Acceptable;
      case NumberEntry::Intermediate: return Intermediate;
      case NumberEntry::Invalid: break;
    }
    return Invalid;
  }
};

}  // namespace vsk
