// vskdump over every damaged file: it ends with 1 and one clear line naming
// what is damaged, after the rows that could be read (or with 0 and every row
// when the damage lies in what it does not read).
#include <gtest/gtest.h>

#include "damaged_files.h"
#include "dump_output.h"
#include "tests/support/samples.h"
#include "tests/support/sqlite_rows.h"

namespace vsk::hardening {
namespace {

class DamagedDumpTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedDumpTest, WritesTheRowsThatExistAndNamesTheDamage) {
  const DamagedCase& c = GetParam();
  if (c.readsSamples) VSK_REQUIRE_SAMPLES();
  fixture::TempDir dir;
  const SoundFiles sound = WriteSoundFiles(dir);
  const std::string path = c.make(dir, sound);
  std::vector<std::string> args = c.dumpArgs;
  args.push_back(path);
  const DumpResult r = RunDump(args);

  EXPECT_EQ(r.code, c.dumpCode) << r.err;
  if (c.dumpCode == 0) {
    EXPECT_EQ(r.err, "");
  } else {
    const std::string prefix = "vskdump: " + path + ": ";
    EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.dumpMessage), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }

  // The rows written are the active records (1, 2, 3, 5, ...) from the first on.
  const std::vector<std::string> lines = CsvLines(r.out);
  const int rows = lines.empty() ? 0 : static_cast<int>(lines.size()) - 1;
  EXPECT_EQ(rows, c.dumpRows) << r.out;
  if (rows > 0) {
    EXPECT_EQ(lines[0], "Record,H:ID,H:NAME,H:AMT,NOTES");
  }
  const std::vector<int> records = c.dumpRecords.empty() ? std::vector<int>{1, 2, 3, 5, 6, 7, 8, 10, 11, 12}
                                                         : c.dumpRecords;
  for (int i = 1; i <= std::min<int>(rows, static_cast<int>(records.size())); ++i) {
    const std::string n = std::to_string(records[static_cast<std::size_t>(i - 1)]);
    const std::string& line = lines[static_cast<std::size_t>(i)];
    EXPECT_EQ(line.rfind(n + "," + n + ",NAME", 0), 0u) << "row " << i << ": " << line;
  }
}

// Every case in every output format, on one thread and on several: the same
// exit code, the same damage named, the same number of rows.
TEST_P(DamagedDumpTest, EveryFormatAndThreadCountWritesTheSameRowsAndNamesTheSameDamage) {
  const DamagedCase& c = GetParam();
  if (c.readsSamples) VSK_REQUIRE_SAMPLES();
  for (const char* format : {"--csv", "--jsonl", "--sqlite"}) {
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string(format) + " --jobs " + jobs);
      fixture::TempDir dir;
      const SoundFiles sound = WriteSoundFiles(dir);
      const std::string path = c.make(dir, sound);
      const std::string db = dir.File("out.db");
      std::vector<std::string> args = c.dumpArgs;
      args.insert(args.end(), {format});
      if (std::string(format) == "--sqlite") args.push_back(db);
      args.insert(args.end(), {"--jobs", jobs, path});
      const DumpResult r = RunDump(args);
      EXPECT_EQ(r.code, c.dumpCode) << r.err;
      if (c.dumpCode != 0) {
        EXPECT_EQ(r.err.rfind("vskdump: " + path + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.dumpMessage), std::string::npos) << r.err;
      }
      int rows = 0;
      if (std::string(format) == "--sqlite") {
        if (c.dumpRows > 0) {
          testing::SqliteRows read(db);
          rows = std::stoi(read.Rows("SELECT count(*) FROM H", false).at(0));
        }
      } else {
        const std::vector<std::string> lines = std::string(format) == "--csv" ? CsvLines(r.out) : testing::Lines(r.out, "\n");
        rows = lines.empty() ? 0 : static_cast<int>(lines.size()) - (std::string(format) == "--csv" ? 1 : 0);
      }
      EXPECT_EQ(rows, c.dumpRows) << r.out;
    }
  }
}

// The key file cut at every length: either every record comes out in key
// order and the export ends with 0, or it ends with 1 and names the key file.
TEST(DamagedKeyDumpTest, AKeyFileCutAnywhereNeverPassesForWhole) {
  fixture::TempDir dir;
  const SoundFiles sound = WriteSoundFiles(dir);
  const std::string whole = fixture::ReadFileBytes(sound.keyFile);
  const DumpResult full = RunDump({"--key", "1", sound.data});
  ASSERT_EQ(full.code, 0) << full.err;
  for (std::size_t size = 0; size < whole.size(); ++size) {
    fixture::WriteFileBytes(sound.keyFile, whole.substr(0, size));
    const DumpResult r = RunDump({"--key", "1", sound.data});
    if (r.code == 0) {
      EXPECT_EQ(r.out, full.out) << "cut at " << size;
    } else {
      EXPECT_EQ(r.code, 1) << "cut at " << size;
      EXPECT_NE(r.err.find("key file H.K01"), std::string::npos) << "cut at " << size << ": " << r.err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedDumpTest, ::testing::ValuesIn(DamagedCases()),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vsk::hardening
