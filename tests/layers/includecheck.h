#pragma once
// Checks the tree against the table of layers (tests/layers/layers.txt):
// every source file's includes (a header of a higher or unrelated layer, Qt
// from a toolkit-free layer, a relative path, or an include that runs back up
// inside a folder, closing a cycle between its files) and every CMake
// target's links (a layer the target's layer does not stand on, Qt from a
// toolkit-free layer, a layer it stands on that no target of it links, a
// source of the folder that no target names, a glob instead of a list). Each
// violation names the file and the line.
#include <string>
#include <vector>

namespace vsk::testing {

struct Layer {
  std::string name;
  std::string folder;  // relative to the tree's root, "/" separated
  bool qt = false;
  std::vector<std::string> standsOn;  // names of the layers directly below
};

// Reads the table's text; a line that cannot be read sets error.
std::vector<Layer> ParseLayers(const std::string& text, std::string& error);

struct Violation {
  std::string file;  // relative to root
  int line = 0;
  std::string text;  // what is wrong, e.g. `includes "shell/frame.h" of layer shell above format`
};

// Every .h and .cpp file below the layers' folders under root.
std::vector<Violation> CheckIncludes(const std::string& root, const std::vector<Layer>& layers);

// Every CMakeLists.txt of the layers' folders under root: the targets each
// one adds belong to its folder's layer.
std::vector<Violation> CheckLinks(const std::string& root, const std::vector<Layer>& layers);

}  // namespace vsk::testing
