#include "editing/ui/reports.h"

#include "runtime/errors.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/ui/messagebox.h"

namespace vsk {

std::string FailureReason(int rc) {
  std::string reason = ErrorText(rc) + " (" + std::to_string(rc) + ")";
  const RunError& e = LastError();
  if (e.code == rc && !Clip(e.detail).empty()) reason += ": " + Clip(e.detail);
  return reason;
}

void ShowWarning(const std::string& title, const std::string& text) {
  MessageSpec m;
  m.title = title;
  m.text = text;
  m.icon = Icon::Warning;
  m.buttons = Buttons::Ok;
  m.defaultButton = Button::Ok;
  ui::AskMessage(m);
}

bool AskYesNo(const std::string& title, const std::string& text) {
  MessageSpec m;
  m.title = title;
  m.text = text;
  m.icon = Icon::Question;
  m.buttons = Buttons::YesNo;
  m.defaultButton = Button::No;
  return ui::AskMessage(m) == Button::Yes;
}

}  // namespace vsk
