/*
 * Checks the settings file, which holds keys under section names, against real files in a
 * temporary directory. Lookups ignore case and fall back to a given default. A write changes or
 * adds one entry, leaves the other bytes as they were and puts a new file in place of the old one.
 * Writes that would break the format are refused and leave an error behind. The last test covers
 * how the default path is found and overridden.
 */
#include "runtime/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/errors.h"

namespace vsk {
namespace {

namespace fs = std::filesystem;

// Holds what a rewrite could easily lose: a comment, an empty line and an entry with blanks around
// its '='.
const char kIni[] =
    "; written by hand\n"
    "[NewScn2]\n"
    "ORDERS.DATPath=/data/orders.dat\n"
    "Browse:2 = 24L(0)|M~Datnumb~@n6@\n"
    "\n"
    "[Main]\n"
    "XPosit=10\n"
    "Maximize=No\n";

// Gives each test a directory of its own, so files and locks from one test can't affect another.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::path(::testing::TempDir()) / "profileXXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so it needs the string's own writable
    // buffer. If it fails, the test body is not run.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = (dir_ / "VESKOR22.INI").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode keeps line endings exactly as given. The temporary stream closes at the end of the
  // statement, so the text is on file before a Profile reads it.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(ProfileTest, FindsSectionsAndKeysIgnoringCase) {
  Write(kIni);
  Profile p(path_);
  EXPECT_EQ(p.Get("newscn2", "orders.datpath"), "/data/orders.dat");
  EXPECT_EQ(p.Get("NEWSCN2", "BROWSE:2"), "24L(0)|M~Datnumb~@n6@");
  EXPECT_EQ(p.Get("main", "xposit", "0"), "10");
  EXPECT_EQ(p.Get("Main", "YPosit", "0"), "0");      // missing key
  EXPECT_EQ(p.Get("Nowhere", "XPosit", "dflt"), "dflt");  // missing section
  EXPECT_EQ(p.Get("NewScn2", "XPosit", "none"), "none");  // key of another section
  EXPECT_EQ(Profile((dir_ / "absent.ini").string()).Get("Main", "XPosit", "0"), "0");
}

TEST_F(ProfileTest, WriteChangesOneLineAndKeepsTheRest) {
  Write(kIni);
  Profile p(path_);
  // The key is given in lower case but the line keeps its own spelling: only the value, 16
  // characters long, differs from the original text.
  ASSERT_TRUE(p.Put("newscn2", "orders.datpath", "/new/ORDERS.DAT"));
  std::string want = kIni;
  want.replace(want.find("/data/orders.dat"), 16, "/new/ORDERS.DAT");
  EXPECT_EQ(Read(), want);
  EXPECT_EQ(p.Get("NewScn2", "ORDERS.DATPath"), "/new/ORDERS.DAT");
}

TEST_F(ProfileTest, NewEntriesAreWrittenAsGiven) {
  Write(kIni);
  Profile p(path_);
  // A new key goes after the last entry of its section, before the empty line that separates the
  // next one. A new section goes to the end of the file with an empty line before it.
  ASSERT_TRUE(p.Put("NewScn2", "Browse:3", "x"));
  ASSERT_TRUE(p.Put("PckLst", "Width", "200"));
  EXPECT_EQ(Read(),
            "; written by hand\n"
            "[NewScn2]\n"
            "ORDERS.DATPath=/data/orders.dat\n"
            "Browse:2 = 24L(0)|M~Datnumb~@n6@\n"
            "Browse:3=x\n"
            "\n"
            "[Main]\n"
            "XPosit=10\n"
            "Maximize=No\n"
            "\n"
            "[PckLst]\n"
            "Width=200\n");
}

TEST_F(ProfileTest, CreatesDirectoryAndFile) {
  // Neither "a" nor "b" exists yet, so Put has to make both directories. The new file starts with
  // its section and no empty line.
  const std::string nested = (dir_ / "a" / "b" / "VESKOR22.INI").string();
  Profile p(nested);
  ASSERT_TRUE(p.Put("Vskopt", "ReadOnly", "Yes"));
  EXPECT_EQ(p.Get("VSKOPT", "readonly"), "Yes");
  std::ifstream in(nested, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[Vskopt]\nReadOnly=Yes\n");
}

TEST_F(ProfileTest, ReplacesTheFileAtomically) {
  Write(kIni);
  struct stat before {};
  ASSERT_EQ(::stat(path_.c_str(), &before), 0);
  // Must be opened before Put. On POSIX an open file keeps its contents after its name has passed
  // to another file, so this reader can show that the old data was not overwritten.
  std::ifstream oldReader(path_, std::ios::binary);  // opened before the write

  Profile p(path_);
  ASSERT_TRUE(p.Put("Main", "XPosit", "20"));

  struct stat after {};
  ASSERT_EQ(::stat(path_.c_str(), &after), 0);
  // The comparison is reliable because the open reader keeps the old file alive, so its inode
  // number can't be given to the new one.
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file took the old one's name
  // The reader of the old file still sees it whole.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(oldReader), {}), kIni);
  // No temporary file is left behind; the lock file beside it stays.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  // A directory is listed in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"VESKOR22.INI", "VESKOR22.INI.lock"}));
}

// The '\r' belongs to the line ending and not to the value, and a line added to such a file gets
// the same ending.
TEST_F(ProfileTest, KeepsLineEndingsOfTheFile) {
  Write("[Main]\r\nXPosit=10\r\n");
  Profile p(path_);
  EXPECT_EQ(p.Get("Main", "XPosit"), "10");
  ASSERT_TRUE(p.Put("Main", "XPosit", "11"));
  ASSERT_TRUE(p.Put("Main", "YPosit", "12"));
  EXPECT_EQ(Read(), "[Main]\r\nXPosit=11\r\nYPosit=12\r\n");
}

TEST_F(ProfileTest, RefusesWritesThatWouldDamageTheFile) {
  Write(kIni);
  Profile p(path_);
  // Written as it is, this value would spill onto new lines and open a section of its own.
  EXPECT_FALSE(p.Put("Main", "XPosit", "1\n[Evil]\nx=y"));
  EXPECT_NE(LastError().code, 0);
  // The '=' would end the key early, so the entry would read back as key "a" with value "b=1". A
  // ']' does the same to a section name.
  EXPECT_FALSE(p.Put("Main", "a=b", "1"));
  EXPECT_FALSE(p.Put("Ma]in", "a", "1"));
  EXPECT_EQ(Read(), kIni);

  // A profile path that cannot be read is never replaced by an empty file.
  const std::string asDir = (dir_ / "dir.ini").string();
  fs::create_directory(asDir);
  EXPECT_FALSE(Profile(asDir).Put("Main", "XPosit", "1"));
  EXPECT_TRUE(fs::is_directory(asDir));

  // A directory that cannot be made: reported, not done.
  EXPECT_FALSE(Profile((dir_ / "VESKOR22.INI" / "x.ini").string()).Put("Main", "XPosit", "1"));
  // VESKOR22.INI is a plain file, so no directory of that name can be made, and the reason must be
  // left in the error detail.
  EXPECT_NE(LastError().detail, "");
  EXPECT_EQ(Read(), kIni);
}

TEST_F(ProfileTest, DefaultPathFollowsTheEnvironment) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  // Copied before the environment changes, since setenv may invalidate the pointer that getenv
  // returned.
  const std::string saved = oldXdg ? oldXdg : "";
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  EXPECT_EQ(DefaultProfilePath(), dir_.string() + "/VESKOR22/VESKOR22.INI");
  // Has to come before SetAppProfilePath, which replaces the default for AppProfile.
  EXPECT_EQ(AppProfile().path(), DefaultProfilePath());
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", "/home/someone", 1);
  // Without XDG_CONFIG_HOME the path falls back to .config under HOME.
  EXPECT_EQ(DefaultProfilePath(), "/home/someone/.config/VESKOR22/VESKOR22.INI");
  SetAppProfilePath(path_);
  EXPECT_EQ(AppProfile().path(), path_);
  // XDG_CONFIG_HOME is already unset here, so it is only put back if it existed. HOME was
  // overwritten and must be removed if it had no value before.
  if (oldXdg) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  if (oldHome) ::setenv("HOME", savedHome.c_str(), 1); else ::unsetenv("HOME");
}

}  // namespace
}  // namespace vsk
