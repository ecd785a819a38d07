#include "tests/support/tempdir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace vsk::fixture {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "vsk-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string CopyInto(const std::string& source, const TempDir& dir, std::string_view name) {
  const std::string target = dir.File(name);
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  return target;
}

}  // namespace vsk::fixture
