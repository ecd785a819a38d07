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

// A file of a planted tree, with the folders it lies in.
void WriteInto(const fixture::TempDir& dir, const std::string& rel, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(dir.File(rel)).parent_path());
  std::ofstream(dir.File(rel)) << text;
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

TEST(Layers, EveryTargetLinksWhatItsLayerStandsOnAndNothingAbove) {
  const std::vector<Layer> layers = TreeLayers();
  for (const Violation& v : CheckLinks(VSK_SOURCE_DIR, layers)) ADD_FAILURE() << v.file << ":" << v.line << ": " << v.text;
}

TEST(Layers, NothingIncludesTheShell) {
  for (const Layer& l : TreeLayers())
    for (const std::string& below : l.standsOn) EXPECT_NE(below, "shell") << l.name;
}

// A small tree with one file per kind of fault.
TEST(Layers, PlantedFaultsAreNamedWithFileAndLine) {
  fixture::TempDir dir;
  auto write = [&](const std::string& rel, const std::string& text) { WriteInto(dir, rel, text); };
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
  write("mid/rel.cpp", "#include \"mid/m.h\"\n#include \"../top/t.h\"\n");  // a relative path, whatever it names
  write("mid/here.cpp", "#include \"./m.h\"\n");
  // Within a folder: b.h includes c.h and c.cpp includes b.h, so units b
  // and c include each other; a.h's include of b.h runs one way only.
  write("base/b.h", "#pragma once\n#include \"base/c.h\"\n");
  write("base/c.h", "#pragma once\n");
  write("base/c.cpp", "#include \"base/c.h\"\n\n#include \"base/b.h\"\n");

  std::vector<std::string> got;
  for (const Violation& v : CheckIncludes(dir.path(), layers)) got.push_back(v.file + ":" + std::to_string(v.line));
  EXPECT_EQ(got, (std::vector<std::string>{"base/b.h:2", "base/c.cpp:3", "base/up.cpp:1", "mid/here.cpp:1",
                                           "mid/m.cpp:4", "mid/q.cpp:1", "mid/rel.cpp:2", "side/macro.cpp:1",
                                           "side/s.cpp:1"}));
}

// The same table over CMake files: a link above the layer, a neighbour's
// library, Qt in a toolkit-free layer and a layer that the table names but no
// target links.
TEST(Layers, PlantedLinkFaultsAreNamedWithFileAndLine) {
  fixture::TempDir dir;
  auto write = [&](const std::string& rel, const std::string& text) { WriteInto(dir, rel, text); };
  std::string error;
  const std::vector<Layer> layers = ParseLayers(
      "base  base  no  -\n"
      "mid   mid   no  base\n"
      "side  side  no  base\n"
      "top   top   yes mid side\n",
      error);
  ASSERT_EQ(error, "");
  write("base/CMakeLists.txt", "add_library(b STATIC b.cpp)\n");
  write("base/b.cpp", "");
  write("base/stray.cpp", "");  // in the folder, in no target
  write("side/s.cpp", "");
  write("mid/CMakeLists.txt",
        "# mid\nadd_library(m STATIC m.cpp)\ntarget_link_libraries(m PUBLIC b  # the base\n"
        "  PRIVATE t Qt6::Core)\n");                                       // line 3: t is above, Qt below the GUI
  write("side/CMakeLists.txt", "add_library(s STATIC s.cpp)\n\ntarget_link_libraries(s PUBLIC m b)\n");  // a neighbour
  write("top/CMakeLists.txt",
        "add_library(t STATIC t.cpp)\ntarget_link_libraries(t PUBLIC m Qt6::Widgets)\n"
        "add_executable(app main.cpp)\ntarget_link_libraries(app PRIVATE t)\n"
        "file(GLOB MORE *.cpp)\n");  // side is not linked; a glob

  std::vector<std::string> got;
  for (const Violation& v : CheckLinks(dir.path(), layers)) got.push_back(v.file + ":" + std::to_string(v.line));
  EXPECT_EQ(got, (std::vector<std::string>{"base/stray.cpp:1", "mid/CMakeLists.txt:3", "mid/CMakeLists.txt:3",
                                           "side/CMakeLists.txt:3", "top/CMakeLists.txt:5", "top/CMakeLists.txt:5"}));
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
