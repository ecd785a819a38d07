// vsk_demo DIR: writes a demo customer file into DIR: CUSTOMER.DAT with a few
// hundred records (some deleted), two key files (by number, by name) and a memo
// file. The same input always gives the same bytes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/datafile_writer.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/memofile_writer.h"

namespace fx = vsk::fixture;

// Builds one in-memory spec of fields, keys and rows, with a memo builder beside it, and writes
// the files only when both are complete. Each value is computed from the row number, with no clock
// or random source. Exits with 2 on wrong usage and 1 when the folder cannot be made.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vsk_demo DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code ec;
  // A folder that already exists sets no error, so the tool can be run again on the same DIR.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "vsk_demo: %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }

  static const char* first[] = {"ADAMS", "BAKER", "CLARK", "DAVIS", "EVANS", "FOSTER", "GARCIA", "HUGHES",
                                "IRWIN", "JONES", "KELLY", "LEWIS", "MILLER", "NORRIS", "OWENS", "PARKER"};
  static const char* given[] = {"ANNA", "BRUNO", "CARLA", "DIRK", "ELSA", "FELIX", "GRETA", "HUGO", "IDA", "JAN"};
  static const char* city[] = {"AMSTERDAM", "BERLIN", "CHICAGO", "DUBLIN", "EDINBURGH", "FLORENCE", "GENEVA"};

  fx::DataFileSpec spec;
  spec.filePrefix = "CUS";
  spec.recordPrefix = "CUS";
  spec.recordName = "CUSTOMER";
  spec.memoName = "CUS:NOTES";
  spec.fields = {fx::Long("CUS:NUMBER"),       fx::String("CUS:NAME", 24),  fx::String("CUS:CITY", 14),
                 fx::Decimal("CUS:BALANCE", 9, 2), fx::Long("CUS:SINCE"),   fx::Short("CUS:VISITS"),
                 fx::Byte("CUS:RATING"),       fx::Real("CUS:DISCOUNT"),    fx::String("CUS:PHONE", 14)};
  // Key parts are field positions counted from 1, so reordering the fields means changing these
  // too.
  spec.keys = {{"CUS:BY_NUMBER", {1}}, {"CUS:BY_NAME", {2}}};

  fx::MemoFileBuilder memos(' ');
  const int kRows = 320;
  for (int i = 1; i <= kRows; ++i) {
    // A name comes back after 160 rows, so rows 1 and 161 are both "HUGHES, BRUNO" and the name
    // key gets duplicates.
    const std::string name = std::string(first[(i * 7) % 16]) + ", " + given[(i / 16 + i) % 10];
    const long cents = ((i * 7919L) % 2000000L) - 250000L;  // some negative balances
    // The sign is put on apart, as dividing -45 by 100 would lose it. Row 32 has 3408 cents and
    // gives "34.08".
    const std::string balance = (cents < 0 ? "-" : "") + std::to_string(std::labs(cents) / 100) + "." +
                                (std::labs(cents) % 100 < 10 ? "0" : "") + std::to_string(std::labs(cents) % 100);
    const long since = 72686 + (i * 37) % 9000;  // days from 1 January 2000 on
    char phone[16];
    std::snprintf(phone, sizeof phone, "555-%04d", (i * 4813) % 10000);
    // Values stand in the order of spec.fields.
    fx::Row row{i, name, city[i % 7], balance, since, (i * 13) % 400, i % 6, (i % 5) * 2.5, phone};
    if (i % 9 == 0) {
      row.Memo(memos.Add("Customer " + std::to_string(i) + " asked to be called back about the " +
                         (i % 2 ? "spring" : "autumn") + " order.\r\nDelivery to the side entrance."));
    }
    // Rows 41, 82 and so on to 287, seven in all; none of them has a memo.
    if (i % 41 == 0) row.Deleted();
    spec.rows.push_back(row);
  }
  if (memos.blockCount() == 0) memos.AddBlock("");

  const std::string base = dir + "/CUSTOMER";
  fx::WriteDataFile(base + ".DAT", spec);
  memos.Write(base + ".MEM");
  for (int k = 1; k <= 2; ++k) {
    fx::KeyFileSpec key;
    // Matches the key's field: 4 bytes for the LONG number, 24 for the name.
    key.keyLength = k == 1 ? 4 : 24;
    key.entries = fx::KeyEntriesFor(spec, k);
    key.leafCapacity = k == 1 ? 60 : 16;
    key.nodeCapacity = 16;
    fx::WriteKeyFile(base + ".K0" + std::to_string(k), key);
  }
  std::printf("%s.DAT\n", base.c_str());
  return 0;
}
