// --sync into PostgreSQL: the bookkeeping table in the schema, the changed
// rows copied into a temporary table and put in place in one transaction.
#include <libpq-fe.h>

#include <algorithm>
#include <memory>

#include "export/pgwriter.h"
#include "export/sqlitewriter.h"
#include "export/sync.h"

namespace vsk {

namespace {

using Hashes = std::vector<std::uint64_t>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A statement with text parameters (binary where asked); binary results when asked.
Result Run(PgOutput& db, const std::string& sql, const std::vector<std::string>& values,
           const std::vector<int>& binary = {}, int resultFormat = 0) {
  // The pointers lead into values, so those strings must outlive the call. Passing no types lets
  // the server infer each from its place in the statement. libpq uses a length only for a binary
  // parameter; a text one ends at its first NUL, so bytes that may hold zeros need format 1.
  std::vector<const char*> v;
  std::vector<int> lengths, formats;
  for (std::size_t i = 0; i < values.size(); ++i) {
    v.push_back(values[i].data());
    lengths.push_back(static_cast<int>(values[i].size()));
    formats.push_back(i < binary.size() ? binary[i] : 0);
  }
  return Result(PQexecParams(db.conn(), sql.c_str(), static_cast<int>(values.size()), nullptr, v.data(),
                             lengths.data(), formats.data(), resultFormat),
                &PQclear);
}

bool Ok(const Result& r) {
  const ExecStatusType st = PQresultStatus(r.get());
  return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
}

// The rows a statement changed, or -1 with why.
std::int64_t Changed(PgOutput& db, const std::string& sql, std::string& why) {
  Result r(PQexec(db.conn(), sql.c_str()), &PQclear);
  if (!Ok(r)) {
    why = db.Message(r.get());
    return -1;
  }
  // The server reports the count as text, which is empty for a statement that counts nothing and
  // then reads as 0.
  return std::atoll(PQcmdTuples(r.get()));
}

// One row of the bookkeeping table. hashes[i] belongs to record i + 1, a hash of 0 marks a record
// that has no row, and rows is the count of the hashes that are not 0.
struct Kept {
  std::string table, fingerprint;
  std::int64_t rows = 0;
  Hashes hashes;
};

// Reads a bigint as the binary result format sends it, highest byte first: 00 00 00 00 00 00 01 02
// gives 1 * 256 + 2 = 258. The cast to unsigned char keeps a byte above 7F from being
// sign-extended into the sum.
std::int64_t BigEndian(const char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return static_cast<std::int64_t>(v);
}

}  // namespace

// A file with neither an entry nor a table of its own gets a new table; one with an entry has only
// its changed records copied; one whose table is there without an entry is compared with it value
// by value. In the last two cases a return between BeginTransaction and Commit leaves the rollback
// to copy's destructor, so table and hashes stay as they were.
std::optional<Failure> SyncFileToPostgres(const Options& o, PgOutput& db, std::vector<std::string>& notes,
                                          std::string& summary) {
  if (db.script()) return Failure{2, "--sync needs a database, not a script"};
  TableShape shape;
  if (auto f = DescribeTable(o, shape, notes)) return f;
  const std::string prefix = db.schemaSql().empty() ? "" : db.schemaSql() + ".";
  const std::string book = prefix + QuoteIdentifier(kSyncTable);
  const std::string replace = "; --replace converts anew";
  std::string why;
  auto serverFailure = [&](const std::string& what) { return Failure{3, what + ": " + why}; };
  // false with why empty means there is no such schema; false with why set means the question
  // itself failed.
  if (!db.SchemaExists(why)) {
    if (!why.empty()) return serverFailure("cannot read the schemas");
    if (!(why = db.Exec("CREATE SCHEMA IF NOT EXISTS " + db.schemaSql())).empty())
      return serverFailure("cannot make schema " + db.schema());
  }
  if (!(why = db.Exec("CREATE TABLE IF NOT EXISTS " + book +
                      " (\"table\" text PRIMARY KEY, file text NOT NULL, fingerprint text NOT NULL, "
                      "synced timestamptz NOT NULL, rows bigint NOT NULL, hashes bytea NOT NULL)"))
           .empty())
    return serverFailure(std::string("cannot make table ") + kSyncTable);
  const std::string file = DataFileName(o.file);
  const std::string fingerprint = FingerprintKey(shape.fingerprint);
  // nullopt means either no row or a failed query, so each use has to look at why afterwards.
  // Results are asked for in binary because rows and hashes are read as raw bytes.
  auto find = [&](const char* by, const std::string& value) -> std::optional<Kept> {
    Result r = Run(db, "SELECT \"table\", fingerprint, rows, hashes FROM " + book + " WHERE " + by + " = $1", {value},
                   {}, 1);
    if (!Ok(r)) {
      why = db.Message(r.get());
      return std::nullopt;
    }
    if (PQntuples(r.get()) == 0) return std::nullopt;
    Kept k;
    k.table.assign(PQgetvalue(r.get(), 0, 0), static_cast<std::size_t>(PQgetlength(r.get(), 0, 0)));
    k.fingerprint.assign(PQgetvalue(r.get(), 0, 1), static_cast<std::size_t>(PQgetlength(r.get(), 0, 1)));
    k.rows = BigEndian(PQgetvalue(r.get(), 0, 2));
    k.hashes = HashesOf(reinterpret_cast<const unsigned char*>(PQgetvalue(r.get(), 0, 3)),
                        static_cast<std::size_t>(PQgetlength(r.get(), 0, 3)));
    return k;
  };
  // There is one entry per table name: a later write replaces the earlier one. It runs on the
  // connection that changes the rows, so inside an open transaction the hashes become visible
  // together with the rows they describe.
  auto writeKept = [&](const std::string& table, const Hashes& hashes) -> std::string {
    std::int64_t rows = 0;
    for (std::uint64_t h : hashes) rows += h != 0;
    Result r = Run(db,
                   "INSERT INTO " + book + " VALUES ($1, $2, $3, now(), $4, $5) ON CONFLICT (\"table\") DO UPDATE "
                   "SET file = EXCLUDED.file, fingerprint = EXCLUDED.fingerprint, synced = EXCLUDED.synced, "
                   "rows = EXCLUDED.rows, hashes = EXCLUDED.hashes",
                   {table, file, fingerprint, std::to_string(rows), HashBytes(hashes)}, {0, 0, 0, 0, 1});
    return Ok(r) ? std::string() : std::string("cannot write ") + kSyncTable + ": " + db.Message(r.get());
  };

  SyncCounts counts;
  std::optional<Kept> kept = find("file", file);
  if (!why.empty()) return serverFailure(std::string("cannot read ") + kSyncTable);
  std::string table = kept ? kept->table : CutName(shape.stem);
  bool exists = db.Exists(table, why);
  if (!why.empty()) return serverFailure("cannot read the tables");
  if (!kept && exists && find("\"table\"", table)) exists = false;  // another file's table
  if (!why.empty()) return serverFailure(std::string("cannot read ") + kSyncTable);

  if (!kept && !exists) {
    // No table yet: made as without --sync (beside another file's of the same
    // name), with the hashes kept beside it.
    Hashes now;
    TableHooks hooks;
    hooks.offer = HashEveryRow(now, counts);
    hooks.beforeCommit = [&](const std::string& made) {
      table = made;
      return writeKept(made, now);
    };
    std::vector<std::string> more;
    if (auto f = ExportFileToPostgres(o, db, more, &hooks)) return f;
    for (std::string& note : more)
      if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(std::move(note));
    summary = SyncSummary(table, counts);
    return std::nullopt;
  }
  if (!exists)
    return Failure{1, "table " + table + " is gone from the database, though the last --sync kept it" + replace};
  if (kept && kept->fingerprint != fingerprint)
    return Failure{1, "the file's layout no longer matches table " + table +
                          " (its fields, keys, code page or the options that shape the rows changed)" + replace};
  const std::string t = prefix + QuoteIdentifier(table);
  {
    // attnum above 0 leaves out the system columns, and dropped columns keep an entry that must
    // not be counted. Order matters as well as names, since the rows are later inserted by
    // position with SELECT *.
    Result r = Run(db,
                   "SELECT attname FROM pg_catalog.pg_attribute WHERE attrelid = to_regclass($1) AND attnum > 0 AND "
                   "NOT attisdropped ORDER BY attnum",
                   {t});
    if (!Ok(r)) {
      why = db.Message(r.get());
      return serverFailure("cannot read table " + table);
    }
    bool same = PQntuples(r.get()) == static_cast<int>(shape.columns.size());
    for (int i = 0; same && i < PQntuples(r.get()); ++i)
      same = PQgetvalue(r.get(), i, 0) == CutName(shape.columns[static_cast<std::size_t>(i)].first);
    if (!same) return Failure{1, "table " + table + " does not have the columns the file makes" + replace};
  }

  PgTable copy(db);
  if (!(why = copy.BeginTransaction(table)).empty()) return Failure{3, why};
  // No other writer between the count and the rows put in place.
  if (!(why = db.Exec("LOCK TABLE " + t + " IN SHARE ROW EXCLUSIVE MODE")).empty())
    return serverFailure("cannot lock table " + table);
  if (kept) {
    Result r(PQexec(db.conn(), ("SELECT count(*) FROM " + t).c_str()), &PQclear);
    if (!Ok(r)) {
      why = db.Message(r.get());
      return serverFailure("cannot read table " + table);
    }
    const std::int64_t rows = std::atoll(PQgetvalue(r.get(), 0, 0));
    if (rows != kept->rows)
      return Failure{1, "table " + table + " holds " + std::to_string(rows) + " rows where the last --sync left " +
                            std::to_string(kept->rows) + ": it was changed by hand and is left as it is" + replace};
  }
  // LIKE gives the same columns in the same order, which INSERT with SELECT * needs; the table
  // goes away with the transaction, whichever way that ends.
  if (!(why = db.Exec("CREATE TEMP TABLE veskor22_rows (LIKE " + t + ") ON COMMIT DROP")).empty())
    return serverFailure("cannot write table " + table);
  if (!(why = copy.BeginCopy("COPY veskor22_rows FROM STDIN WITH (FORMAT binary)")).empty()) return Failure{3, why};
  static const Hashes kNone;
  const Hashes& old = kept ? kept->hashes : kNone;
  Hashes now;
  std::vector<std::int64_t> gone;
  // Decides each record by its old and new hash. With old hashes 5, 7, 0, 4 and new ones 5, 9, 3,
  // 0, record 1 is unchanged and not copied, 2 is changed and 3 inserted, both copied, and 4 goes
  // to gone.
  const RecordOffer offer = [&](std::int64_t n, std::string_view record, std::string_view memo, bool row) {
    const std::uint64_t h = row ? RecordHash(record, memo) : 0;
    // Records are numbered from 1; a number skipped over keeps the 0 of a record without a row.
    if (static_cast<std::size_t>(n) > now.size()) now.resize(static_cast<std::size_t>(n), 0);
    now[static_cast<std::size_t>(n) - 1] = h;
    if (!kept) return row;  // every row, compared by value below
    const std::uint64_t was = static_cast<std::size_t>(n) <= old.size() ? old[static_cast<std::size_t>(n) - 1] : 0;
    if (h == was) {
      counts.unchanged += h != 0 ? 1 : 0;
      return false;
    }
    if (h == 0) {
      gone.push_back(n);
      return false;
    }
    ++(was == 0 ? counts.inserted : counts.changed);
    return true;
  };
  std::optional<Failure> fail = KeepRowsInCopy(o, shape.fingerprint, offer, copy, notes);
  if (fail && fail->code == 3) return fail;
  // The copy must be ended before the connection takes another statement, which is why a damaged
  // file is reported only after this.
  if (!(why = copy.EndRows()).empty()) return Failure{3, "cannot write table " + table + ": " + why};
  if (fail) return fail;  // a damaged file: the table stays as it was
  const std::string key = QuoteIdentifier(shape.columns[static_cast<std::size_t>(shape.recordColumn)].first);
  if (kept) {
    // The file may have shrunk: with 5 old hashes and 3 records now, records 4 and 5 are not
    // offered and are found here.
    for (std::size_t i = now.size(); i < old.size(); ++i)
      if (old[i] != 0) gone.push_back(static_cast<std::int64_t>(i) + 1);
    // Builds an array literal: records 4 and 9 give {4,9}, sent as one parameter.
    std::string list = "{";
    for (std::int64_t n : gone) list += (list.size() > 1 ? "," : "") + std::to_string(n);
    list += "}";
    counts.deleted = static_cast<std::int64_t>(gone.size());
    // Each by the primary key, and nothing at all for what did not change:
    // one condition for both would have the server read the whole table.
    if (!gone.empty()) {
      Result r = Run(db, "DELETE FROM " + t + " WHERE " + key + " = ANY($1::integer[])", {list});
      if (!Ok(r)) {
        why = db.Message(r.get());
        return serverFailure("cannot write table " + table);
      }
    }
    if (counts.inserted + counts.changed > 0) {
      // The rows' count for the server's plan: a few rows are looked up by the key.
      if (!(why = db.Exec("ANALYZE veskor22_rows")).empty()) return serverFailure("cannot write table " + table);
      // A changed row is deleted and inserted anew. The delete comes first, or the insert would
      // meet the old row's key; for a record that is new it finds nothing to delete.
      if (Changed(db, "DELETE FROM " + t + " WHERE " + key + " IN (SELECT " + key + " FROM veskor22_rows)", why) < 0 ||
          Changed(db, "INSERT INTO " + t + " SELECT * FROM veskor22_rows", why) < 0)
        return serverFailure("cannot write table " + table);
    }
  } else {
    // Compared value by value: rows no record makes go, rows equal to their
    // record's stay, the others are put in place.
    const std::int64_t deleted =
        Changed(db, "DELETE FROM " + t + " WHERE NOT EXISTS (SELECT 1 FROM veskor22_rows r WHERE r." + key + " = " +
                        t + "." + key + ")",
                why);
    // IS NOT DISTINCT FROM takes two NULLs as equal, where = would give NULL and leave such a row
    // in the temporary table as if it had changed.
    const std::int64_t unchanged =
        deleted < 0 ? -1
                    : Changed(db, "DELETE FROM veskor22_rows r USING " + t + " WHERE r." + key + " = " + t + "." + key +
                                      " AND ROW(r.*) IS NOT DISTINCT FROM ROW(" + t + ".*)",
                              why);
    const std::int64_t changed =
        unchanged < 0 ? -1
                      : Changed(db, "DELETE FROM " + t + " USING veskor22_rows r WHERE r." + key + " = " + t + "." + key,
                                why);
    // A -1 is handed down the chain, so no statement runs after a failed one and why keeps the
    // first reason.
    const std::int64_t written = changed < 0 ? -1 : Changed(db, "INSERT INTO " + t + " SELECT * FROM veskor22_rows", why);
    if (written < 0) return serverFailure("cannot write table " + table);
    // With 10 rows copied, 6 equal to the table's and 3 differing under a key it has, 6 leave the
    // temporary table, 3 leave the target and 4 are written, so 4 - 3 = 1 was inserted.
    counts = {written - changed, changed, deleted, unchanged};
  }
  if (!(why = writeKept(table, now)).empty()) return Failure{3, why};
  if (!(why = copy.Commit()).empty()) return Failure{3, why};
  summary = SyncSummary(table, counts);
  return std::nullopt;
}

}  // namespace vsk
