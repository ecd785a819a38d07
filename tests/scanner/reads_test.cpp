// How much each grid step reads: the positioned reads of the data file and of
// the key file are counted by standing in for pread in this test program.
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "scanner_fixture.h"

namespace {

int g_dataReads = 0;
int g_keyReads = 0;

bool EndsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

void Count(int fd) {
  char link[64];
  char target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return;
  const std::string path(target, static_cast<std::size_t>(n));
  if (EndsWith(path, ".DAT")) ++g_dataReads;
  if (EndsWith(path, ".K01")) ++g_keyReads;
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  Count(fd);
  return static_cast<ssize_t>(::syscall(SYS_pread64, fd, buf, count, offset));
}

namespace vsk::scantest {
namespace {

class ReadsTest : public ScanTest {
 protected:
  void Reset() { g_dataReads = g_keyReads = 0; }
};

TEST_F(ReadsTest, EachStepReadsTheRecordsItAddsInRecordOrder) {
  Grid& g = Open(Write("READS.DAT", NumberedFile(50)), 5);
  struct Step {
    const char* what;
    void (Grid::*op)();
    int reads;
  };
  const Step steps[] = {
      {"scroll down inside the page", &Grid::ScrollDown, 0},
      {"page down", &Grid::PageDown, 5},
      {"page up", &Grid::PageUp, 5},
      {"refresh", &Grid::RefreshGrid, 5},
      {"bottom", &Grid::ScrollBottom, 5},
      {"page down on the last page", &Grid::PageDown, 0},
      {"scroll down on the last row", &Grid::ScrollDown, 0},
      {"scroll up inside the page", &Grid::ScrollUp, 0},
      {"top", &Grid::ScrollTop, 5},
  };
  for (const Step& s : steps) {
    Reset();
    (g.*s.op)();
    EXPECT_EQ(g_dataReads, s.reads) << s.what;
  }
  g.Select(5);
  Reset();
  g.ScrollDown();
  EXPECT_EQ(g_dataReads, 1) << "scroll down at the edge";
}

class KeyReadsTest : public ScanTest {
 protected:
  void SetUp() override {
    fixture::DataFileSpec spec = NumberedFile(30);
    spec.keys = {{"TST:BY_ID", {1}}};
    path = Write("KREADS.DAT", spec);
    layout = WriteKey(path, spec, 1, 4);
    ASSERT_EQ(layout.levels, 3);
    ASSERT_EQ(layout.leaves().size(), 8u);
  }
  void Reset() { g_dataReads = g_keyReads = 0; }
  std::string path;
  fixture::KeyFileLayout layout;
};

// One key page per leaf boundary crossed, one record per row added.
TEST_F(KeyReadsTest, RowByRowThroughTheKeyReadsEachLeafOnce) {
  Grid& g = Open(path, 3);
  ASSERT_EQ(g.SelectOrder(1), 1);
  g.Select(3);
  int keyReads = 0;
  for (int record = 4; record <= 30; ++record) {
    Reset();
    g.ScrollDown();
    ASSERT_EQ(Trim(g.row(g.selected()).label), std::to_string(record));
    EXPECT_EQ(g_dataReads, 1) << record;
    EXPECT_LE(g_keyReads, 1) << record;
    keyReads += g_keyReads;
  }
  EXPECT_EQ(keyReads, 7);  // eight leaves, entries 1 to 3 of the first one were on the first page
  Reset();
  g.ScrollDown();
  EXPECT_EQ(g_dataReads, 0);
  EXPECT_EQ(g_keyReads, 0);
  EXPECT_EQ(g.ScrollThumb(), 100);
}

TEST_F(KeyReadsTest, PagesReadTheirRecordsAndTheLeavesTheyCross) {
  Grid& g = Open(path, 3);
  g.SelectOrder(1);
  Reset();
  g.PageDown();  // records 4 to 6: entry 4 of leaf 1, then leaf 2
  EXPECT_EQ(Labels(), (std::vector<std::string>{"4", "5", "6"}));
  EXPECT_EQ(g_dataReads, 3);
  EXPECT_EQ(g_keyReads, 1);
  Reset();
  g.PageUp();  // back to the first row's leaf, then across to leaf 1
  EXPECT_EQ(Labels(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(g_dataReads, 3);
  EXPECT_LE(g_keyReads, 2);
  Reset();
  g.RefreshGrid();
  EXPECT_EQ(g_dataReads, 3);
  EXPECT_LE(g_keyReads, 1);
}

}  // namespace
}  // namespace vsk::scantest
