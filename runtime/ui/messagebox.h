#pragma once
// The real message presenter: each standard message in a QMessageBox with its
// exact title, text, icon, buttons and default button, and the orderly stop
// (a final message in a box of its own, then every window and table closed and
// the program ended). Install it with SetMessagePresenter at start-up.
#include <QString>
#include <functional>
#include <string>

#include "runtime/messages.h"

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

// Work that the orderly stop runs after the windows have closed (closing the
// tables that no window held, for instance).
void AddStopAction(std::function<void()> action);

// The orderly stop's end: closes the frame (which closes its windows first,
// each running its closing steps) and every other window, runs the stop
// actions, and leaves every running event loop with exitCode. Runs once; before the
// main event loop has started it only closes, and main returns ExitCode().
void EndProgram(int exitCode);
bool ProgramEnding();
int ExitCode();

// The exit code of a program ended by the orderly stop.
inline constexpr int kStopExitCode = 1;

}  // namespace vsk::ui
