#include "tools/vskdump/dump.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "export/fileexport.h"
#include "export/options.h"
#include "export/output.h"
#include "export/pgwriter.h"
#include "export/outputchecks.h"
#include "export/sqlitewriter.h"
#include "export/sync.h"
#include "format/paths.h"
#include "runtime/codepage.h"
#include "runtime/tempfiles.h"
#include "runtime/version.h"
#include "tools/vskdump/sqliteparts.h"
#include "tools/vskdump/watch.h"

namespace vsk {

namespace {

constexpr const char* kUsage =
    "usage: vskdump [OPTION]... FILE|DIR...\n"
    "Writes the records of Clarion data files as CSV (the default), JSON lines or an SQLite database.\n"
    "\n"
    "  --csv             CSV with a header row and CRLF line ends\n"
    "  --jsonl           one JSON object a record\n"
    "  --sqlite OUT.db   one table a data file, with an index a key\n"
    "  --postgres CONNINFO  one table a data file in a PostgreSQL database, through COPY, one\n"
    "                    transaction a file (CONNINFO: a libpq connection string or URI; \"\" for the\n"
    "                    PG* environment variables and ~/.pgpass, which keep a password off the command line)\n"
    "  --schema NAME     with --postgres or --sql: the tables in this schema (made when missing)\n"
    "  --sql OUT.sql     the same tables as a script for psql, in one transaction\n"
    "  --append          with --sqlite: add the tables to an existing OUT.db; with --postgres: a table\n"
    "                    whose name is taken gets a suffixed name\n"
    "  --replace         with --sqlite: replace an existing OUT.db; with --postgres or --sql: drop a\n"
    "                    table of the same name first (refused while other objects depend on it)\n"
    "  --sync            with --sqlite or --postgres: bring each file's table up to date, writing only\n"
    "                    what changed\n"
    "  --watch SECONDS   with --sqlite or --postgres: keep running, and --sync each file again after it changed\n"
    "                    (change notices, and a look at each file every SECONDS); stops on SIGINT or SIGTERM\n"
    "  --header          the header facts\n"
    "  --structure       the record structure as declaration text\n"
    "  --out DIR         one file a data file in DIR (NAME.csv, NAME.jsonl)\n"
    "  -r, --recursive   a folder's subfolders too (mirrored under --out)\n"
    "  --key N           the order of key file N instead of record order\n"
    "  --all             deleted records too, with a Deleted column\n"
    "  --no-memo         no memo column (and the memo file left alone)\n"
    "  --dates iso       LONG dates and times (by picture, or named below) as YYYY-MM-DD and HH:MM:SS.cc\n"
    "  --date-field NAME with --dates iso: this LONG field is a date (again for more)\n"
    "  --time-field NAME with --dates iso: this LONG field is a time (again for more)\n"
    "  --fields A,B,...  these columns in this order (names with or without prefix)\n"
    "  --limit N         at most N records\n"
    "  --sep C           the CSV separator: one character, or tab\n"
    "  --bom             a UTF-8 byte order mark first, for spreadsheet programs\n"
    "  --codepage NAME   the code page of the texts (CP437 unless given)\n"
    "  --jobs N          threads to use (default: the number of cores)\n"
    "  --quiet           no progress line\n"
    "  --help            this text\n"
    "  --version         the version\n";

struct Command {
  Options o;
  std::vector<std::string> inputs;
  std::string sqlite;
  std::string postgres, schema, sqlScript;
  bool schemaGiven = false;
  SqliteOutput::Existing existing = SqliteOutput::Existing::Refuse;
  std::string outDir;
  bool recursive = false;
  bool sync = false;
  int watch = 0;  // seconds between looks at the files; 0: no watch
  bool quiet = false;
  bool help = false;
  bool version = false;
  bool jobsGiven = false;
};

// The names of --fields: commas inside [...] belong to an element's name.
std::vector<std::string> SplitFields(const std::string& list) {
  std::vector<std::string> names;
  std::string cur;
  int depth = 0;
  for (char c : list) {
    if (c == '[') ++depth;
    if (c == ']' && depth > 0) --depth;
    if (c == ',' && depth == 0) {
      names.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  names.push_back(cur);
  return names;
}

std::optional<Failure> ParseArgs(const std::vector<std::string>& args, Command& cmd) {
  Options& o = cmd.o;
  auto usage = [](std::string why) { return Failure{2, std::move(why)}; };
  bool endOfOptions = false;
  bool appendGiven = false, replaceGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (endOfOptions || a.empty() || a[0] != '-' || a == "-") {
      cmd.inputs.push_back(a);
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
    auto number = [&](const char* option, long long lo, long long hi, long long& n) -> std::optional<Failure> {
      if (!takeValue()) return usage(std::string(option) + " needs a number");
      auto r = std::from_chars(value.data(), value.data() + value.size(), n);
      if (r.ec != std::errc{} || r.ptr != value.data() + value.size() || n < lo || n > hi)
        return usage(std::string(option) + " needs a number from " + std::to_string(lo) + " to " +
                     std::to_string(hi) + ", not \"" + value + "\"");
      return std::nullopt;
    };
    auto setMode = [&](Mode m) -> std::optional<Failure> {
      if (o.modeGiven && o.mode != m)
        return usage("only one of --csv, --jsonl, --sqlite, --postgres, --sql, --header and --structure");
      o.mode = m;
      o.modeGiven = true;
      return std::nullopt;
    };
    std::optional<Failure> f;
    long long n = 0;
    if (a == "--help" || a == "-h") {
      cmd.help = true;
      return std::nullopt;
    } else if (a == "--version") {
      cmd.version = true;
      return std::nullopt;
    } else if (a == "--csv") {
      f = setMode(Mode::Csv);
    } else if (a == "--jsonl") {
      f = setMode(Mode::Jsonl);
    } else if (a == "--header") {
      f = setMode(Mode::Header);
    } else if (a == "--structure") {
      f = setMode(Mode::Structure);
    } else if (a == "--sqlite") {
      if (!takeValue() || value.empty()) return usage("--sqlite needs the database's path");
      cmd.sqlite = value;
      f = setMode(Mode::Sqlite);
    } else if (a == "--postgres") {
      // An empty connection string is allowed: the environment and ~/.pgpass then apply.
      if (!takeValue()) return usage("--postgres needs a connection string (\"\" for the PG* environment)");
      cmd.postgres = value;
      f = setMode(Mode::Postgres);
    } else if (a == "--sql") {
      if (!takeValue() || value.empty()) return usage("--sql needs the script's path");
      cmd.sqlScript = value;
      f = setMode(Mode::Postgres);
    } else if (a == "--schema") {
      if (!takeValue() || value.empty()) return usage("--schema needs a name");
      cmd.schema = value;
      cmd.schemaGiven = true;
    } else if (a == "--append") {
      appendGiven = true;
      cmd.existing = SqliteOutput::Existing::Append;
    } else if (a == "--replace") {
      replaceGiven = true;
      cmd.existing = SqliteOutput::Existing::Replace;
    } else if (a == "--sync") {
      cmd.sync = true;
    } else if (a == "--watch") {
      if ((f = number("--watch", 1, 86400, n))) return f;
      cmd.watch = static_cast<int>(n);
      cmd.sync = true;
    } else if (a == "--out") {
      if (!takeValue() || value.empty()) return usage("--out needs a folder");
      cmd.outDir = value;
    } else if (a == "-r" || a == "--recursive") {
      cmd.recursive = true;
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
    } else if (a == "--bom") {
      o.bom = true;
    } else if (a == "--quiet" || a == "-q") {
      cmd.quiet = true;
    } else if (a == "--key") {
      if ((f = number("--key", 1, 255, n))) return f;
      o.key = static_cast<int>(n);
    } else if (a == "--jobs" || a == "-j") {
      if ((f = number("--jobs", 1, 256, n))) return f;
      o.jobs = static_cast<int>(n);
      cmd.jobsGiven = true;
    } else if (a == "--limit") {
      if ((f = number("--limit", 0, INT64_MAX, n))) return f;
      o.limit = n;
    } else if (a == "--fields") {
      if (!takeValue() || value.empty()) return usage("--fields needs column names");
      o.fields = SplitFields(value);
      for (const std::string& name : o.fields)
        if (name.empty()) return usage("--fields has an empty name in \"" + value + "\"");
    } else if (a == "--sep") {
      if (!takeValue()) return usage("--sep needs a character");
      if (value == "\\t" || value == "tab") value = "\t";
      if (value.size() != 1 || value[0] == '"' || value[0] == '\r' || value[0] == '\n')
        return usage("--sep needs one character other than a quote, CR or LF, or tab");
      o.sep = value[0];
    } else if (a == "--codepage") {
      if (!takeValue()) return usage("--codepage needs a name");
      auto cp = CodePageByName(value);
      if (!cp) {
        std::string known;
        for (const std::string& name : CodePageNames()) known += (known.empty() ? "" : ", ") + name;
        return usage("unknown code page \"" + value + "\" (known: " + known + ")");
      }
      o.codePage = *cp;
    } else {
      return usage("unknown option " + args[i]);
    }
    if (f) return f;
  }
  if (cmd.inputs.empty()) return usage("no file named");
  if (!o.datesIso && (!o.dateFields.empty() || !o.timeFields.empty()))
    return usage("--date-field and --time-field go with --dates iso");
  if (appendGiven && replaceGiven) return usage("only one of --append and --replace");
  if ((appendGiven || replaceGiven) && o.mode != Mode::Sqlite && o.mode != Mode::Postgres)
    return usage("--append and --replace go with --sqlite or --postgres");
  if (appendGiven && !cmd.sqlScript.empty())
    return usage("--append goes with --postgres, not --sql (a script knows no database's tables)");
  if (cmd.schemaGiven && o.mode != Mode::Postgres) return usage("--schema goes with --postgres or --sql");
  if (cmd.watch && o.mode != Mode::Sqlite && (o.mode != Mode::Postgres || !cmd.sqlScript.empty()))
    return usage("--watch goes with --sqlite or --postgres");
  if (cmd.sync && (o.mode != Mode::Sqlite && (o.mode != Mode::Postgres || !cmd.sqlScript.empty())))
    return usage("--sync goes with --sqlite or --postgres");
  if (cmd.sync && replaceGiven) return usage("--sync keeps the tables that --replace would replace");
  if (cmd.sync && (o.key != 0 || o.limit >= 0))
    return usage("--sync keeps whole tables in record order: no --key or --limit");
  if (!cmd.outDir.empty() && o.mode != Mode::Csv && o.mode != Mode::Jsonl)
    return usage("--out goes with --csv or --jsonl");
  if (!cmd.jobsGiven) o.jobs = 0;
  return std::nullopt;
}

// A path as the user typed it (or a folder listed it), as the system's text:
// bytes that are not UTF-8 and control characters written as \xNN.
std::string ShownPath(const std::string& path) {
  std::string out;
  for (char c : FileNameText(path)) {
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

// A reason is text already (names from the file through its code page, file
// names as the system's): control bytes written as \xNN, so it stays one line.
std::string PrintableReason(const std::string& reason) { return ShownPath(reason); }

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What a folder's entry is to an export.
enum class Entry { Data, Other, Unreadable, NotRegular };

// A data file by its first bytes (the data file signature), whatever its
// name; why gets the reason an entry cannot be read.
Entry Examine(const std::string& path, std::string& why) {
  // Non-blocking: a FIFO under the name cannot hold the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    why = std::string("cannot open: ") + std::strerror(errno);
    return Entry::Unreadable;
  }
  struct stat st {};
  char sig[2] = {};
  Entry e = Entry::Other;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file; not read";
    e = Entry::NotRegular;
  } else if (const ssize_t got = ::pread(fd, sig, 2, 0); got < 0) {
    why = std::string("cannot read: ") + std::strerror(errno);
    e = Entry::Unreadable;
  } else if (got == 2 && sig[0] == 'C' && sig[1] == '3') {
    e = Entry::Data;
  }
  ::close(fd);
  return e;
}

// One data file to export and where it lies below the folder it was found in.
struct Input {
  std::string path;
  std::string relativeDir;  // "" or "sub/dir/"
};

// Folders below the one named are read this deep at most.
constexpr int kDepthMax = 64;

// The data files of a folder (and its subfolders when recursive), in name
// order; skipped gets a line for each entry that cannot be read or looked
// into (an unreadable file or folder, a FIFO, a device, a link that leads
// nowhere, a folder past the depth limit). Other files are left out without a word.
void Collect(const std::string& dir, const std::string& relative, bool recursive, std::vector<Input>& out,
             std::vector<std::string>& skipped, int depth = 0) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    skipped.push_back(ShownPath(dir) + ": cannot read the folder: " + std::strerror(errno));
    return;
  }
  std::vector<std::string> names;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (errno != 0) skipped.push_back(ShownPath(dir) + ": cannot read the folder: " + std::strerror(errno));
  ::closedir(d);
  std::sort(names.begin(), names.end());
  const std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  for (const std::string& name : names) {
    const std::string path = base + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      skipped.push_back(ShownPath(path) + ": cannot read: " + std::strerror(errno));
      continue;
    }
    // A link to a folder is not followed (no loops); one to a file is read.
    if (S_ISDIR(st.st_mode)) {
      if (!recursive) continue;
      if (depth + 1 > kDepthMax)
        skipped.push_back(ShownPath(path) + ": lies more than " + std::to_string(kDepthMax) +
                          " folders deep; not read");
      else
        Collect(path, relative + name + "/", recursive, out, skipped, depth + 1);
      continue;
    }
    // Only regular files are opened (opening a device can do things).
    struct stat to {};
    if (::stat(path.c_str(), &to) != 0) {
      skipped.push_back(ShownPath(path) + ": cannot open: " + std::strerror(errno));
      continue;
    }
    if (S_ISDIR(to.st_mode)) continue;
    if (!S_ISREG(to.st_mode)) {
      skipped.push_back(ShownPath(path) + ": not a regular file; not read");
      continue;
    }
    std::string why;
    switch (Examine(path, why)) {
      case Entry::Data: out.push_back({path, relative}); break;
      case Entry::Other: break;
      default: skipped.push_back(ShownPath(path) + ": " + why);
    }
  }
}

// Serialised messages on stderr, and the progress line they clear first.
class Messages {
 public:
  explicit Messages(std::FILE* err) : err_(err) {}
  void Say(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_);
    ClearProgress();
    std::fputs(line.c_str(), err_);
    std::fflush(err_);
  }
  void Progress(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_);
    std::fprintf(err_, "\r%s\x1b[K", line.c_str());
    std::fflush(err_);
    shown_ = true;
  }
  void ClearProgress() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", err_);
    shown_ = false;
  }
  void Done() {
    std::lock_guard<std::mutex> lock(m_);
    ClearProgress();
    std::fflush(err_);
  }

 private:
  std::FILE* err_;
  std::mutex m_;
  bool shown_ = false;
};

// A line on a terminal's stderr for work that takes more than a second.
class ProgressLine {
 public:
  ProgressLine(Messages& messages, bool shown, std::int64_t total) : messages_(messages), total_(total) {
    if (!shown) return;
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {  // no thread to spare: no progress line
    }
  }
  ~ProgressLine() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    messages_.Done();
  }
  std::atomic<std::int64_t> rows{0};

 private:
  void Run() {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(m_);
    if (cv_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; })) return;
    while (!stop_) {
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const std::int64_t done = rows.load();
      char line[160];
      std::snprintf(line, sizeof line, "vskdump: %lld of %lld records, %.0f records/s",
                    static_cast<long long>(done), static_cast<long long>(total_), secs > 0 ? done / secs : 0.0);
      lock.unlock();
      messages_.Progress(line);
      lock.lock();
      cv_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_; });
    }
  }
  Messages& messages_;
  std::int64_t total_;
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
};

// The records a data file's header counts (0 when it cannot be read plainly).
std::int64_t RecordsCounted(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  unsigned char b[9] = {};
  const bool ok = ::pread(fd, b, sizeof b, 0) == static_cast<ssize_t>(sizeof b);
  ::close(fd);
  if (!ok || (b[2] & 0x02)) return 0;  // an owned file's counts are scrambled
  const std::int32_t n = static_cast<std::int32_t>(b[5] | (b[6] << 8) | (b[7] << 16) | (std::uint32_t{b[8]} << 24));
  return std::max<std::int32_t>(n, 0);
}

bool MakeDirectories(const std::string& dir) {
  std::string at;
  for (std::size_t i = 0; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      if (!at.empty() && ::mkdir(at.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    if (i < dir.size()) at += dir[i];
  }
  return IsDirectory(dir);
}

// --watch: a pass over every input, then, until a stop is asked for, a pass
// over the files whose state differs from the one their last pass started
// from. The folders of the inputs are watched (a folder's files are looked
// for again on each pass, so new files join). pass(files, results, watch)
// gives each file's result; a file whose pass the database failed (3) is
// tried again on the next pass.
using WatchPass = std::function<int(const std::vector<Input>&, std::vector<int>&, const Watch*)>;
int WatchFiles(const Command& cmd, const std::vector<Input>& inputs, bool notices, const WatchPass& pass) {
  std::vector<std::string> folders;
  for (const std::string& name : cmd.inputs) {
    const std::size_t slash = name.rfind('/');
    folders.push_back(IsDirectory(name) ? name : slash == std::string::npos ? "." : name.substr(0, slash + 1));
  }
  Watch watch(folders, notices);
  std::map<std::string, FileState> synced;
  std::vector<Input> files = inputs;
  std::vector<int> results;
  for (;;) {
    std::vector<Input> changed;
    std::vector<FileState> states;
    for (const Input& in : files) {
      FileState s = StateOf(in.path);
      auto at = synced.find(in.path);
      if (at != synced.end() && at->second == s) continue;
      changed.push_back(in);
      states.push_back(std::move(s));
    }
    if (!changed.empty()) {
      pass(changed, results, &watch);
      for (std::size_t i = 0; i < changed.size(); ++i)
        if (results[i] != 3) synced[changed[i].path] = states[i];
    }
    if (watch.Stopped()) break;
    watch.Wait(cmd.watch);
    if (watch.Stopped()) break;
    files.clear();
    std::vector<std::string> named;  // what cannot be read was named at the start
    for (const std::string& name : cmd.inputs) {
      if (IsDirectory(name))
        Collect(name, "", cmd.recursive, files, named);
      else
        files.push_back({name, ""});
    }
  }
  return 0;  // stopped as asked
}

// Where one input is written under --out: its folder below --out, its file
// name, and the whole path (for messages).
struct Target {
  std::string relativeDir;  // "" or "sub/dir/"
  std::string name;
  std::string path;
};

// The file each input is written to under outDir: its folder mirrored, its
// stem and the extension; a name taken already (two inputs whose names differ
// in case or extension only) gets "_2", "_3", ... and a note.
std::vector<Target> Targets(const std::vector<Input>& inputs, const std::string& outDir, Mode mode,
                            std::vector<std::string>& notes) {
  std::vector<Target> targets;
  std::vector<std::string> taken;
  auto lower = [](std::string t) {
    for (char& c : t)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return t;
  };
  const std::string ext = mode == Mode::Jsonl ? ".jsonl" : ".csv";
  const std::string out = outDir.back() == '/' ? outDir : outDir + "/";
  for (const Input& in : inputs) {
    const std::string stem = NameStem(in.path);
    std::string name = stem + ext;
    for (int n = 2; std::find(taken.begin(), taken.end(), lower(in.relativeDir + name)) != taken.end(); ++n)
      name = stem + "_" + std::to_string(n) + ext;
    Target t{in.relativeDir, name, out + in.relativeDir + name};
    if (name != stem + ext)
      notes.push_back("vskdump: " + ShownPath(in.path) + ": written to " + ShownPath(t.path) +
                      ", as another input has its name\n");
    taken.push_back(lower(in.relativeDir + name));
    targets.push_back(t);
  }
  return targets;
}

// The folder below outDir that a target goes to, made where missing and
// opened without following a symbolic link at any step below outDir (one
// there could lead the export out of it). -1 with why set when it cannot.
int OpenTargetFolder(const std::string& outDir, const std::string& relativeDir, std::string& why) {
  if (!MakeDirectories(outDir)) {
    why = "cannot make folder " + outDir + ": " + std::strerror(errno);
    return -1;
  }
  int fd = ::open(outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string at = outDir.back() == '/' ? outDir : outDir + "/";
  for (std::size_t from = 0; fd >= 0 && from < relativeDir.size();) {
    const std::size_t slash = relativeDir.find('/', from);
    const std::string part = relativeDir.substr(from, slash - from);
    from = slash + 1;
    at += part;
    int next = -1;
    if (::mkdirat(fd, part.c_str(), 0777) == 0 || errno == EEXIST)
      next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    ::close(fd);
    fd = next;
    if (fd < 0) {
      struct stat st {};
      why = ::lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode)
                ? "cannot write under " + at + ": it is a symbolic link, which is not followed under --out"
                : "cannot make folder " + at + ": " + std::strerror(err);
      return -1;
    }
    at += "/";
  }
  if (fd < 0) why = "cannot open folder " + outDir + ": " + std::strerror(errno);
  return fd;
}

// Exports one input into target, written to a temporary name and renamed when done.
std::optional<Failure> ExportToFolder(const Options& o, const std::string& outDir, const Target& target) {
  std::string why;
  const int dirFd = OpenTargetFolder(outDir, target.relativeDir, why);
  if (dirFd < 0) return Failure{1, why};
  struct CloseDir {
    int fd;
    ~CloseDir() { ::close(fd); }
  } closeDir{dirFd};
  const std::string dirPath = target.path.substr(0, target.path.size() - target.name.size());
  std::string temp;
  const int fd = CreateTemporaryAt(dirFd, dirPath, target.name, temp);
  if (fd < 0) return Failure{1, "cannot write " + target.path + ": " + std::strerror(errno)};
  struct Forget {
    const std::string& path;
    ~Forget() { ForgetTemporary(path); }
  } forget{temp};
  const std::string tempName = temp.substr(dirPath.size());
  auto remove = [&] { ::unlinkat(dirFd, tempName.c_str(), 0); };
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    ::close(fd);
    remove();
    return Failure{1, "cannot write " + target.path + ": " + std::strerror(errno)};
  }
  Out buffer(f);
  std::optional<Failure> fail = ExportFile(o, buffer);
  bool written = buffer.Flush();
  written = (std::fflush(f) == 0) && written;
  written = ::fsync(fileno(f)) == 0 && written;
  struct stat st {};
  const bool empty = ::fstat(fileno(f), &st) == 0 && st.st_size == 0;
  const int closed = std::fclose(f);
  if (!written || closed != 0) {
    remove();
    return Failure{1, "cannot write " + target.path + ": " + buffer.reason()};
  }
  // A file that was read only in part keeps what was read, as on standard
  // output; the damage is named all the same. One that failed before its
  // first line (a missing memo file, a damaged head) leaves no file.
  if (fail && (fail->code != 1 || empty)) {
    remove();
    return fail;
  }
  if (::renameat(dirFd, tempName.c_str(), dirFd, target.name.c_str()) != 0) {
    const std::string err = std::strerror(errno);
    remove();
    return Failure{1, "cannot rename " + temp + " to " + target.path + ": " + err};
  }
  return fail;
}

int Cores() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

}  // namespace

int VskDump(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, const DumpHooks& hooks) {
  Command cmd;
  if (auto f = ParseArgs(args, cmd)) {
    std::fprintf(err, "vskdump: %s\n%s", f->reason.c_str(), kUsage);
    return f->code;
  }
  if (cmd.help) {
    std::fputs(kUsage, out);
    return 0;
  }
  if (cmd.version) {
    std::fprintf(out, "vskdump %s\n", kVersion);
    return 0;
  }
  Options& o = cmd.o;
  RemoveTemporariesOnSignals();
  Messages messages(err);
  // Said once a run, however many exports found no thread to spare.
  std::atomic<bool> saidOneThread{false};
  auto sayOneThread = [&] {
    if (!saidOneThread.exchange(true)) messages.Say("vskdump: no more threads could be started; the export runs on one\n");
  };
  auto report = [&](const std::string& path, const Failure& f) {
    messages.Say("vskdump: " + ShownPath(path) + ": " + PrintableReason(f.reason) + "\n");
  };

  // The inputs: files as named, folders as the data files in them.
  std::vector<Input> inputs;
  std::vector<std::string> skipped;
  bool several = cmd.inputs.size() > 1;
  for (const std::string& name : cmd.inputs) {
    if (IsDirectory(name)) {
      several = true;
      const std::size_t before = inputs.size(), skippedBefore = skipped.size();
      Collect(name, "", cmd.recursive, inputs, skipped);
      if (inputs.size() == before && skipped.size() == skippedBefore)
        messages.Say("vskdump: " + ShownPath(name) + ": no data files in this folder\n");
    } else {
      inputs.push_back({name, ""});
    }
  }
  if (several && cmd.outDir.empty() && (o.mode == Mode::Csv || o.mode == Mode::Jsonl)) {
    std::fprintf(err, "vskdump: several data files need --out DIR (one stream holds one table)\n%s", kUsage);
    return 2;
  }
  const int jobs = o.jobs > 0 ? o.jobs : Cores();
  std::int64_t total = 0;
  const bool progress = !cmd.quiet && ::isatty(fileno(err)) && o.mode != Mode::Header && o.mode != Mode::Structure;
  if (progress)
    for (const Input& in : inputs) total += RecordsCounted(in.path);
  // What could not be read is named, and the run ends with 1 however the rest goes.
  for (const std::string& line : skipped) messages.Say("vskdump: " + line + "\n");
  int code = skipped.empty() ? 0 : 1;
  std::vector<std::string> inputPaths;
  for (const Input& in : inputs) inputPaths.push_back(in.path);
  // An output is never one of the files read (a shell's *.DAT after --sqlite,
  // a CSV file among the inputs of --out): nothing is written.
  auto refuseInput = [&](const std::string& output) {
    const std::optional<std::string> in = InputAt(output, inputPaths);
    if (in)
      messages.Say("vskdump: " + ShownPath(output) + ": is the input " + ShownPath(*in) +
                   "; it is not written over, and nothing was written\n");
    return in.has_value();
  };

  // One pass over the inputs, or with --watch passes until a stop is asked for.
  auto runOrWatch = [&](const WatchPass& pass) {
    std::vector<int> results;
    return cmd.watch == 0 ? pass(inputs, results, nullptr) : WatchFiles(cmd, inputs, !hooks.watchWithoutNotices, pass);
  };

  if (o.mode == Mode::Postgres) {
    if (!cmd.sqlScript.empty() && refuseInput(cmd.sqlScript)) return 2;
    // One run over files, on a connection of its own; each file's result as
    // for SQLite (3: the server failed). A stop asked for ends it between files.
    auto pass = [&](const std::vector<Input>& files, std::vector<int>& results, const Watch* watch) -> int {
      results.assign(files.size(), 0);
      PgOutput db;
      db.SetRefusalHint(" (--replace replaces it, --append adds one beside it)");
      // A table kept up to date that meets another file's table goes beside it.
      db.SetExisting(cmd.existing == SqliteOutput::Existing::Append || cmd.sync ? PgOutput::Existing::Append
                     : cmd.existing == SqliteOutput::Existing::Replace ? PgOutput::Existing::Replace
                                                                       : PgOutput::Existing::Refuse);
      const std::string why = cmd.sqlScript.empty() ? db.Connect(cmd.postgres, cmd.schema)
                                                    : db.OpenScript(cmd.sqlScript, cmd.schema);
      if (!why.empty()) {
        messages.Say("vskdump: " + ShownPath(why) + "\n");
        results.assign(files.size(), 3);
        return 1;
      }
      const std::string where = cmd.sqlScript.empty() ? db.Where() : ShownPath(cmd.sqlScript);
      ProgressLine line(messages, progress && watch == nullptr, total);
      std::vector<std::string> committed;
      for (std::size_t i = 0; i < files.size(); ++i) {
        if (watch != nullptr && watch->Stopped()) break;
        const Input& in = files[i];
        Options each = o;
        each.file = in.path;
        each.jobs = jobs;
        each.rowsDone = &line.rows;
        std::vector<std::string> notes;
        std::string summary;
        const std::optional<Failure> f =
            cmd.sync ? SyncFileToPostgres(each, db, notes, summary) : ExportFileToPostgres(each, db, notes);
        for (const std::string& note : notes)
          messages.Say("vskdump: " + ShownPath(in.path) + ": " + PrintableReason(note) + "\n");
        if (!summary.empty()) {
          std::fprintf(out, "%s\n", summary.c_str());
          std::fflush(out);
        }
        if (f) results[i] = f->code;
        if (f && f->code == 3) {
          // The file's table was rolled back; tables of the files before it are committed (not in a script).
          std::string kept = cmd.sqlScript.empty() ? "; its table was rolled back" : "; " + where + " was not written";
          if (cmd.sqlScript.empty() && !committed.empty()) kept += " (the tables of the files before it are committed)";
          messages.Say("vskdump: " + ShownPath(in.path) + ": " + where + ": " + ShownPath(f->reason) + kept + "\n");
          for (std::size_t j = i + 1; j < files.size(); ++j) results[j] = 3;
          return 1;
        }
        if (f) {
          report(in.path, *f);
          code = std::max(code, f->code == 2 ? 2 : 1);
        }
        if (!f || f->code == 1) committed.push_back(in.path);
      }
      if (std::string finish = db.Finish(); !finish.empty()) {
        messages.Say("vskdump: " + ShownPath(finish) + "\n");
        results.assign(files.size(), 3);
        return 1;
      }
      return code;
    };
    return runOrWatch(pass);
  }

  if (o.mode == Mode::Sqlite) {
    if (refuseInput(cmd.sqlite)) return 2;
    // One run over files: each file's result (the exit code it asks for, 3
    // when the database failed), and whether the database itself could not
    // be written. A stop asked for ends it between files.
    auto pass = [&](const std::vector<Input>& files, std::vector<int>& results, const Watch* watch) -> int {
      SqliteOutput db;
      if (hooks.sqliteFailAtRow > 0) db.FailAtRow(hooks.sqliteFailAtRow);
      if (hooks.sqliteBusyMs > 0) db.SetBusyWait(hooks.sqliteBusyMs);
      if (hooks.sqliteKillAtRow > 0) db.KillAtRow(hooks.sqliteKillAtRow);
      if (hooks.sqliteFailAtCopy > 0) db.FailAtCopy(hooks.sqliteFailAtCopy);
      // A database to keep up to date is added to; one not there yet is made.
      SqliteOutput::Existing existing = cmd.existing;
      if (cmd.sync) existing = IsFile(cmd.sqlite) ? SqliteOutput::Existing::Append : SqliteOutput::Existing::Refuse;
      results.assign(files.size(), 0);
      if (std::string why = db.Open(cmd.sqlite, existing); !why.empty()) {
        messages.Say("vskdump: " + ShownPath(why) + "\n");
        results.assign(files.size(), 3);
        return 1;
      }
      ProgressLine line(messages, progress && watch == nullptr, total);
      // Several files' tables are made side by side, each in a database of
      // its own, and copied in; a table kept up to date is synchronised in
      // place, one after another (as are the rows a test hook counts).
      std::unique_ptr<SqliteParts> parts;
      if (!cmd.sync && files.size() > 1 && jobs > 1 && hooks.sqliteFailAtRow == 0 && hooks.sqliteKillAtRow == 0) {
        Options each = o;
        each.rowsDone = &line.rows;
        std::vector<std::string> paths;
        for (const Input& in : files) paths.push_back(in.path);
        parts = std::make_unique<SqliteParts>(each, paths, cmd.sqlite, jobs);
      }
      for (std::size_t i = 0; i < files.size(); ++i) {
        if (watch != nullptr && watch->Stopped()) break;
        const Input& in = files[i];
        Options each = o;
        each.file = in.path;
        each.rowsDone = &line.rows;
        std::vector<std::string> notes;
        std::string summary;
        std::optional<Failure> f;
        if (!parts || !parts->Take(i, db, notes, f))
          f = cmd.sync ? SyncFileToSqlite(each, db, notes, summary) : ExportFileToSqlite(each, db, notes);
        for (const std::string& note : notes) messages.Say("vskdump: " + ShownPath(in.path) + ": " + PrintableReason(note) + "\n");
        if (!summary.empty()) {
          std::fprintf(out, "%s\n", summary.c_str());
          std::fflush(out);
        }
        if (f) results[i] = f->code;
        if (f && f->code == 3 && cmd.sync) {
          messages.Say("vskdump: " + ShownPath(cmd.sqlite) + ": " + f->reason + "; the table of " + ShownPath(in.path) +
                       " was left as it was\n");
          // The tables kept before this one stay.
          if (db.appending()) db.Finish();
          for (std::size_t j = i + 1; j < files.size(); ++j) results[j] = 3;
          return 1;
        }
        if (f && f->code == 3) {
          messages.Say("vskdump: " + ShownPath(cmd.sqlite) + ": " + f->reason + "; " + ShownPath(cmd.sqlite) +
                       (db.appending() ? " keeps the tables added before this one\n" : " was not written\n"));
          return 1;
        }
        if (f) {
          report(in.path, *f);
          code = std::max(code, f->code == 2 ? 2 : 1);
        }
      }
      if (std::string why = db.Finish(); !why.empty()) {
        messages.Say("vskdump: " + ShownPath(why) + "\n");
        results.assign(files.size(), 3);
        return 1;
      }
      return code;
    };
    return runOrWatch(pass);
  }

  if (!cmd.outDir.empty()) {
    // Several files at once, each with its share of the threads.
    const int parallel = std::max(1, std::min<int>(jobs, static_cast<int>(inputs.size())));
    ProgressLine line(messages, progress, total);
    std::atomic<std::size_t> next{0};
    std::atomic<int> worst{code};
    std::vector<std::string> notes;
    const std::vector<Target> targets = Targets(inputs, cmd.outDir, o.mode, notes);
    for (const Target& target : targets)
      if (refuseInput(target.path)) return 2;
    for (const std::string& note : notes) messages.Say(note);
    auto work = [&]() {
      for (std::size_t i; (i = next.fetch_add(1)) < inputs.size();) {
        Options each = o;
        each.file = inputs[i].path;
        each.jobs = std::max(1, jobs / parallel);
        each.rowsDone = &line.rows;
        std::vector<std::string> fileNotes;
        each.notes = &fileNotes;
        const std::optional<Failure> f = ExportToFolder(each, cmd.outDir, targets[i]);
        for (const std::string& note : fileNotes)
          if (note == kOneThreadNote)
            sayOneThread();
          else
            messages.Say("vskdump: " + ShownPath(inputs[i].path) + ": " + PrintableReason(note) + "\n");
        if (f) {
          report(inputs[i].path, *f);
          int seen = worst.load();
          const int mine = f->code == 2 ? 2 : 1;
          while (seen < mine && !worst.compare_exchange_weak(seen, mine)) {
          }
        }
      }
    };
    std::vector<std::thread> threads;
    try {
      for (int t = 1; t < parallel; ++t) threads.emplace_back(work);
    } catch (const std::system_error&) {  // as many as start; this one works too
    }
    if (parallel > 1 && threads.empty()) sayOneThread();
    work();
    for (std::thread& t : threads) t.join();
    return worst.load();
  }

  Out buffer(out);
  ProgressLine line(messages, progress && !several, total);
  for (const Input& in : inputs) {
    Options each = o;
    each.file = in.path;
    each.jobs = jobs;
    each.rowsDone = &line.rows;
    std::vector<std::string> notes;
    each.notes = &notes;
    const std::optional<Failure> f = ExportFile(each, buffer);
    const bool written = buffer.Flush();
    for (const std::string& note : notes)
      if (note == kOneThreadNote)
        sayOneThread();
      else
        messages.Say("vskdump: " + ShownPath(in.path) + ": " + PrintableReason(note) + "\n");
    if (f) {
      report(in.path, *f);
      code = std::max(code, f->code);
    }
    if (!written) {
      messages.Say(std::string("vskdump: write error: ") + buffer.reason() + "\n");
      return 1;
    }
  }
  return code;
}

}  // namespace vsk
