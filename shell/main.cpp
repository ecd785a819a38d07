// veskor22: shows and edits Clarion data files. The command line (see
// shell/commandline.h) is read before the toolkit starts: --help, --version
// and a wrong option are answered without a display.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/commandline.h"
#include "shell/frame.h"
#include "shell/startup.h"
#include "runtime/messages.h"
#include "runtime/ui/messagebox.h"

// Answers help, version and usage errors before QApplication exists, then runs the program and
// returns its exit code.
int main(int argc, char** argv) {
  // The range starts at argv + 1, so the program's own name is not parsed as an argument.
  const vsk::shell::CommandLine line = vsk::shell::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case vsk::shell::CommandLine::Action::Help:
      std::fputs(vsk::shell::UsageText().c_str(), stdout);
      return 0;
    case vsk::shell::CommandLine::Action::Version:
      std::fputs(vsk::shell::VersionText().c_str(), stdout);
      return 0;
    case vsk::shell::CommandLine::Action::Usage:
      std::fprintf(stderr, "veskor22: %s\n%s", line.error.c_str(), vsk::shell::UsageText().c_str());
      return vsk::shell::kUsageExitCode;
    case vsk::shell::CommandLine::Action::Run:
      break;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("VESKOR22");
  QApplication::setApplicationDisplayName(vsk::shell::kFrameTitle);
  vsk::ui::MessageBoxPresenter presenter(vsk::shell::kFrameTitle);
  // Installed before Start(), so that messages raised during start-up already have a presenter.
  vsk::SetMessagePresenter(&presenter);

  auto program = vsk::shell::Program::Start(line.files, line.readOnly);
  if (!program) return vsk::ui::ProgramEnding() ? vsk::ui::ExitCode() : vsk::ui::kStopExitCode;
  const int rc = app.exec();
  // The program is destroyed while the presenter and the application still exist, so its teardown
  // can still use both.
  program.reset();
  vsk::SetMessagePresenter(nullptr);
  // An exit code set by the ending program takes precedence over the one from the event loop.
  return vsk::ui::ProgramEnding() ? vsk::ui::ExitCode() : rc;
}
