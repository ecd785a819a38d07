#include "tools/vskdump/dump.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "export/fileexport.h"
#include "export/options.h"
#include "export/output.h"
#include "runtime/codepage.h"
#include "runtime/version.h"

namespace vsk {

namespace {

constexpr const char* kUsage =
    "usage: vskdump [--csv | --jsonl | --header | --structure] [--key N] [--all] [--sep C] "
    "[--codepage NAME] [--no-memo] [--dates iso] [--date-field NAME]... [--time-field NAME]... FILE.DAT\n";

std::optional<Failure> ParseArgs(const std::vector<std::string>& args, Options& o, bool& help, bool& version) {
  auto usage = [](std::string why) { return Failure{2, std::move(why)}; };
  bool endOfOptions = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (endOfOptions || a.empty() || a[0] != '-' || a == "-") {
      if (!o.file.empty()) return usage("more than one file named");
      o.file = a;
      continue;
    }
    if (a == "--") {
      endOfOptions = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    if (const std::size_t eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      hasValue = true;
    }
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    auto setMode = [&](Mode m) -> std::optional<Failure> {
      if (o.modeGiven && o.mode != m) return usage("only one of --csv, --jsonl, --header and --structure");
      o.mode = m;
      o.modeGiven = true;
      return std::nullopt;
    };
    std::optional<Failure> f;
    if (a == "--help" || a == "-h") {
      help = true;
      return std::nullopt;
    } else if (a == "--version") {
      version = true;
      return std::nullopt;
    } else if (a == "--csv") {
      f = setMode(Mode::Csv);
    } else if (a == "--jsonl") {
      f = setMode(Mode::Jsonl);
    } else if (a == "--header") {
      f = setMode(Mode::Header);
    } else if (a == "--structure") {
      f = setMode(Mode::Structure);
    } else if (a == "--all") {
      o.all = true;
    } else if (a == "--no-memo") {
      o.noMemo = true;
    } else if (a == "--dates") {
      if (!takeValue()) return usage("--dates needs a form (iso)");
      if (value != "iso") return usage("--dates knows the form iso, not \"" + value + "\"");
      o.datesIso = true;
    } else if (a == "--date-field" || a == "--time-field") {
      if (!takeValue() || value.empty()) return usage(a + " needs a field name");
      (a == "--date-field" ? o.dateFields : o.timeFields).push_back(value);
    } else if (a == "--key") {
      if (!takeValue()) return usage("--key needs a key number");
      int k = 0;
      auto r = std::from_chars(value.data(), value.data() + value.size(), k);
      if (r.ec != std::errc{} || r.ptr != value.data() + value.size() || k < 1 || k > 255)
        return usage("--key needs a key number from 1 to 255, not \"" + value + "\"");
      o.key = k;
    } else if (a == "--sep") {
      if (!takeValue()) return usage("--sep needs a character");
      if (value == "\\t") value = "\t";
      if (value.size() != 1 || value[0] == '"' || value[0] == '\r' || value[0] == '\n')
        return usage("--sep needs one character other than a quote, CR or LF");
      o.sep = value[0];
    } else if (a == "--codepage") {
      if (!takeValue()) return usage("--codepage needs a name");
      auto cp = CodePageByName(value);
      if (!cp) {
        std::string known;
        for (const std::string& n : CodePageNames()) known += (known.empty() ? "" : ", ") + n;
        return usage("unknown code page \"" + value + "\" (known: " + known + ")");
      }
      o.codePage = *cp;
    } else {
      return usage("unknown option " + args[i]);
    }
    if (f) return f;
  }
  if (o.file.empty()) return usage("no file named");
  if (!o.datesIso && (!o.dateFields.empty() || !o.timeFields.empty()))
    return usage("--date-field and --time-field go with --dates iso");
  return std::nullopt;
}

// A reason may quote names as the file holds them: shown through the code
// page, with control bytes written as \xNN, so it stays one line of text.
std::string PrintableReason(const std::string& reason, CodePage cp) {
  std::string out;
  for (char c : BytesToUtf8(reason, cp)) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

int VskDump(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  Options o;
  bool help = false, version = false;
  if (auto f = ParseArgs(args, o, help, version)) {
    std::fprintf(err, "vskdump: %s\n%s", f->reason.c_str(), kUsage);
    return f->code;
  }
  if (help) {
    std::fputs(kUsage, out);
    return 0;
  }
  if (version) {
    std::fprintf(out, "vskdump %s\n", kVersion);
    return 0;
  }
  Out buffer(out);
  const std::optional<Failure> f = ExportFile(o, buffer);
  const bool written = buffer.Flush();
  if (f) {
    std::fprintf(err, "vskdump: %s: %s\n", o.file.c_str(), PrintableReason(f->reason, o.codePage).c_str());
    return f->code;
  }
  if (!written) {
    std::fprintf(err, "vskdump: write error: %s\n", buffer.reason().c_str());
    return 1;
  }
  return 0;
}

}  // namespace vsk