// The loadable SQLite extension: a virtual table module "clarion" over data
// files, read where they lie.
//
//   CREATE VIRTUAL TABLE customer USING clarion('/data/CUSTOMER.DAT', codepage='CP850', dates='iso');
//
// Every scan reads the file as it is then: the head again (a changed layout
// fails the query), the records in large blocks, or through a key file when
// the planner takes a key's constraints or order. No lock is taken; the table
// is read only. The extension takes SQLite's API from the program that loads
// it and links no SQLite of its own. The module's methods are here; the
// planner is plan.cpp, the scans scan.cpp.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "format/header.h"
#include "format/paths.h"
#include "sqlite/layout.h"
#include "sqlite/vtable.h"

namespace vsk::sql {

namespace {

constexpr const char* kReadOnly = "the Clarion table is read only";

// The table that keeps a clarion table's layout signature beside it in its
// database, so that a connection made later (the database opened again)
// still knows the layout the table was made with.
std::string LayoutTable(const std::string& schema, const std::string& name) {
  return QuoteIdentifier(schema) + "." + QuoteIdentifier(name + "_layout");
}

// Runs sql with the signature bound as its one parameter (when given); a
// SELECT's first value goes to row. SQLITE_OK or the error.
int RunWithSignature(sqlite3* db, const std::string& sql, const std::string* signature, std::string* row = nullptr) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  if (signature) sqlite3_bind_blob64(st, 1, signature->data(), signature->size(), SQLITE_TRANSIENT);
  rc = sqlite3_step(st);
  if (rc == SQLITE_ROW && row != nullptr) {
    const void* blob = sqlite3_column_blob(st, 0);
    row->assign(blob ? static_cast<const char*>(blob) : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
  }
  sqlite3_finalize(st);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Construct(sqlite3* db, int argc, const char* const* argv, sqlite3_vtab** out, char** err, bool create) {
  auto table = std::make_unique<Table>();
  table->db = db;
  table->schema = argc > 1 ? argv[1] : "main";
  table->name = argc > 2 ? argv[2] : "";
  std::vector<std::string> args;
  for (int i = 3; i < argc; ++i) args.emplace_back(argv[i]);
  const std::string prefix = "clarion table " + table->name + ": ";
  if (std::string why = ParseTableArguments(args, table->o); !why.empty()) {
    *err = sqlite3_mprintf("%s", (prefix + why).c_str());
    return SQLITE_ERROR;
  }
  DataScan s;
  if (std::string why = OpenData(table->o, s); !why.empty()) {
    *err = sqlite3_mprintf("%s", (prefix + why).c_str());
    return SQLITE_ERROR;
  }
  table->layout = MakeLayout(s.head, table->o);
  table->signature = LayoutSignature(s.head);
  table->records = s.head.cfh.NUMRECS;
  table->utf8 = &Utf8TableOf(table->o.codePage);
  if (table->layout.hasMemo && LocateFile(MemoFilePath(table->o.path)).empty()) {
    *err = sqlite3_mprintf("%s", (prefix + table->o.path + ": missing memo file " +
                                  ShortName(MemoFilePath(table->o.path)) + " (memo='no' makes the table without the memo column)")
                                     .c_str());
    return SQLITE_ERROR;
  }
  for (std::size_t k = 0; k < s.head.keys.size(); ++k) table->keys.push_back(KeyUseOf(*table, s.head, *s.data, k));
  const std::string declare = DeclareTable(table->layout);
  if (const int rc = sqlite3_declare_vtab(db, declare.c_str()); rc != SQLITE_OK) {
    *err = sqlite3_mprintf("%s%s", prefix.c_str(), sqlite3_errmsg(db));
    return rc;
  }
  const std::string kept = LayoutTable(table->schema, table->name);
  if (create) {
    if (RunWithSignature(db, "CREATE TABLE " + kept + "(signature BLOB)", nullptr) != SQLITE_OK ||
        RunWithSignature(db, "INSERT INTO " + kept + " VALUES (?)", &table->signature) != SQLITE_OK) {
      *err = sqlite3_mprintf("%s%s", prefix.c_str(), sqlite3_errmsg(db));
      return SQLITE_ERROR;
    }
  } else {
    // A table made before the layout was kept has nothing to compare.
    std::string signature;
    if (RunWithSignature(db, "SELECT signature FROM " + kept, nullptr, &signature) == SQLITE_OK && !signature.empty())
      table->stale = signature != table->signature;
  }
  *out = &table.release()->base;
  return SQLITE_OK;
}

int Create(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
  return Construct(db, argc, argv, out, err, true);
}

int Connect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
  return Construct(db, argc, argv, out, err, false);
}

int Destroy(sqlite3_vtab* vtab) {
  Table* t = reinterpret_cast<Table*>(vtab);
  RunWithSignature(t->db, "DROP TABLE IF EXISTS " + LayoutTable(t->schema, t->name), nullptr);
  delete t;
  return SQLITE_OK;
}

int ShadowName(const char* suffix) { return sqlite3_stricmp(suffix, "layout") == 0; }

int Disconnect(sqlite3_vtab* vtab) {
  delete reinterpret_cast<Table*>(vtab);
  return SQLITE_OK;
}

int BestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) { return ChoosePlan(*reinterpret_cast<Table*>(vtab), info); }

int Open(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
  auto* c = new (std::nothrow) Cursor;
  if (c == nullptr) return SQLITE_NOMEM;
  c->t = reinterpret_cast<Table*>(vtab);
  *out = &c->base;
  return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cur) {
  delete reinterpret_cast<Cursor*>(cur);
  return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv) {
  Cursor& c = *reinterpret_cast<Cursor*>(cur);
  if (std::string why = StartScan(c, idxNum, argc, argv); !why.empty()) {
    SetError(&c.t->base, why);
    c.eof = true;
    return SQLITE_ERROR;
  }
  return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* cur) {
  Cursor& c = *reinterpret_cast<Cursor*>(cur);
  if (std::string why = Advance(c); !why.empty()) {
    SetError(&c.t->base, why);
    c.eof = true;
    return SQLITE_ERROR;
  }
  return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* cur) { return reinterpret_cast<Cursor*>(cur)->eof ? 1 : 0; }

void Result(sqlite3_context* ctx, const SqlValue& v) {
  switch (v.kind) {
    case SqlValue::Int: sqlite3_result_int64(ctx, v.i); break;
    case SqlValue::Real: sqlite3_result_double(ctx, v.d); break;
    case SqlValue::Text:
      sqlite3_result_text64(ctx, v.t.data(), v.t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    case SqlValue::Blob: sqlite3_result_blob64(ctx, v.t.data(), v.t.size(), SQLITE_TRANSIENT); break;
    default: sqlite3_result_null(ctx);
  }
}

int ColumnValue(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
  Cursor& c = *reinterpret_cast<Cursor*>(cur);
  const Table& t = *c.t;
  if (i < 0 || static_cast<std::size_t>(i) >= t.layout.columns.size()) return SQLITE_ERROR;
  const Column& col = t.layout.columns[static_cast<std::size_t>(i)];
  switch (col.kind) {
    case Column::Record: sqlite3_result_int64(ctx, c.n); break;
    case Column::Deleted: sqlite3_result_int(ctx, Deleted(c.rec) ? 1 : 0); break;
    case Column::Raw: sqlite3_result_blob64(ctx, c.rec, c.scan.recLen, SQLITE_TRANSIENT); break;
    case Column::Memo: {
      std::string text;
      if (std::string why = MemoText(c, text); !why.empty()) {
        sqlite3_result_error(ctx, why.c_str(), -1);
        return SQLITE_ERROR;
      }
      sqlite3_result_text64(ctx, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    default: Result(ctx, FieldValue(col, c.rec, *t.utf8));
  }
  return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid) {
  *rowid = reinterpret_cast<Cursor*>(cur)->n;
  return SQLITE_OK;
}

int Update(sqlite3_vtab* vtab, int, sqlite3_value**, sqlite3_int64*) {
  SetError(vtab, kReadOnly);
  return SQLITE_READONLY;
}

int Rename(sqlite3_vtab* vtab, const char* name) {
  Table* t = reinterpret_cast<Table*>(vtab);
  const int rc = RunWithSignature(t->db, "ALTER TABLE " + LayoutTable(t->schema, t->name) + " RENAME TO " +
                                             QuoteIdentifier(std::string(name) + "_layout"),
                                  nullptr);
  if (rc != SQLITE_OK) return rc;
  t->name = name;
  return SQLITE_OK;
}

sqlite3_module Module() {
  sqlite3_module m{};
  m.iVersion = 3;
  m.xCreate = Create;
  m.xConnect = Connect;
  m.xBestIndex = BestIndex;
  m.xDisconnect = Disconnect;
  m.xDestroy = Destroy;
  m.xOpen = Open;
  m.xClose = Close;
  m.xFilter = Filter;
  m.xNext = Next;
  m.xEof = Eof;
  m.xColumn = ColumnValue;
  m.xRowid = Rowid;
  m.xUpdate = Update;
  m.xRename = Rename;
  m.xShadowName = ShadowName;
  return m;
}

}  // namespace

}  // namespace vsk::sql

// The entry point SQLite looks for in libveskor22sqlite.so (its name's letters).
extern "C" __attribute__((visibility("default"))) int sqlite3_veskorsqlite_init(sqlite3* db, char**,
                                                                                const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  static const sqlite3_module module = vsk::sql::Module();
  return sqlite3_create_module_v2(db, "clarion", &module, nullptr, nullptr);
}
