#pragma once
// Dictionary texts on the screen: their bytes through code page 437, the one
// conversion both ways, so an unchanged text goes back as the same bytes.
#include <QString>
#include <QValidator>
#include <string>

namespace vsk {

QString ScreenText(const std::string& bytes);
// The bytes of a screen text; false when a character has no byte.
bool TextBytes(const QString& text, std::string& bytes);

// Refuses, as it is typed, any character the code page cannot hold.
class CodePageValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

}  // namespace vsk
