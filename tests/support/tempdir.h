#pragma once
// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes (the sample files: samples.h).
#include <string>
#include <string_view>

namespace vsk::fixture {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Copies a file (a sample, say) into dir under name and returns the new path.
std::string CopyInto(const std::string& source, const TempDir& dir, std::string_view name);

}  // namespace vsk::fixture
