// Names of a scanned file and of the files beside it.
#include <gtest/gtest.h>

#include "format/paths.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/tempdir.h"

namespace vsk {
namespace {

// Runs tables of paths through the name functions: a path's last part, the memo path made from it
// and the test for the DAT extension. The last test goes to disk, where the memo path is looked up
// in a temporary directory as spelled and then in another letter case.
TEST(PathsTest, ShortNameFollowsTheLastSeparator) {
  struct Case { const char* path; const char* name; };
  const Case cases[] = {{"/home/u/data.2024/orders.dat", "orders.dat"}, {"C:\\DATA\\CUSTOMER.DAT", "CUSTOMER.DAT"},
                        {"A:FILE.DAT", "FILE.DAT"},                     {"plain.dat  ", "plain.dat"},
                        {"/dir/", ""},                                  {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(ShortName(c.path), c.name) << c.path;
}

// The name loses what follows its first dot, so two.dots.dat becomes two.MEM. Dots in directories
// do not count: /x.y/NOEXT has no extension and only gains one.
TEST(PathsTest, MemoPathChangesOnlyTheFilesOwnName) {
  struct Case { const char* path; const char* memo; };
  const Case cases[] = {{"/home/u/data.2024/orders.dat", "/home/u/data.2024/orders.MEM"},
                        {"C:\\DATA.OLD\\CUSTOMER.DAT", "C:\\DATA.OLD\\CUSTOMER.MEM"},
                        {"/x.y/NOEXT", "/x.y/NOEXT.MEM"},
                        {"ORDERS.DAT   ", "ORDERS.MEM"},
                        {"/d/two.dots.dat", "/d/two.MEM"}};
  for (const Case& c : cases) EXPECT_EQ(MemoFilePath(c.path), c.memo) << c.path;
  // No path is cut to a fixed length.
  const std::string deep = "/" + std::string(300, 'd') + "/FILE.DAT";
  EXPECT_EQ(MemoFilePath(deep), "/" + std::string(300, 'd') + "/FILE.MEM");
}

// Trailing blanks are passed over, and names shorter than an extension, such as AT, must simply
// give false.
TEST(PathsTest, DatExtensionIgnoresCase) {
  struct Case { const char* path; bool dat; };
  const Case cases[] = {{"A.DAT", true},  {"adv3.dat", true}, {"x.Dat  ", true}, {"A.DBF", false},
                        {"A.DA", false},  {"AT", false},      {"", false},       {"/p.dat/A.TXT", false}};
  for (const Case& c : cases) EXPECT_EQ(HasDatExtension(c.path), c.dat) << c.path;
}

TEST(PathsTest, LocateFindsTheDerivedNameOrTheSameNameInAnyCase) {
  fixture::TempDir dir;
  fixture::WriteFileBytes(dir.File("orders.mem"), "M3");
  EXPECT_EQ(LocateFile(dir.File("orders.MEM")), dir.File("orders.mem"));
  // Both spellings now exist side by side, which needs a file system that tells case apart.
  fixture::WriteFileBytes(dir.File("orders.MEM"), "M3");
  EXPECT_EQ(LocateFile(dir.File("orders.MEM")), dir.File("orders.MEM")) << "the derived name first";
  EXPECT_EQ(LocateFile(dir.File("other.MEM")), "");
}

}  // namespace
}  // namespace vsk
