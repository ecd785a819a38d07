#pragma once
// The program's command line, read before the toolkit starts so that --help,
// --version and a wrong option are answered without a display or a window:
//   veskor22 [--read-only] [FILE.DAT ...]
// Qt's own options (-platform NAME, -style NAME, -reverse, ...) are left for
// the toolkit, which takes them out of the arguments itself.
#include <string>
#include <vector>

namespace vsk::shell {

struct CommandLine {
  enum class Action { Run, Help, Version, Usage };
  Action action = Action::Run;
  // The data files to open, in the order named, made absolute against the
  // working directory.
  std::vector<std::string> files;
  // --read-only: each file opens read-only without the Scanner Screen Options.
  bool readOnly = false;
  // For Usage: what is wrong, one line.
  std::string error;
};

// Reads the arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text (ends in a newline).
std::string UsageText();
// "veskor22 2.2\n", from the project's version.
std::string VersionText();

// Exit codes of a command line answered without starting the program.
inline constexpr int kUsageExitCode = 2;

}  // namespace vsk::shell
