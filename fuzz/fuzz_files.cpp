/*
 * Turns fuzz inputs into files on disk and back. The first call of WorkDir makes a private
 * directory and registers its removal at exit; WriteInput, RemoveInput and the cleanup take their
 * paths from it. Failures to create or write end the process by abort, whereas ReadBack returns
 * whatever it could read. SplitFiles and JoinFiles work in memory only, around the same marker.
 */
#include "fuzz/fuzz_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

namespace vsk::fuzz {

namespace {

std::string MakeWorkDir() {
  std::string base;
  if (const char* env = std::getenv("VSK_FUZZ_TMP"); env && *env) {
    base = env;
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
  } else if (::access("/dev/shm", W_OK) == 0) {
    base = "/dev/shm";
  } else {
    base = std::filesystem::temp_directory_path().string();
  }
  // mkdtemp replaces the six X characters in place, so templ holds the real path afterwards.
  std::string templ = base + "/vskfuzz-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) {
    std::perror("vsk fuzz: cannot create a work directory");
    std::abort();
  }
  return templ;
}

void RemoveWorkDir() {
  std::error_code ec;
  std::filesystem::remove_all(WorkDir(), ec);
}

}  // namespace

const std::string& WorkDir() {
  // Never destroyed, so that the exit handler that removes it can still name it.
  static const std::string* const dir = [] {
    auto* d = new std::string(MakeWorkDir());
    std::atexit(RemoveWorkDir);
    return d;
  }();
  return *dir;
}

std::string WriteInput(std::string_view name, std::string_view bytes) {
  const std::string path = WorkDir() + "/" + std::string(name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so done advances by what was taken.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      std::perror(path.c_str());
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return path;
}

void RemoveInput(std::string_view name) { ::unlink((WorkDir() + "/" + std::string(name)).c_str()); }

std::string ReadBack(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::vector<std::string_view> SplitFiles(std::string_view input, std::size_t max) {
  std::vector<std::string_view> parts;
  // The + 1 keeps room for the remainder pushed after the loop: with max 2, three files give the
  // first one and an unsplit rest, and with max 0 or 1 the input stays whole. The parts are views,
  // valid only as long as the input's bytes.
  while (parts.size() + 1 < max) {
    const std::size_t at = input.find(kNextFile);
    if (at == std::string_view::npos) break;
    parts.push_back(input.substr(0, at));
    input.remove_prefix(at + kNextFile.size());
  }
  parts.push_back(input);
  return parts;
}

std::string JoinFiles(const std::vector<std::string>& files) {
  std::string out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i) out += kNextFile;
    out += files[i];
  }
  return out;
}

}  // namespace vsk::fuzz
