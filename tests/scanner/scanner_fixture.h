#pragma once
// A scan of fixture files: a temporary directory for the files, a dictionary of
// its own in another one, a recording presenter, and helpers that write a data
// file, load it and start a grid on it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "format/scanfile.h"
#include "dict_holder.h"
#include "scanner/definitions.h"
#include "scanner/grid.h"
#include "scanner/loader.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/tempdir.h"

namespace vsk {

namespace scantest {

// Rows 1..n: an id (LONG) and a name (STRING 10) "NAME<id>".
fixture::DataFileSpec NumberedFile(int n);
// n STRING(6) fields "TST:F01".., with rows of values "r<row>f<field>".
fixture::DataFileSpec WideFile(int fields, int rows);

// Leading and trailing blanks removed.
std::string Trim(const std::string& s);

class ScanTest : public ::testing::Test {
 protected:
  ScanTest();
  ~ScanTest() override;

  std::string Write(const std::string& name, const fixture::DataFileSpec& spec);
  // Writes key file k beside path from the data file's key k.
  fixture::KeyFileLayout WriteKey(const std::string& path, const fixture::DataFileSpec& spec, int k,
                                  int leafCapacity, int nodeCapacity = 3);
  // Loads path into scan (read-write unless readOnly); a failed load fails the test.
  void Load(const std::string& path, bool readOnly = false);
  // Load, then a grid opened as the scanner opens it, with the given page size.
  Grid& Open(const std::string& path, int pageSize, bool readOnly = false);

  // The labels and cells of the grid's rows, leading and trailing blanks removed.
  std::vector<std::string> Labels() const;
  std::vector<std::string> Column(int gridColumn) const;
  std::vector<std::string> Headers() const;  // the field columns' headers up to the first empty one

  fixture::TempDir files;
  fixture::TempDir dictionaryDir;
  testing::RecordingPresenter presenter;
  DictionaryHolder dict;
  Definitions definitions;
  ScanFile scan;
  LoadResult loaded;
  std::unique_ptr<Grid> grid;
};

}  // namespace scantest
}  // namespace vsk
