#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/layers/includecheck.h"
#include "tests/support/tempdir.h"

namespace vsk::testing {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<Layer> TreeLayers() {
  std::string error;
  std::vector<Layer> layers = ParseLayers(ReadFile(VSK_SOURCE_DIR "/tests/layers/layers.txt"), error);
  EXPECT_EQ(error, "");
  return layers;
}

TEST(Layers, EveryIncludeOfTheTreeStaysInItsLayerOrBelow) {
  const std::vector<Layer> layers = TreeLayers();
  ASSERT_GE(layers.size(), 10u);
  for (const Violation& v : CheckIncludes(VSK_SOURCE_DIR, layers))
    ADD_FAILURE() << v.file << ":" << v.line << ": " << v.text;
}

TEST(Layers, NothingIncludesTheShell) {
  for (const Layer& l : TreeLayers())
    for (const std::string& below : l.standsOn) EXPECT_NE(below, "shell") << l.name;
}

// A small tree with one file per kind of fault.
TEST(Layers, PlantedFaultsAreNamedWithFileAndLine) {
  fixture::TempDir dir;
  auto write = [&](const std::string& rel, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(dir.File(rel)).parent_path());
    std::ofstream(dir.File(rel)) << text;
  };
  std::string error;
  const std::vector<Layer> layers = ParseLayers(
      "base  base     no  -\n"
      "mid   mid      no  base\n"
      "side  side     no  base\n"
      "top   top      yes mid side\n"
      "topui top/ui   yes top\n",
      error);
  ASSERT_EQ(error, "");
  write("base/a.h", "#pragma once\n#include <string>\n#include \"base/b.h\"\n");
  write("mid/m.cpp", "#include \"mid/m.h\"\n#include \"base/a.h\"\n\n#include \"top/t.h\"\n");  // upward
  write("mid/q.cpp", "  #  include <QString>\n");                                            // Qt below the GUI
  write("side/s.cpp", "#include \"mid/m.h\"\n");                                                // a neighbour, not below
  write("side/macro.cpp", "#include VSK_SOMETHING\n");                                          // a macro
  write("top/t.cpp", "#include <QWidget>\n#include \"mid/m.h\"\n#include \"side/s.h\"\n#include \"tests/x.h\"\n");
  write("top/ui/w.cpp", "#include \"top/t.h\"\n#include \"base/a.h\"\n");
  write("base/up.cpp", "#include \"top/ui/w.h\"\n");  // the longest folder decides: top/ui, not top

  std::vector<std::string> got;
  for (const Violation& v : CheckIncludes(dir.path(), layers)) got.push_back(v.file + ":" + std::to_string(v.line));
  EXPECT_EQ(got, (std::vector<std::string>{"base/up.cpp:1", "mid/m.cpp:4", "mid/q.cpp:1", "side/macro.cpp:1",
                                           "side/s.cpp:1"}));
}

TEST(Layers, AnUnreadableTableIsReported) {
  std::string error;
  ParseLayers("a a maybe\n", error);
  EXPECT_NE(error.find("line 1"), std::string::npos);
  error.clear();
  ParseLayers("a a no b\n", error);
  EXPECT_NE(error.find("unknown layer b"), std::string::npos);
}

}  // namespace
}  // namespace vsk::testing
