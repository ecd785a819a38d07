#pragma once
// The real message presenter: each standard message in a QMessageBox with its
// exact title, text, icon, buttons and default button, and the orderly stop
// (a final message in a box of its own, then every window and table closed and
// the program ended). Install it with SetMessagePresenter at start-up.
#include <QString>
#include <functional>
#include <string>

#include "runtime/messages.h"
#include "runtime/ui/procedure.h"  // the orderly stop (EndProgram, ProgramEnding)

class QMessageBox;
class QWidget;

namespace vsk::ui {

// Builds the message box for a message (not shown); the caller owns it.
// Exposed so that the box's contents can be checked without showing it.
QMessageBox* MakeMessageBox(const MessageSpec& message, QWidget* parent = nullptr);

// Asks through the installed presenter (tests install their own), else in a
// message box.
Button AskMessage(const MessageSpec& message);

class MessageBoxPresenter : public MessagePresenter {
 public:
  using EndFunction = std::function<void(int exitCode)>;
  // finalTitle: title of the final message's box. end: what ends the program
  // after the final message (EndProgram when empty; tests pass their own).
  explicit MessageBoxPresenter(QString finalTitle = QStringLiteral("Veskor 2.2"), EndFunction end = {});

  Button Ask(const MessageSpec& message) override;
  void Stop(const std::string& finalText) override;

 private:
  QString finalTitle_;
  EndFunction end_;
};

}  // namespace vsk::ui
