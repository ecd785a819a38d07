#pragma once
// The settings profile: one INI file, sections and keys found without regard to
// case and written as given. A write keeps every other line of the file and
// replaces the file atomically (temporary file, then rename), holding an
// exclusive lock (VESKOR22.INI.lock beside it) from reading the file to
// replacing it, so that entries other copies write meanwhile are kept.
#include <string>
#include <string_view>

namespace vsk {

class Profile {
 public:
  explicit Profile(std::string path);
  const std::string& path() const { return path_; }

  // The entry's text, or def when the section or key is missing.
  std::string Get(std::string_view section, std::string_view key, std::string_view def = {}) const;
  // Writes the entry; false (with LastError() set) when the file cannot be written.
  bool Put(std::string_view section, std::string_view key, std::string_view value);

 private:
  std::string path_;
};

// $XDG_CONFIG_HOME/VESKOR22/VESKOR22.INI (or ~/.config/VESKOR22/VESKOR22.INI).
std::string DefaultProfilePath();
// The program's one profile (DefaultProfilePath() unless SetAppProfilePath was called).
Profile& AppProfile();
void SetAppProfilePath(const std::string& path);

}  // namespace vsk
