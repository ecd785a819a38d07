#pragma once
// The key definition form: one Qrxkey40 definition; only its description can
// be changed, the name and the three attributes are shown. A new definition
// (an insert) takes its name from the user too.
//
//   UpdQrxkey40 form;
//   std::int32_t response = form.run(kChangeRequest);   // Qrxkey40's buffer holds the definition
#include "dictionary/ui/formwindow.h"

class QGroupBox;
class QLabel;
#include <QLineEdit>

namespace vsk {

class UpdQrxkey40 : public UpdateFormWindow {
  Q_OBJECT

 public:
  UpdQrxkey40();

 protected:
  void setUp() override;
  QWidget* firstField() const override { return name_ && name_->isEnabled() ? name_ : desc_; }

 private:
  QLineEdit* name_ = nullptr;
  QLabel* namePrompt_ = nullptr;
  QLineEdit* desc_ = nullptr;
  struct Option {
    QGroupBox* box;
    std::string KEY::*field;
  };
  std::vector<Option> options_;
};

}  // namespace vsk
