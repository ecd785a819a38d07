/*
 * Finds the sample folder, from the environment or else from the build's setting, and tells
 * whether it is there.
 */
#include "tests/support/samples.h"

#include <cstdlib>
#include <filesystem>

namespace vsk::fixture {

std::string SamplesDir() {
  if (const char* env = std::getenv("VSK_SAMPLES_DIR"); env != nullptr && env[0] != '\0') return env;
  return VSK_SAMPLES_DIR;
}

std::string SamplePath(std::string_view name) { return SamplesDir() + "/" + std::string(name); }

std::optional<std::string> SamplesMissing() {
  const std::string dir = SamplesDir();
  std::error_code ec;
  // With ec, a path that cannot be examined counts as absent instead of throwing.
  if (std::filesystem::is_directory(dir, ec)) return std::nullopt;
  return "sample folder " + dir + " is absent";
}

}  // namespace vsk::fixture
