#include "tests/layers/includecheck.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace vsk::testing {

namespace fs = std::filesystem;

std::vector<Layer> ParseLayers(const std::string& text, std::string& error) {
  std::vector<Layer> layers;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    Layer l;
    std::string qt;
    if (!(words >> l.name)) continue;
    if (!(words >> l.folder >> qt) || (qt != "yes" && qt != "no")) {
      error = "line " + std::to_string(number) + ": want: layer folder yes|no stands-on...";
      return {};
    }
    l.qt = qt == "yes";
    for (std::string below; words >> below;)
      if (below != "-") l.standsOn.push_back(below);
    layers.push_back(std::move(l));
  }
  std::set<std::string> names;
  for (const Layer& l : layers) names.insert(l.name);
  for (const Layer& l : layers)
    for (const std::string& b : l.standsOn)
      if (!names.count(b)) error = "layer " + l.name + " stands on unknown layer " + b;
  return layers;
}

namespace {

// The layer of a path relative to root: the one with the longest folder that holds it.
const Layer* LayerOf(const std::string& path, const std::vector<Layer>& layers) {
  const Layer* best = nullptr;
  for (const Layer& l : layers) {
    const std::string prefix = l.folder + "/";
    if (path.rfind(prefix, 0) == 0 && (!best || l.folder.size() > best->folder.size())) best = &l;
  }
  return best;
}

// Every layer a layer may include: itself and all below it.
std::set<std::string> Reach(const std::string& name, const std::map<std::string, const Layer*>& byName) {
  std::set<std::string> seen;
  std::function<void(const std::string&)> walk = [&](const std::string& n) {
    if (!seen.insert(n).second) return;
    auto it = byName.find(n);
    if (it == byName.end()) return;
    for (const std::string& b : it->second->standsOn) walk(b);
  };
  walk(name);
  return seen;
}

bool IsSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".cpp";
}

}  // namespace

std::vector<Violation> CheckIncludes(const std::string& root, const std::vector<Layer>& layers) {
  std::map<std::string, const Layer*> byName;
  for (const Layer& l : layers) byName[l.name] = &l;
  std::vector<Violation> found;
  std::set<std::string> files;
  for (const Layer& l : layers) {
    const fs::path dir = fs::path(root) / l.folder;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file() && IsSource(it->path()))
        files.insert(fs::relative(it->path(), root).generic_string());
    }
  }
  for (const std::string& file : files) {
    const Layer* own = LayerOf(file, layers);
    if (!own) continue;
    const std::set<std::string> reach = Reach(own->name, byName);
    std::ifstream in(fs::path(root) / file);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      const std::size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line.compare(start, 1, "#") != 0) continue;
      std::string rest = line.substr(start + 1);
      rest.erase(0, rest.find_first_not_of(" \t"));
      if (rest.rfind("include", 0) != 0) continue;
      rest.erase(0, 7);
      rest.erase(0, rest.find_first_not_of(" \t"));
      if (rest.empty()) continue;
      const char open = rest[0];
      const char close = open == '"' ? '"' : open == '<' ? '>' : 0;
      const std::size_t end = close ? rest.find(close, 1) : std::string::npos;
      if (!close || end == std::string::npos) {
        found.push_back({file, number, "includes a macro or an unreadable name: " + rest});
        continue;
      }
      const std::string header = rest.substr(1, end - 1);
      if (open == '<') {
        if (!own->qt && (header.rfind("Q", 0) == 0 || header.rfind("qt", 0) == 0))
          found.push_back({file, number, "includes Qt header <" + header + "> in toolkit-free layer " + own->name});
        continue;
      }
      const Layer* target = LayerOf(header, layers);
      if (!target) continue;  // a header beside it, or of no layer (tests/support)
      if (!reach.count(target->name))
        found.push_back({file, number,
                         "includes \"" + header + "\" of layer " + target->name + ", which layer " + own->name +
                             " does not stand on"});
    }
  }
  return found;
}

}  // namespace vsk::testing
