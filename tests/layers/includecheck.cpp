/*
 * Turns a text table of layers into Layer records, then holds a source tree against them in two
 * separate passes, one over #include lines and one over CMake commands. Both passes place a path
 * by the longest layer folder that holds it, work out which layers that layer may use by following
 * standsOn downwards, and collect Violations instead of stopping at the first. The lookups hand
 * out pointers into the caller's vector of layers, so that vector must stay unchanged while a
 * check runs. Files are read as plain text: no preprocessor runs and no CMake variable is
 * expanded.
 */
#include "tests/layers/includecheck.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace vsk::testing {

namespace fs = std::filesystem;

// Reads a row by whitespace, so columns may be padded freely: "top top yes mid side" gives folder
// top, qt true and two layers below. A malformed row returns an empty table at once, while an
// unknown layer name sets error but still returns the rows, so callers must look at error and not
// at the size. On success error is left untouched and should be empty beforehand.
std::vector<Layer> ParseLayers(const std::string& text, std::string& error) {
  std::vector<Layer> layers;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Cutting at the hash first lets a row carry a trailing comment and turns a comment line into
    // a blank one, which is skipped below but still counted in number.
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
    // A lone "-" marks a layer with nothing below it and adds no entry.
    for (std::string below; words >> below;)
      if (below != "-") l.standsOn.push_back(below);
    layers.push_back(std::move(l));
  }
  // Names are gathered only after every row is read, so a row may stand on a layer that is listed
  // further down.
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
    // The added slash keeps folder "top" from claiming "topui/x.h". For "top/ui/w.h" both "top/"
    // and "top/ui/" match, and the longer folder wins whatever the order of the table.
    const std::string prefix = l.folder + "/";
    if (path.rfind(prefix, 0) == 0 && (!best || l.folder.size() > best->folder.size())) best = &l;
  }
  // Null when no layer's folder holds the path.
  return best;
}

// Every layer a layer may include: itself and all below it.
std::set<std::string> Reach(const std::string& name, const std::map<std::string, const Layer*>& byName) {
  std::set<std::string> seen;
  std::function<void(const std::string&)> walk = [&](const std::string& n) {
    // A name already seen is not walked again, so a layer reached by two ways costs nothing extra
    // and a loop in the table cannot recurse for ever.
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

// A header and its source are one unit of a folder: "format/header".
std::string UnitOf(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A path without a slash lies in the root and gives the empty string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Every file below the layers' folders that `keep` accepts, relative to root.
std::set<std::string> FilesOfLayers(const std::string& root, const std::vector<Layer>& layers,
                                    const std::function<bool(const fs::path&)>& keep) {
  std::set<std::string> files;
  for (const Layer& l : layers) {
    const fs::path dir = fs::path(root) / l.folder;
    std::error_code ec;
    // A layer whose folder does not exist adds no files. The error_code overload reports that
    // without throwing.
    if (!fs::is_directory(dir, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      // With layers at "top" and "top/ui" the inner files are met twice, and the set keeps one of
      // each. It also fixes the order of the files. generic_string gives "/" on every platform,
      // which the prefix test in LayerOf relies on.
      if (it->is_regular_file() && keep(it->path())) files.insert(fs::relative(it->path(), root).generic_string());
    }
  }
  return files;
}

// An include of one unit by another of the same folder.
struct UnitInclude {
  std::string file;
  int line = 0;
  std::string from, to;  // units
};

// The includes that close a cycle between the units of one folder: an
// include of B by A where B (through other units of the folder) includes A.
void FindCycles(const std::vector<UnitInclude>& includes, std::vector<Violation>& found) {
  // Edges between units, with a source's include of its own header left out, since that would
  // count as a cycle of one.
  std::map<std::string, std::set<std::string>> next;
  for (const UnitInclude& i : includes)
    if (i.from != i.to) next[i.from].insert(i.to);
  // A depth-first search with its own stack. The seen set makes it end even when the units it
  // passes through form a cycle that does not contain the target.
  auto reaches = [&](const std::string& from, const std::string& to) {
    std::set<std::string> seen;
    std::vector<std::string> todo{from};
    while (!todo.empty()) {
      const std::string u = todo.back();
      todo.pop_back();
      if (u == to) return true;
      if (!seen.insert(u).second) continue;
      for (const std::string& n : next[u]) todo.push_back(n);
    }
    return false;
  };
  // Each include that lies on a cycle is reported, not just one per cycle: if b.h includes c.h and
  // c.cpp includes b.h, units b and c reach each other and both lines are named.
  for (const UnitInclude& i : includes)
    if (i.from != i.to && reaches(i.to, i.from))
      found.push_back({i.file, i.line,
                       "includes \"" + i.to + ".h\", which includes " + i.from +
                           " again: the files of a folder include each other in one direction only"});
}

}  // namespace

// Walks each file line by line and judges an include by its spelling alone. Includes between files
// of one folder are set aside as well, because a cycle shows only once all files are read.
std::vector<Violation> CheckIncludes(const std::string& root, const std::vector<Layer>& layers) {
  std::map<std::string, const Layer*> byName;
  for (const Layer& l : layers) byName[l.name] = &l;
  std::vector<Violation> found;
  std::vector<UnitInclude> units;
  const std::set<std::string> files = FilesOfLayers(root, layers, IsSource);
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
      // Only a line whose first visible character is a hash can be a directive. The steps below
      // allow blanks on both sides of it, so "  #  include <QString>" is read as well.
      if (start == std::string::npos || line.compare(start, 1, "#") != 0) continue;
      std::string rest = line.substr(start + 1);
      rest.erase(0, rest.find_first_not_of(" \t"));
      if (rest.rfind("include", 0) != 0) continue;
      rest.erase(0, 7);
      rest.erase(0, rest.find_first_not_of(" \t"));
      if (rest.empty()) continue;
      const char open = rest[0];
      // Zero stands for an opening character that is neither a quote nor an angle bracket, as with
      // a macro name; that case is reported because its target cannot be told from the text.
      const char close = open == '"' ? '"' : open == '<' ? '>' : 0;
      const std::size_t end = close ? rest.find(close, 1) : std::string::npos;
      if (!close || end == std::string::npos) {
        found.push_back({file, number, "includes a macro or an unreadable name: " + rest});
        continue;
      }
      const std::string header = rest.substr(1, end - 1);
      // Headers are named from the tree's root, so that the name says which
      // layer they belong to.
      if (header.find("../") != std::string::npos || header.rfind("./", 0) == 0) {
        found.push_back({file, number, "includes \"" + header + "\" by a relative path; name it from the root"});
        continue;
      }
      // An angle-bracket include is checked for Qt only and is never matched to a layer.
      if (open == '<') {
        if (!own->qt && (header.rfind("Q", 0) == 0 || header.rfind("qt", 0) == 0))
          found.push_back({file, number, "includes Qt header <" + header + "> in toolkit-free layer " + own->name});
        continue;
      }
      // The layer comes from the header's name, so an upward include is found even if the header
      // does not exist.
      const Layer* target = LayerOf(header, layers);
      if (!target) continue;  // a header beside it, or of no layer (tests/support)
      if (FolderOf(header) == FolderOf(file) && files.count(header))
        units.push_back({file, number, UnitOf(file), UnitOf(header)});
      if (!reach.count(target->name))
        found.push_back({file, number,
                         "includes \"" + header + "\" of layer " + target->name + ", which layer " + own->name +
                             " does not stand on"});
    }
  }
  FindCycles(units, found);
  // The cycle findings were appended after all others, so sorting brings them back among the
  // findings of their file.
  std::sort(found.begin(), found.end(),
            [](const Violation& a, const Violation& b) { return std::tie(a.file, a.line) < std::tie(b.file, b.line); });
  return found;
}

namespace {

// One command of a CMake file: its name, its words (comments and quotes
// taken off) and the line it starts on.
struct Command {
  std::string name;
  std::vector<std::string> words;
  int line = 0;
};

// A small scanner that finds a word followed by an opening parenthesis and collects what stands
// inside. Anything else between commands is stepped over.
std::vector<Command> ReadCommands(const std::string& text) {
  std::vector<Command> commands;
  std::size_t i = 0;
  int line = 1;
  auto skipComment = [&] {
    while (i < text.size() && text[i] != '\n') ++i;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') { ++line; ++i; continue; }
    if (c == '#') { skipComment(); continue; }
    if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '_')) { ++i; continue; }
    Command cmd;
    // The line is taken at the command's name, so a library named on a continuation line is
    // reported at the line where its command starts.
    cmd.line = line;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) cmd.name += text[i++];
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size() || text[i] != '(') continue;
    ++i;
    // Nested parentheses stay part of the words; only the one that brings depth back to zero ends
    // the command.
    int depth = 1;
    std::string word;
    auto flush = [&] {
      if (!word.empty()) cmd.words.push_back(word);
      word.clear();
    };
    while (i < text.size() && depth > 0) {
      const char d = text[i];
      // The comment is skipped up to its newline but not past it, so the next turn still counts
      // that line.
      if (d == '#') { flush(); skipComment(); continue; }
      if (d == '\n') ++line;
      if (d == '(') ++depth;
      if (d == ')' && --depth == 0) { ++i; break; }
      if (d == ' ' || d == '\t' || d == '\n' || d == '\r') flush();
      else if (d != '"') word += d;
      ++i;
    }
    flush();
    // CMake command names ignore case, so lower case lets the checks compare against one spelling.
    // The words keep theirs.
    std::transform(cmd.name.begin(), cmd.name.end(), cmd.name.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    commands.push_back(std::move(cmd));
  }
  return commands;
}

}  // namespace

// Needs two passes over the commands: a target may link one that a later file adds, so the layer
// of every target must be known before any link is judged.
std::vector<Violation> CheckLinks(const std::string& root, const std::vector<Layer>& layers) {
  std::map<std::string, const Layer*> byName;
  for (const Layer& l : layers) byName[l.name] = &l;
  const std::set<std::string> files =
      FilesOfLayers(root, layers, [](const fs::path& p) { return p.filename() == "CMakeLists.txt"; });
  // The targets of each layer: those its folder's CMakeLists.txt adds.
  std::map<std::string, const Layer*> layerOfTarget;
  std::map<std::string, std::vector<Command>> commandsOf;
  for (const std::string& file : files) {
    const Layer* own = LayerOf(file, layers);
    // Only the CMakeLists.txt directly in a layer's folder counts; one in a subfolder that is no
    // layer itself is passed over.
    if (!own || FolderOf(file) != own->folder) continue;
    std::ifstream in(fs::path(root) / file);
    std::ostringstream text;
    text << in.rdbuf();
    commandsOf[file] = ReadCommands(text.str());
    for (const Command& c : commandsOf[file])
      if ((c.name == "add_library" || c.name == "add_executable") && !c.words.empty()) layerOfTarget[c.words[0]] = own;
  }
  std::vector<Violation> found;
  for (const auto& [file, commands] : commandsOf) {
    const Layer* own = LayerOf(file, layers);
    const std::set<std::string> reach = Reach(own->name, byName);
    std::set<std::string> linked;
    // A missing link has no line of its own, so it is reported at the start of the file's last
    // command.
    int lastLine = 1;
    for (const Command& c : commands) {
      lastLine = std::max(lastLine, c.line);
      if (c.name != "target_link_libraries" || c.words.size() < 2) continue;
      // Word 0 is the target being linked, so the libraries start at 1.
      for (std::size_t w = 1; w < c.words.size(); ++w) {
        const std::string& lib = c.words[w];
        if (lib == "PUBLIC" || lib == "PRIVATE" || lib == "INTERFACE") continue;
        if (lib.rfind("Qt", 0) == 0 && lib.find("::") != std::string::npos) {
          if (!own->qt)
            found.push_back({file, c.line, c.words[0] + " links " + lib + " in toolkit-free layer " + own->name});
          continue;
        }
        auto t = layerOfTarget.find(lib);
        if (t == layerOfTarget.end()) continue;  // a library of the system, or of no layer (tests/support)
        // Collected over all targets of the file, so one target linking a layer is enough for the
        // check at the end.
        linked.insert(t->second->name);
        if (!reach.count(t->second->name))
          found.push_back({file, c.line,
                           c.words[0] + " links " + lib + " of layer " + t->second->name + ", which layer " +
                               own->name + " does not stand on"});
      }
    }
    // Every source of the folder is named, and nothing is globbed: a file
    // joins its layer's target only by being listed.
    std::set<std::string> named;
    for (const Command& c : commands) {
      if (c.name == "file" && !c.words.empty() && (c.words[0] == "GLOB" || c.words[0] == "GLOB_RECURSE"))
        found.push_back({file, c.line, "globs its sources; list them by name"});
      // Keeps the part after the last slash. Without a slash rfind gives npos, and adding 1 wraps
      // to 0, so the whole word is kept.
      for (const std::string& w : c.words) named.insert(w.substr(w.rfind('/') + 1));
    }
    const fs::path dir = fs::path(root) / FolderOf(file);
    std::error_code ec;
    std::vector<std::string> sources;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      if (it->is_regular_file() && it->path().extension() == ".cpp") sources.push_back(it->path().filename().string());
    // Directory iteration has no set order, so sorting keeps the report the same from run to run.
    std::sort(sources.begin(), sources.end());
    for (const std::string& s : sources)
      if (!named.count(s))
        found.push_back({FolderOf(file) + "/" + s, 1, "is named in no target of " + file + ", so it builds into nothing"});
    // Looks at the layers named directly in the table, not at all that can be reached. If top
    // stands on mid and side but links only a library of mid, side is reported.
    for (const std::string& below : own->standsOn)
      if (!linked.count(below))
        found.push_back({file, lastLine, "no target of layer " + own->name + " links layer " + below +
                                             ", which the table says it stands on"});
  }
  return found;
}

}  // namespace vsk::testing
