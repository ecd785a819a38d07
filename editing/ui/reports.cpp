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
  if (MessagePresenter* p = GetMessagePresenter()) {
    p->Ask(m);
  } else {
    ui::MessageBoxPresenter boxes;
    boxes.Ask(m);
  }
}

bool AskYesNo(const std::string& title, const std::string& text) {
  MessageSpec m;
  m.title = title;
  m.text = text;
  m.icon = Icon::Question;
  m.buttons = Buttons::YesNo;
  m.defaultButton = Button::No;
  if (MessagePresenter* p = GetMessagePresenter()) return p->Ask(m) == Button::Yes;
  ui::MessageBoxPresenter boxes;
  return boxes.Ask(m) == Button::Yes;
}

}  // namespace vsk
