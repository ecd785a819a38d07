#include "shell/commandline.h"

#include <array>
#include <filesystem>
#include <string_view>

#include "runtime/version.h"

namespace vsk::shell {

namespace {

// The toolkit's options that take the next argument as their value, and those
// that take none (each also written with two dashes).
constexpr std::array<std::string_view, 14> kQtValueOptions = {
    "platform", "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry", "qwindowicon", "qwindowtitle",
    "display",  "geometry",           "style",         "stylesheet", "session",       "name",        "title"};
constexpr std::array<std::string_view, 5> kQtFlagOptions = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

template <std::size_t N>
bool In(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

CommandLine Usage(std::string why) {
  CommandLine c;
  c.action = CommandLine::Action::Usage;
  c.error = std::move(why);
  return c;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine c;
  bool endOfOptions = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (endOfOptions || a.empty() || a[0] != '-' || a == "-") {
      if (!a.empty()) c.files.push_back(std::filesystem::absolute(a).string());
      continue;
    }
    if (a == "--") {
      endOfOptions = true;
    } else if (a == "--help" || a == "-h") {
      CommandLine help;
      help.action = CommandLine::Action::Help;
      return help;
    } else if (a == "--version") {
      CommandLine version;
      version.action = CommandLine::Action::Version;
      return version;
    } else if (a == "--read-only") {
      c.readOnly = true;
    } else {
      std::string_view name(a);
      name.remove_prefix(name.rfind("--", 0) == 0 ? 2 : 1);
      if (In(kQtValueOptions, name)) {
        if (++i >= args.size()) return Usage(a + " needs a value");
      } else if (!In(kQtFlagOptions, name)) {
        return Usage("unknown option " + a);
      }
    }
  }
  if (c.readOnly && c.files.empty()) return Usage("--read-only needs a file to open");
  return c;
}

std::string UsageText() {
  return "usage: veskor22 [--read-only] [FILE.DAT ...]\n"
         "       veskor22 --help | --version\n"
         "Shows and edits Clarion data files; each FILE.DAT named opens in its own scanner.\n"
         "  --read-only  open the files named read-only, without the Scanner Screen Options\n"
         "  --help       show this text and end\n"
         "  --version    show the version and end\n"
         "To query the files with SQL in place (sqlite3, Python), see the help topic\n"
         "\"Querying the Files with SQL\" on the SQLite extension libveskor22sqlite.\n";
}

std::string VersionText() { return std::string("veskor22 ") + kVersion + "\n"; }

}  // namespace vsk::shell
