// vskdump over folders as careless users and scripts leave them, run as a real
// process (as an unprivileged user when the tests run as root, so that a file
// made unreadable is unreadable): every entry is converted or named, nothing
// is written outside the output, a symbolic link below --out is not followed,
// temporaries left by a killed run are swept, and limits of the address space
// and the file size end in a message, never an abort.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/tempfiles.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/dump_run.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/tempdir.h"

namespace vsk {
namespace {

using namespace fixture;
using testing::Result;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Limits a run is started under (0: as it is).
struct Limits {
  rlim_t addressSpace = 0, stack = 0, fileSize = 0;
};

// The vskdump program run with args: as the user nobody when this runs as
// root, under the limits; its exit code (128 + a signal's number when one
// ended it) and what it wrote.
Result RunProgram(const TempDir& scratch, const std::vector<std::string>& args, Limits limits = {}) {
  const std::string out = scratch.File("run.out"), err = scratch.File("run.err");
  std::vector<std::string> argv;
  std::string program = VSKDUMP_PROGRAM;
  if (::geteuid() == 0) {
    argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    // A copy in the scratch folder: the build tree may lie where that user cannot go (/root).
    program = scratch.File("vskdump");
    if (!fs::exists(program)) {
      fs::copy_file(VSKDUMP_PROGRAM, program);
      fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }
  }
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ::dup2(o, 1);
    ::dup2(e, 2);
    auto limit = [](int what, rlim_t v) {
      if (v == 0) return;
      struct rlimit r {v, v};
      ::setrlimit(what, &r);
    };
    limit(RLIMIT_AS, limits.addressSpace);
    limit(RLIMIT_STACK, limits.stack);
    limit(RLIMIT_FSIZE, limits.fileSize);
    std::vector<char*> v;
    for (std::string& a : argv) v.push_back(a.data());
    v.push_back(nullptr);
    ::execv(v[0], v.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Result r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFileBytes(out);
  r.err = ReadFileBytes(err);
  return r;
}

// Opens a folder to the user a run is made as (TempDir makes it its owner's only).
void OpenToAll(const std::string& dir) { fs::permissions(dir, fs::perms::all); }

DataFileSpec SmallSpec() {
  DataFileSpec spec;
  spec.fields = {Long("S:ID"), String("S:NAME", 8)};
  spec.rows = {Row{1, "one"}, Row{2, "two"}};
  return spec;
}

// Every path below root with its size (folders as -1), symbolic links not followed.
std::map<std::string, std::intmax_t> Tree(const std::string& root, const std::string& leaveOut) {
  std::map<std::string, std::intmax_t> tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string p = it->path().string();
    if (p.rfind(leaveOut, 0) == 0) {
      it.disable_recursion_pending();
      continue;
    }
    const fs::file_status st = it->symlink_status();
    tree[p] = fs::is_regular_file(st) ? static_cast<std::intmax_t>(fs::file_size(it->path(), ec)) : -1;
    if (fs::is_symlink(st)) it.disable_recursion_pending();
  }
  return tree;
}

// A folder of what a shared folder can hold: data files with odd names, and
// entries that are no data file to read (a FIFO, a socket, a link to a
// device, links in a loop, a link to nowhere, an unreadable file and folder).
struct HostileFolder {
  TempDir dir;
  std::string in = dir.File("in");
  std::vector<std::string> data;   // the data files' names (below in)
  std::vector<std::string> named;  // the entries that must be named (below in)
  HostileFolder() {
    OpenToAll(dir.path());
    fs::create_directories(in + "/deep/er");
    for (const std::string name : {"PLAIN.DAT", "new\nline.DAT", "q\"uo'te.DAT", "\xE9t\xE9.DAT", "..DAT",
                                   "deep/er/INNER.DAT"}) {
      WriteDataFile(in + "/" + name, SmallSpec());
      data.push_back(name);
    }
    WriteFileBytes(in + "/README.txt", "not a data file, left out without a word");
    EXPECT_EQ(::mkfifo((in + "/fifo.DAT").c_str(), 0666), 0);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = in + "/sock.DAT";
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(s);
    fs::create_symlink("/dev/null", in + "/device.DAT");
    fs::create_symlink(in + "/loop2.DAT", in + "/loop1.DAT");
    fs::create_symlink(in + "/loop1.DAT", in + "/loop2.DAT");
    fs::create_symlink(in + "/nowhere", in + "/gone.DAT");
    fs::create_symlink(in + "/deep", in + "/up");  // a link to a folder: not followed, no word
    WriteDataFile(in + "/LOCKED.DAT", SmallSpec());
    fs::create_directories(in + "/shut");
    WriteDataFile(in + "/shut/HIDDEN.DAT", SmallSpec());
    named = {"fifo.DAT", "sock.DAT", "device.DAT", "loop1.DAT", "loop2.DAT", "gone.DAT", "LOCKED.DAT", "shut"};
    for (const auto& e : fs::recursive_directory_iterator(in))
      if (!e.is_symlink()) fs::permissions(e.path(), fs::perms::all);
    OpenToAll(in);
    fs::permissions(in + "/LOCKED.DAT", fs::perms::none);
    fs::permissions(in + "/shut", fs::perms::none);
  }
  ~HostileFolder() {
    fs::permissions(in + "/shut", fs::perms::all);
    fs::permissions(in + "/LOCKED.DAT", fs::perms::all);
  }
};

TEST(VskdumpFoldersTest, EveryEntryOfAHostileFolderIsConvertedOrNamed) {
  HostileFolder f;
  if (::geteuid() != 0 && ::access((f.in + "/LOCKED.DAT").c_str(), R_OK) == 0) GTEST_SKIP() << "files stay readable";
  const std::string out = f.dir.File("out");
  fs::create_directories(out);
  OpenToAll(out);
  const auto before = Tree(f.dir.path(), out);
  TempDir scratch;  // the run's stdout and stderr
  OpenToAll(scratch.path());
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"--csv", "--out", out}, std::vector<std::string>{"--sqlite", out + "/all.db"}}) {
    SCOPED_TRACE(mode[0]);
    std::vector<std::string> args = mode;
    args.insert(args.end(), {"-r", "--quiet", f.in});
    const Result r = RunProgram(scratch, args);
    EXPECT_EQ(r.code, 1) << r.err;
    for (const std::string& name : f.named) {
      std::string shown = f.in + "/" + name;
      EXPECT_NE(r.err.find("vskdump: " + shown + ": "), std::string::npos) << name << " not named in:\n" << r.err;
    }
    EXPECT_EQ(r.err.find("README"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("INNER.DAT"), std::string::npos) << r.err;
    // Every data file converted: a CSV file or a table of two rows each.
    // A name's stem ends at its first dot: "..DAT" has none (".csv", table T).
    if (mode[0] == "--csv") {
      for (const std::string& name : f.data) {
        const std::size_t slash = name.rfind('/') + 1;
        const std::string csv = out + "/" + name.substr(0, name.find('.', slash)) + ".csv";
        EXPECT_EQ(ReadFileBytes(csv), "Record,S:ID,S:NAME\r\n1,1,one\r\n2,2,two\r\n") << csv;
      }
    } else {
      testing::SqliteRows db(out + "/all.db");
      EXPECT_EQ(db.Rows("SELECT sum(n) FROM (SELECT count(*) AS n FROM \"PLAIN\" UNION ALL SELECT count(*) FROM "
                        "\"new\nline\" UNION ALL SELECT count(*) FROM \"q\"\"uo'te\" UNION ALL SELECT count(*) FROM "
                        "\"\\xE9t\\xE9\" UNION ALL SELECT count(*) FROM \"T\" UNION ALL SELECT count(*) FROM \"INNER\")",
                        false),
                (std::vector<std::string>{"12"}));
    }
    EXPECT_EQ(Tree(f.dir.path(), out), before) << "written outside " << out;
    for (const auto& e : fs::recursive_directory_iterator(out))
      EXPECT_FALSE(IsTemporaryName(e.path().filename().string())) << e.path();
  }
}

// A folder below --out that is a symbolic link is not written through; an
// input that fails before its first row leaves no file; a file named like
// SQLite's own tables gets a table of another name.
TEST(VskdumpFoldersTest, LinksBelowTheOutputAndFailuresLeaveNothingBehind) {
  TempDir dir;
  const std::string in = dir.File("in"), out = dir.File("out"), elsewhere = dir.File("elsewhere");
  fs::create_directories(in + "/sub");
  fs::create_directories(out);
  fs::create_directories(elsewhere);
  WriteDataFile(in + "/sub/A.DAT", SmallSpec());
  fs::create_symlink(elsewhere, out + "/sub");
  DataFileSpec memo = SmallSpec();
  memo.memoName = "NOTES";  // its memo file is missing
  WriteDataFile(in + "/NOMEMO.DAT", memo);
  const Result r = testing::Dump({"--out", out, "-r", in});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("vskdump: " + in + "/sub/A.DAT: cannot write under " + out +
                       "/sub: it is a symbolic link, which is not followed under --out\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("vskdump: " + in + "/NOMEMO.DAT: missing memo file NOMEMO.MEM"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(fs::exists(out + "/NOMEMO.csv"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, (std::vector<std::string>{"sub"}));

  TempDir named;
  WriteDataFile(named.File("sqlite_stat1.DAT"), SmallSpec());
  WriteDataFile(named.File("SQLITE_MASTER.DAT"), SmallSpec());
  const Result s = testing::Dump({"--sqlite", named.File("x.db"), named.File("sqlite_stat1.DAT"),
                                  named.File("SQLITE_MASTER.DAT")});
  EXPECT_EQ(s.code, 0) << s.err;
  EXPECT_NE(s.err.find(named.File("sqlite_stat1.DAT") +
                       ": SQLite keeps the names that begin sqlite_ for itself: the table is named _sqlite_stat1\n"),
            std::string::npos)
      << s.err;
  testing::SqliteRows db(named.File("x.db"));
  EXPECT_EQ(db.Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", false),
            (std::vector<std::string>{"_SQLITE_MASTER", "_sqlite_stat1"}));
}

// A folder past the depth limit is named, not left out without a word; the
// data files above it are written.
TEST(VskdumpFoldersTest, AFolderPastTheDepthLimitIsNamed) {
  TempDir dir;
  std::string deep = dir.File("in");
  for (int level = 1; level <= 65; ++level) deep += "/d";
  fs::create_directories(deep);
  WriteDataFile(deep + "/AT65.DAT", SmallSpec());
  std::string at64 = dir.File("in");
  for (int level = 1; level <= 64; ++level) at64 += "/d";
  WriteDataFile(at64 + "/AT64.DAT", SmallSpec());
  const Result r = testing::Dump({"--out", dir.File("out"), "-r", dir.File("in")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vskdump: " + deep + ": lies more than 64 folders deep; not read\n");
  std::string out64 = dir.File("out");
  for (int level = 1; level <= 64; ++level) out64 += "/d";
  EXPECT_TRUE(fs::exists(out64 + "/AT64.csv"));
}

// Names from the file system are the system's UTF-8, not the data's code page:
// a table named after ünï.DAT is "ünï" whatever --codepage says, and a
// missing key file is named as the folder lists it.
TEST(VskdumpFoldersTest, FileNamesAreTheSystemsTextNotTheCodePages) {
  TempDir dir;
  DataFileSpec spec = SmallSpec();
  spec.keys = {{"S:BY_ID", {1}}};
  const std::string data = dir.File("\xC3\xBCn\xC3\xAF.DAT");  // ünï.DAT in UTF-8
  WriteDataFile(data, spec);
  for (const char* cp : {"CP437", "CP1252"}) {
    SCOPED_TRACE(cp);
    const std::string db = dir.File(std::string(cp) + ".db");
    ASSERT_EQ(testing::Dump({"--sqlite", db, "--codepage", cp, data}).code, 0);
    testing::SqliteRows read(db);
    EXPECT_EQ(read.Rows("SELECT name FROM sqlite_master WHERE type = 'table'", false),
              (std::vector<std::string>{"\xC3\xBCn\xC3\xAF"}));
    const Result key = testing::Dump({"--key", "1", "--codepage", cp, data});
    EXPECT_EQ(key.code, 1);
    EXPECT_NE(key.err.find("missing key file \xC3\xBCn\xC3\xAF.K01"), std::string::npos) << key.err;
  }
}

// Temporaries of one form: a stale one that no run holds is swept by the
// next run that writes into its folder; one a writer holds, a fresh one and
// the user's own files stay.
TEST(VskdumpFoldersTest, StaleTemporariesAreSweptAndHeldOnesStay) {
  TempDir dir;
  const std::string out = dir.File("out");
  fs::create_directories(out);
  WriteDataFile(dir.File("A.DAT"), SmallSpec());
  auto make = [&](const std::string& name, bool old) {
    WriteFileBytes(out + "/" + name, "left");
    if (old) fs::last_write_time(out + "/" + name, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  };
  make(".A.csv.vsk-Stale1", true);
  make(".B.db.vsk-Stale2", true);
  make(".A.csv.vsk-Fresh1", false);
  make("report.csv.backup", true);
  make(".report.csv.vsk-toolong", true);  // not the form: seven characters after the mark
  // One a writer (this process) still holds: created through the same call.
  std::string held;
  const int fd = CreateTemporary(out + "/C.csv", held);
  ASSERT_GE(fd, 0);
  ForgetTemporary(held);
  fs::last_write_time(held, fs::file_time_type::clock::now() - std::chrono::minutes(5));

  const Result r = testing::Dump({"--out", out, dir.File("A.DAT")});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  std::vector<std::string> want = {".A.csv.vsk-Fresh1", ".report.csv.vsk-toolong", "A.csv", "report.csv.backup",
                                   fs::path(held).filename().string()};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
  ::close(fd);
  ::unlink(held.c_str());
}

// A large file, two copies: enough records for record order on several threads.
struct TwoLargeFiles {
  TempDir dir;
  std::string in = dir.File("in"), out = dir.File("out");
  TwoLargeFiles() {
    OpenToAll(dir.path());
    fs::create_directories(in);
    fs::create_directories(out);
    DataFileSpec spec;
    spec.fields = {Long("L:ID"), String("L:NAME", 40)};
    for (const char* name : {"A.DAT", "B.DAT"}) {
      DataFileStream s(in + "/" + name, spec);
      for (int i = 0; i < 60000; ++i) s.Append(Row{i, "name " + std::to_string(i)});
      EXPECT_TRUE(s.Finish());
    }
    OpenToAll(in);
    OpenToAll(out);
    for (const auto& e : fs::directory_iterator(in)) fs::permissions(e.path(), fs::perms::all);
  }
};

// Under an address space that holds no thread's stack, the export falls back
// to one thread, says so once, and writes what it writes on many.
TEST(VskdumpFoldersTest, NoThreadToSpareFallsBackToOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address space limits do not go with a sanitizer's shadow memory";
#else
  TwoLargeFiles f;
  const Result whole = RunProgram(f.dir, {"--jobs", "8", f.in + "/A.DAT"});
  ASSERT_EQ(whole.code, 0) << whole.err;
  Limits tight;
  tight.stack = rlim_t{4} << 30;          // each thread asks for a 4 GB stack,
  tight.addressSpace = rlim_t{1} << 30;   // which 1 GB cannot hold
  const Result one = RunProgram(f.dir, {"--jobs", "8", f.in + "/A.DAT"}, tight);
  EXPECT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(one.err, "vskdump: no more threads could be started; the export runs on one\n");
  EXPECT_TRUE(one.out == whole.out);
  const Result folder = RunProgram(f.dir, {"--jobs", "8", "--out", f.out, f.in}, tight);
  EXPECT_EQ(folder.code, 0) << folder.err;
  EXPECT_EQ(folder.err, "vskdump: no more threads could be started; the export runs on one\n");
  EXPECT_EQ(ReadFileBytes(f.out + "/A.csv"), whole.out);
  EXPECT_EQ(ReadFileBytes(f.out + "/B.csv"), whole.out);
#endif
}

// A file size limit (ulimit -f) is a failed write: named, exit 1, no temporary left.
TEST(VskdumpFoldersTest, AFileSizeLimitIsAWriteFailure) {
  TwoLargeFiles f;
  Limits small;
  small.fileSize = 64 << 10;
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"--out", f.out}, std::vector<std::string>{"--sqlite", f.out + "/all.db"}}) {
    SCOPED_TRACE(mode[0]);
    std::vector<std::string> args = mode;
    args.push_back(f.in + "/A.DAT");
    const Result r = RunProgram(f.dir, args, small);
    EXPECT_EQ(r.code, 1) << r.err;
    // SQLite names a short write only as its own I/O error.
    EXPECT_NE(r.err.find(mode[0] == "--out" ? "File too large" : "disk I/O error"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(f.out)) << fs::directory_iterator(f.out)->path();
  }
}

}  // namespace
}  // namespace vsk
