#include "format/paths.h"

#include <sys/stat.h>

#include <cstdio>

#include "runtime/binfile.h"
#include "runtime/fixedtext.h"

namespace vsk {

namespace {

std::size_t NameStart(std::string_view path) {
  const std::size_t sep = path.find_last_of("/\\:");
  return sep == std::string_view::npos ? 0 : sep + 1;
}

}  // namespace

std::string ShortName(std::string_view path) {
  const std::string clipped = Clip(path);
  return clipped.substr(NameStart(clipped));
}

std::string DirectoryPart(std::string_view path) {
  const std::string clipped = Clip(path);
  return clipped.substr(0, NameStart(clipped));
}

std::string NameStem(std::string_view path) {
  const std::string name = ShortName(path);
  return name.substr(0, name.find('.'));
}

bool HasDatExtension(std::string_view path) {
  const std::string clipped = Clip(path);
  if (clipped.size() < 3) return false;
  return Upper(clipped.substr(clipped.size() - 3)) == "DAT";
}

std::string MemoFilePath(std::string_view dataPath) {
  return DirectoryPart(dataPath) + NameStem(dataPath) + ".MEM";
}

std::string KeyFilePath(std::string_view dataPath, int k) {
  char ext[16];
  std::snprintf(ext, sizeof ext, ".K%02X", static_cast<unsigned>(k));
  return DirectoryPart(dataPath) + NameStem(dataPath) + ext;
}

std::string LocateFile(const std::string& derivedPath) { return FindFileIgnoringCase(derivedPath); }

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace vsk
