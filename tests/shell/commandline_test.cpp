// The program's command line: options, files and usage errors, read before
// the toolkit starts.
#include "shell/commandline.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/project_version.h"

namespace vsk::shell {
namespace {

using Action = CommandLine::Action;

// Joins the name to the working directory without touching the disk, so the file need not exist.
// An absolute name would replace the directory instead of being appended.
std::string Abs(const std::string& name) { return (std::filesystem::current_path() / name).string(); }

TEST(CommandLineTest, OptionsFilesAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    // Compared whole, so order counts. Every row whose action is not Run expects no files, even
    // when a file was named: "A.DAT -h" gives Help and an empty list.
    std::vector<std::string> files;
    // True only in Run rows; "--read-only" with no file is a usage error and expects false here.
    bool readOnly;
    // The exact message, filled in for the Usage rows and empty in the others.
    std::string error;
  };
  // Where two options each decide the action, the first one wins: "--version --bogus" gives
  // Version, while "--bogus --version" gives Usage.
  const std::vector<Case> cases = {
      {{}, Action::Run, {}, false, ""},
      {{"A.DAT"}, Action::Run, {Abs("A.DAT")}, false, ""},
      {{"/data/A.DAT", "b.dat"}, Action::Run, {"/data/A.DAT", Abs("b.dat")}, false, ""},
      {{"--read-only", "A.DAT", "B.DAT"}, Action::Run, {Abs("A.DAT"), Abs("B.DAT")}, true, ""},
      {{"A.DAT", "--read-only"}, Action::Run, {Abs("A.DAT")}, true, ""},
      {{"--", "--help", "-x"}, Action::Run, {Abs("--help"), Abs("-x")}, false, ""},
      // The toolkit's own options are left to it, with their values.
      {{"-platform", "offscreen", "A.DAT"}, Action::Run, {Abs("A.DAT")}, false, ""},
      {{"--style", "Fusion", "-reverse", "A.DAT"}, Action::Run, {Abs("A.DAT")}, false, ""},
      {{"--help"}, Action::Help, {}, false, ""},
      {{"A.DAT", "-h"}, Action::Help, {}, false, ""},
      {{"--version", "--bogus"}, Action::Version, {}, false, ""},
      {{"--bogus", "--version"}, Action::Usage, {}, false, "unknown option --bogus"},
      {{"-x", "A.DAT"}, Action::Usage, {}, false, "unknown option -x"},
      {{"--read-only=yes", "A.DAT"}, Action::Usage, {}, false, "unknown option --read-only=yes"},
      {{"--read-only"}, Action::Usage, {}, false, "--read-only needs a file to open"},
      {{"A.DAT", "-platform"}, Action::Usage, {}, false, "-platform needs a value"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    // The checks below do not stop the loop, so this puts the row's arguments into each failure
    // message.
    SCOPED_TRACE(trace);
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.files, c.files);
    EXPECT_EQ(line.readOnly, c.readOnly);
    EXPECT_EQ(line.error, c.error);
  }
}

TEST(CommandLineTest, UsageNamesEveryOptionAndTheVersionIsTheProjects) {
  const std::string usage = UsageText();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(usage.rfind("usage: veskor22 ", 0), 0u);
  for (const char* option : {"--read-only", "--help", "--version", "FILE.DAT"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_EQ(usage.back(), '\n');
  // The SQLite extension, which has no program of its own, is named with its help topic.
  EXPECT_NE(usage.find("\"Querying the Files with SQL\""), std::string::npos);
  EXPECT_NE(usage.find("libveskor22sqlite"), std::string::npos);

  const std::string version = fixture::ProjectVersion();
  // Stops here on an empty version, which could otherwise match a program text that lacks its
  // version too.
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(VersionText(), "veskor22 " + version + "\n");
}

}  // namespace
}  // namespace vsk::shell
