#pragma once
// The project's version as the top build file sets it
// ("project(VESKOR22 VERSION 1.2.3"): what --version must print. Empty when
// the build file has no such line. Every test target defines VSK_SOURCE_DIR.
#include <fstream>
#include <sstream>
#include <string>

namespace vsk::fixture {

inline std::string ProjectVersion() {
  std::ifstream lists(std::string(VSK_SOURCE_DIR) + "/CMakeLists.txt");
  std::stringstream text;
  text << lists.rdbuf();
  const std::string s = text.str();
  const std::string mark = "project(VESKOR22 VERSION ";
  const std::size_t at = s.find(mark);
  if (at == std::string::npos) return {};
  const std::size_t from = at + mark.size();
  const std::size_t to = s.find_first_not_of("0123456789.", from);
  return s.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

}  // namespace vsk::fixture
