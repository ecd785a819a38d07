#pragma once
// Shared by the format tests: a scan opened on a fixture or sample file.
#include <gtest/gtest.h>

#include <string>

#include "format/scanfile.h"
#include "runtime/errors.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/tempdir.h"

namespace vsk::fixture {

// Opens path into scan and reads its head; fails the test when either fails.
inline void OpenScan(ScanFile& scan, const std::string& path, Access access = Access::ReadOnlyDenyNone) {
  ASSERT_EQ(scan.OpenData(path, access), 0) << path;
  ASSERT_EQ(scan.ReadHead(), 0) << path;
  scan.tables = BuildTables(scan.head, DefaultDefinitions(scan.head));
}

}  // namespace vsk::fixture
