#pragma once
// The program's start-up, in order: the help, the dictionary's table names
// from the current directory, the default open mode from the settings, the
// data-file table through the standard open (created on a first start), then
// the frame Main restored to its last placement. The files named on the
// command line then start the Open command, one after the other.
#include <memory>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "shell/frame.h"

namespace vsk::shell {

class Program {
 public:
  // Runs the start-up. Null when the program stopped during it (a dictionary
  // table that could not be opened); main then ends with ui::ExitCode().
  // Each file named (the command line's, absolute) then starts the Open
  // command in turn; with readOnly each opens read-only without asking.
  static std::unique_ptr<Program> Start(const std::vector<std::string>& files = {}, bool readOnly = false);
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
