#pragma once
// The About window ("About QRX"): a picture, a few credit lines and OK.
#include "runtime/ui/procedure.h"

class QPushButton;

namespace vsk::shell {

class About : public ui::WindowProcedure {
  Q_OBJECT

 public:
  About();

 protected:
  void opened() override;

 private:
  QPushButton* ok_;
};

}  // namespace vsk::shell
