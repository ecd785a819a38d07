// veskor22: shows and edits Clarion data files. One optional argument: a data
// file to open at once.
#include <QApplication>

#include "shell/frame.h"
#include "shell/startup.h"
#include "runtime/messages.h"
#include "runtime/ui/messagebox.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("VESKOR22");
  QApplication::setApplicationDisplayName(vsk::shell::kFrameTitle);
  vsk::ui::MessageBoxPresenter presenter(vsk::shell::kFrameTitle);
  vsk::SetMessagePresenter(&presenter);

  auto program = vsk::shell::Program::Start(vsk::shell::FileFromArguments(app.arguments().mid(1)));
  if (!program) return vsk::ui::ProgramEnding() ? vsk::ui::ExitCode() : vsk::ui::kStopExitCode;
  const int rc = app.exec();
  program.reset();
  vsk::SetMessagePresenter(nullptr);
  return vsk::ui::ProgramEnding() ? vsk::ui::ExitCode() : rc;
}
