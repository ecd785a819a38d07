#pragma once
// The program's start-up, in order: the help, the dictionary's table names
// from the current directory, the default open mode from the settings, the
// data-file table through the standard open (created on a first start), then
// the frame Main restored to its last placement. A file named on the command
// line then starts the Open command with that path.
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "dictionary/dictionary.h"
#include "shell/frame.h"

namespace vsk::shell {

// The file named on the command line (the arguments after the program's name,
// Qt's own options already taken out), made absolute; nullopt when none.
// Only one file is taken.
std::optional<std::string> FileFromArguments(const QStringList& arguments);

class Program {
 public:
  // Runs the start-up. Null when the program stopped during it (a dictionary
  // table that could not be opened); main then ends with ui::ExitCode().
  static std::unique_ptr<Program> Start(const std::optional<std::string>& file = std::nullopt);
  ~Program();

  Main* frame() const { return frame_.get(); }
  Dictionary& dictionary() const { return *dictionary_; }

 private:
  Program() = default;
  std::unique_ptr<Dictionary> dictionary_;
  std::unique_ptr<Main> frame_;
};

// The help manual in the program's resources.
inline constexpr const char* kHelpSource = "qrc:/help/veskor22.html";

}  // namespace vsk::shell
