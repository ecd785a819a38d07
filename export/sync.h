#pragma once
// Keeping the tables of an SQLite database up to date with their data files
// (--sync): only the records that changed since the last run are written.
//
// A bookkeeping table, veskor22_sync, holds for each kept table the data
// file's full name, a fingerprint of everything that shapes the rows, when it
// was last brought up to date, its row count, and one 64-bit hash per record
// (XXH3 over the record's bytes and its memo's text; 0 for a record that makes
// no row). A run hashes every record and builds and writes only the rows
// whose hash changed, all inside one transaction per table in the database
// itself (SQLite's own journal), so a reader sees the old table or the new
// one. A table made before this bookkeeping existed is compared value by
// value once, then kept by its hashes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/fileexport.h"

namespace vsk {

class SqliteOutput;

// The name of the bookkeeping table.
inline constexpr const char* kSyncTable = "veskor22_sync";

struct SyncCounts {
  std::int64_t inserted = 0, changed = 0, deleted = 0, unchanged = 0;
};

// "CUSTOMER: 12 inserted, 30 changed, 2 deleted, 999,956 unchanged"
std::string SyncSummary(const std::string& table, const SyncCounts& counts);

// A record's hash: its bytes and its memo's text; never 0, which stands for
// a record without a row.
std::uint64_t RecordHash(std::string_view record, std::string_view memo);

// The offer of a table made afresh under --sync: every row is written, its
// record's hash kept in hashes (by record number) and counted as inserted.
RecordOffer HashEveryRow(std::vector<std::uint64_t>& hashes, SyncCounts& counts);

// What both databases keep: the data file's full name, the short form of a
// fingerprint's text, and the hashes as bytes (eight each, least significant first).
std::string DataFileName(const std::string& path);
std::string FingerprintKey(const std::string& text);
std::string HashBytes(const std::vector<std::uint64_t>& hashes);
std::vector<std::uint64_t> HashesOf(const unsigned char* bytes, std::size_t size);

// Brings the table of o.file in db up to date with the file, or makes it
// when the database has none (as ExportFileToSqlite does, then keeps it).
// summary gets the one-line account of the rows. A file whose layout no
// longer matches its table, a table whose rows were added or removed by hand,
// and a damaged file are refused: the table stays as it was. Code 3 is a
// failure of the database itself.
std::optional<Failure> SyncFileToSqlite(const Options& o, SqliteOutput& db, std::vector<std::string>& notes,
                                        std::string& summary);

class PgOutput;
// The same in a PostgreSQL schema: the rows that changed are copied into a
// temporary table and put in place with one DELETE and one INSERT, all in the
// table's transaction. Code 3 is a failure of the server.
std::optional<Failure> SyncFileToPostgres(const Options& o, PgOutput& db, std::vector<std::string>& notes,
                                          std::string& summary);

}  // namespace vsk
