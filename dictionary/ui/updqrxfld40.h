#pragma once
// The field definition form: one Qrxfld40 definition, of which only the
// description and the display picture can be changed; number, name, width
// and type are shown. Title "Structure " and the caller's file name.
//
//   UpdQrxfld40 form(shortName);
//   std::int32_t response = form.run(kChangeRequest);   // Qrxfld40's buffer holds the definition
#include <string>

#include "dictionary/ui/formwindow.h"

#include <QLineEdit>

namespace vsk {

class UpdQrxfld40 : public UpdateFormWindow {
  Q_OBJECT

 public:
  explicit UpdQrxfld40(std::string fileName);

 protected:
  void setUp() override;
  QWidget* firstField() const override { return desc_; }
  bool checkBeforeSave() override;

 private:
  std::string fileName_;
  QLineEdit* picture_ = nullptr;
  QLineEdit* number_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* desc_ = nullptr;
  QLineEdit* width_ = nullptr;
  QLineEdit* type_ = nullptr;
};

}  // namespace vsk
