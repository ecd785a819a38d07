// vskdump --postgres and --sql against a PostgreSQL server the test starts
// itself (a temporary cluster on a Unix socket of its own), read back through
// libpq: every value with its type, the indexes, tables there already, names
// the server would cut, runs killed or cut off part way, and the script
// loaded by psql.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/array_fixture.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/dump_run.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/pgserver.h"
#include "tests/support/tempdir.h"
#include "tests/vskdump/export_folder.h"

namespace vsk {
namespace {

using namespace fixture;
using testing::Dump;
using testing::Result;
namespace fs = std::filesystem;

// The test's own server: skipped with one line when the server's binaries are missing.
#define VSK_NEED_SERVER(server) \
  if (!(server).running()) GTEST_SKIP() << (server).skipReason()

// Rows of a query, each as its values joined by "|", NULL as "-".
std::vector<std::string> Rows(const std::string& db, const std::string& sql) {
  std::vector<std::string> out;
  for (const PgRow& row : PgQuery(db, sql)) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + (row[i] ? *row[i] : std::string("-"));
    out.push_back(line);
  }
  return out;
}

// A table's columns as "name type", in their order.
std::vector<std::string> Columns(const std::string& db, const std::string& table, const std::string& schema = "public") {
  return Rows(db, "SELECT a.attname || ' ' || format_type(a.atttypid, a.atttypmod) || CASE WHEN a.attnotnull THEN "
                  "' not null' ELSE '' END FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN "
                  "pg_namespace n ON n.oid = c.relnamespace WHERE c.relname = '" + table + "' AND n.nspname = '" +
                      schema + "' AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum");
}

// A table's indexes as the server would make them again.
std::vector<std::string> Indexes(const std::string& db, const std::string& table, const std::string& schema = "public") {
  return Rows(db, "SELECT indexdef FROM pg_indexes WHERE tablename = '" + table + "' AND schemaname = '" + schema +
                      "' ORDER BY indexname");
}

std::vector<std::string> Tables(const std::string& db) {
  return Rows(db, "SELECT schemaname || '.' || tablename FROM pg_tables WHERE schemaname NOT IN ('pg_catalog', "
                  "'information_schema') ORDER BY 1");
}

// Options that do not go together are usage errors; a server that cannot be
// reached is named without the password its connection string holds.
TEST(VskdumpPostgresTest, UsageErrorsAndAServerOutOfReach) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Long("O:NO")};
  spec.rows = {Row{1}};
  WriteDataFile(dir.File("O.DAT"), spec);
  const std::string file = dir.File("O.DAT");
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--sql", dir.File("o.sql"), "--append", file}, "--append goes with --postgres, not --sql"},
      {{"--schema", "s", file}, "--schema goes with --postgres or --sql"},
      {{"--postgres", "", "--sqlite", dir.File("o.db"), file}, "only one of --csv, --jsonl, --sqlite, --postgres"},
      {{"--sql", "", file}, "--sql needs the script's path"},
      {{"--postgres"}, "--postgres needs a connection string"},
      {{"--postgres", "", "--append", "--replace", file}, "only one of --append and --replace"},
  };
  for (const auto& c : cases) {
    const Result r = Dump(c.args);
    EXPECT_EQ(r.code, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  const Result away = Dump({"--postgres", "host=" + dir.File("no-server") + " dbname=x password=hunter2", file});
  EXPECT_EQ(away.code, 1);
  EXPECT_EQ(away.err.rfind("vskdump: cannot connect to the PostgreSQL server: ", 0), 0u) << away.err;
  EXPECT_EQ(away.err.find("hunter2"), std::string::npos) << away.err;
  EXPECT_FALSE(fs::exists(dir.File("o.sql")));
}

TEST(VskdumpPostgresTest, TheTestServerListensOnItsOwnSocketOnly) {
  PgServer server;
  VSK_NEED_SERVER(server);
  EXPECT_EQ(PgValue(server.ConnInfo(), "SHOW listen_addresses"), "");
  EXPECT_EQ(PgValue(server.ConnInfo(), "SHOW unix_socket_directories"), server.socketDir());
  const std::string db = server.NewDatabase("a");
  EXPECT_EQ(PgValue(db, "SELECT current_database()"), "a");
  EXPECT_GT(server.ServerPid(), 0);
}

TEST(VskdumpPostgresTest, FolderBecomesTablesWithExactTypesAndIndexes) {
  PgServer server;
  VSK_NEED_SERVER(server);
  const std::string db = server.NewDatabase("folder");
  Folder f;
  const Result r = Dump({"--postgres", db, f.dir.path()});
  EXPECT_EQ(r.code, 1) << "the damaged file fails";
  EXPECT_NE(r.err.find("vskdump: " + f.dir.File("BROKEN.DAT") + ": damaged file: record 3 lies past the end of the file\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("index CUST_BY_AMOUNTS is not unique, as the rows hold duplicates (records 3, 4)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("password"), std::string::npos);

  EXPECT_EQ(Tables(db), (std::vector<std::string>{"public.BROKEN", "public.CUST", "public.OWNED", "public.orders"}))
      << "the folder's files without its subfolder, and only data files";
  EXPECT_EQ(Columns(db, "CUST"),
            (std::vector<std::string>{"Record integer not null", "ID integer", "NAME text", "BAL numeric(9,2)",
                                      "LIM numeric(7,2)", "RATE double precision", "B smallint", "S smallint",
                                      "RECORD_2 text", "WHOLE numeric(7,0)", "WIDE numeric(19,4)",
                                      "EDGE numeric(15,5)", "NOTES text"}))
      << "names as in SQLite; each type exact, DECIMAL with its own digits";
  EXPECT_EQ(Rows(db, "SELECT * FROM \"CUST\" ORDER BY \"Record\""),
            (std::vector<std::string>{
                "1|1|SMITH|-12.50|3.00|0.1|255|-2|r1|1234567|12345678901.2345|12345.67890|" + std::string(250, 'a') +
                    "\xCE\x98",
                "3|3|\xC3\xBC" "BER|7.00|1.00|-2.5|1|32767||-7|-0.0001|-1.00001|",
                "4|4|SMITH|7.00|1.00|2|2|-32768||0|0.0000|0.00000|",
            }))
      << "a text's trailing blanks cut, through CP437; an empty memo is empty text";
  EXPECT_EQ(Indexes(db, "CUST"),
            (std::vector<std::string>{
                "CREATE INDEX \"CUST_BY_AMOUNTS\" ON public.\"CUST\" USING btree (\"BAL\", \"LIM\")",
                "CREATE UNIQUE INDEX \"CUST_BY_ID\" ON public.\"CUST\" USING btree (\"ID\")",
                "CREATE INDEX \"CUST_BY_NAME\" ON public.\"CUST\" USING btree (\"NAME\")",
                "CREATE UNIQUE INDEX \"CUST_pkey\" ON public.\"CUST\" USING btree (\"Record\")",
            }))
      << "a unique key the rows break gets a plain index; a group key its members";
  EXPECT_EQ(Rows(db, "SELECT * FROM orders ORDER BY 1"), (std::vector<std::string>{"1|10|1", "2|11|3"}));
  EXPECT_EQ(Rows(db, "SELECT * FROM \"OWNED\" ORDER BY 1"), Rows(db, "SELECT * FROM orders ORDER BY 1"));
  EXPECT_EQ(Rows(db, "SELECT * FROM \"BROKEN\" ORDER BY 1"), (std::vector<std::string>{"1|10|1", "2|11|3"}))
      << "what was read of a damaged file is kept, and the damage named";

  // With --all: the Deleted column, and no unique index but the key.
  const std::string all = server.NewDatabase("all");
  ASSERT_EQ(Dump({"--postgres", all, "--all", f.dir.File("CUST.DAT")}).code, 0);
  EXPECT_EQ(Rows(all, "SELECT \"Record\", \"Deleted\", \"ID\" FROM \"CUST\" ORDER BY 1"),
            (std::vector<std::string>{"1|f|1", "2|t|2", "3|f|3", "4|f|4"}));
  EXPECT_EQ(PgValue(all, "SELECT count(*) FROM pg_indexes WHERE tablename = 'CUST' AND indexdef LIKE 'CREATE UNIQUE%'"),
            "1");
}

// REAL's infinities and NaN, dates and times as date and time (0 and values
// out of range as NULL, the latter named), a NUL byte inside a text dropped
// and named, a key that ignores case on lower(), and array elements.
TEST(VskdumpPostgresTest, SpecialValuesDatesCaseAndArrays) {
  PgServer server;
  VSK_NEED_SERVER(server);
  const std::string db = server.NewDatabase("special");
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Long("X:ID"), Real("X:R"), Long("X:WHEN"), Long("X:AT"), String("X:NAME", 8)};
  spec.keys = {{"X:BY_NAME", {5}}};
  const double inf = std::numeric_limits<double>::infinity();
  spec.rows = {Row{1, inf, 74105, 5862731, std::string("ab\0cd", 5)}, Row{2, -inf, 0, 0, "Smith"},
               Row{3, std::numeric_limits<double>::quiet_NaN(), 3000000, 9000000, "smith"}};
  WriteDataFile(dir.File("X.DAT"), spec);
  KeyFileSpec key;
  key.keyLength = 8;
  key.entries = KeyEntriesFor(spec, 1);
  for (KeyFileEntry& e : key.entries)  // a key that ignores case holds its text upper-cased
    for (char& c : e.key)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  WriteKeyFile(dir.File("X.K01"), key);
  WriteDataFile(dir.File("ARR.DAT"), ArrayFile());

  const Result r = Dump({"--postgres", db, "--dates", "iso", "--date-field", "WHEN", "--time-field", "AT",
                         dir.File("X.DAT")});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(Dump({"--postgres", db, dir.File("ARR.DAT")}).code, 0);
  EXPECT_EQ(Columns(db, "X"), (std::vector<std::string>{"Record integer not null", "ID integer",
                                                        "R double precision", "WHEN date",
                                                        "AT time without time zone", "NAME text"}));
  EXPECT_EQ(Rows(db, "SELECT * FROM \"X\" ORDER BY 1"),
            (std::vector<std::string>{"1|1|Infinity|2003-11-19|16:17:07.3|abcd", "2|2|-Infinity|-|-|Smith",
                                      "3|3|NaN|-|-|smith"}));
  const std::string x = dir.File("X.DAT");
  EXPECT_NE(r.err.find("vskdump: " + x + ": record 1 field NAME: a NUL byte dropped, as a text cannot hold one\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("vskdump: " + x + ": record 3 field WHEN: 3000000 is no valid date; it was written as NULL\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("vskdump: " + x + ": record 3 field AT: 9000000 is no valid time; it was written as NULL\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Indexes(db, "X")[0], "CREATE INDEX \"X_BY_NAME\" ON public.\"X\" USING btree (lower(\"NAME\"))")
      << "unique, but Smith and smith are the same to a key that ignores case";
  EXPECT_NE(r.err.find("index X_BY_NAME is not unique, as the rows hold duplicates (records 2, 3)"), std::string::npos);
  EXPECT_EQ(Columns(db, "ARR"),
            (std::vector<std::string>{"Record integer not null", "ID integer", "Q[1] smallint", "Q[2] smallint",
                                      "Q[3] smallint", "CODE[1,1] text", "CODE[1,2] text", "CODE[1,3] text",
                                      "CODE[2,1] text", "CODE[2,2] text", "CODE[2,3] text", "AMT[1] numeric(7,2)",
                                      "AMT[2] numeric(7,2)", "R[1] double precision", "R[2] double precision",
                                      "B[1,1] smallint", "B[1,2] smallint", "B[2,1] smallint", "B[2,2] smallint",
                                      "TAIL text"}));
  const Result csv = Dump({"--fields", "Q[2],AMT[1]", dir.File("ARR.DAT")});
  ASSERT_EQ(csv.code, 0);
  const std::vector<std::string> lines = testing::Lines(csv.out, "\r\n");
  std::vector<std::string> fromCsv;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string l = lines[i];
    for (char& c : l)
      if (c == ',') c = '|';
    fromCsv.push_back(l);
  }
  EXPECT_EQ(Rows(db, "SELECT \"Q[2]\", \"AMT[1]\" FROM \"ARR\" ORDER BY \"Record\""), fromCsv)
      << "the same elements as CSV reads them";
}

TEST(VskdumpPostgresTest, TablesThereAlreadyAndLongNames) {
  PgServer server;
  VSK_NEED_SERVER(server);
  const std::string db = server.NewDatabase("existing");
  Folder f;
  const std::string orders = f.dir.File("orders.dat");
  ASSERT_EQ(Dump({"--postgres", db, orders}).code, 0);
  PgQuery(db, "INSERT INTO orders VALUES (99, 1, 1)");

  const Result refused = Dump({"--postgres", db, orders});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "vskdump: " + orders +
                             ": a table orders is in schema public already (--replace replaces it, --append adds one "
                             "beside it)\n");
  EXPECT_EQ(PgValue(db, "SELECT count(*) FROM orders"), "3") << "left as it was";

  const Result appended = Dump({"--postgres", db, "--append", orders});
  ASSERT_EQ(appended.code, 0) << appended.err;
  EXPECT_EQ(appended.err, "vskdump: " + orders + ": a table orders is there already: the table is named orders_2\n");
  EXPECT_EQ(Indexes(db, "orders_2")[0], "CREATE UNIQUE INDEX \"orders_2_KEY1\" ON public.orders_2 USING btree (\"NO\")");

  ASSERT_EQ(Dump({"--postgres", db, "--replace", orders}).code, 0);
  EXPECT_EQ(PgValue(db, "SELECT count(*) FROM orders"), "2") << "dropped and made again";

  // A table another object depends on is not dropped: the message names the object.
  PgQuery(db, "CREATE VIEW big_orders AS SELECT * FROM orders WHERE \"NO\" > 10");
  const Result held = Dump({"--postgres", db, "--replace", orders});
  EXPECT_EQ(held.code, 1);
  EXPECT_NE(held.err.find("cannot replace table orders: cannot drop table orders because other objects depend on it "
                          "(view big_orders depends on table orders)"),
            std::string::npos)
      << held.err;
  EXPECT_EQ(PgValue(db, "SELECT count(*) FROM big_orders"), "1");

  // A name longer than the server's 63 bytes is cut, and made unique: the
  // index named after the table would have the table's name.
  TempDir dir;
  const std::string stem(70, 'L');
  DataFileSpec spec;
  spec.fields = {Long("P:ID")};
  spec.keys = {{"P:BY_ID", {1}}};
  spec.rows = {Row{1}};
  WriteDataFile(dir.File(stem + ".DAT"), spec);
  const Result cut = Dump({"--postgres", db, "--schema", "long names", dir.File(stem + ".DAT")});
  ASSERT_EQ(cut.code, 0) << cut.err;
  const std::string table(63, 'L');
  EXPECT_EQ(Tables(db).front(), "long names." + table) << "the schema made";
  EXPECT_EQ(Indexes(db, table, "long names"),
            (std::vector<std::string>{"CREATE UNIQUE INDEX \"" + std::string(61, 'L') + "_2\" ON \"long names\".\"" + table +
                                          "\" USING btree (\"ID\")",
                                      "CREATE UNIQUE INDEX \"" + std::string(58, 'L') + "_pkey\" ON \"long names\".\"" +
                                          table + "\" USING btree (\"Record\")"}));
  EXPECT_NE(cut.err.find("is longer than 63 bytes: the table is named " + table), std::string::npos) << cut.err;
}

// A row the server refuses: its message is shown with the file and the
// record, and the table is rolled back. (An event trigger gives every new
// table a check that the record with ID 11 breaks.)
TEST(VskdumpPostgresTest, TheServersRefusalOfARowNamesItsRecord) {
  PgServer server;
  VSK_NEED_SERVER(server);
  const std::string db = server.NewDatabase("refused");
  PgQuery(db,
          "CREATE FUNCTION no_eleven() RETURNS event_trigger LANGUAGE plpgsql AS $$ DECLARE t record; BEGIN "
          "FOR t IN SELECT * FROM pg_event_trigger_ddl_commands() WHERE command_tag = 'CREATE TABLE' LOOP "
          "EXECUTE 'ALTER TABLE ' || t.object_identity || ' ADD CONSTRAINT no_eleven CHECK (\"NO\" <> 11)'; "
          "END LOOP; END $$; "
          "CREATE EVENT TRIGGER no_eleven ON ddl_command_end WHEN TAG IN ('CREATE TABLE') EXECUTE FUNCTION no_eleven()");
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Long("ORD:NO"), Long("ORD:CUST")};
  spec.rows = {Row{10, 1}, Row{9, 1}.Deleted(), Row{11, 3}, Row{12, 4}};
  WriteDataFile(dir.File("ORD.DAT"), spec);
  const Result r = Dump({"--postgres", db, dir.File("ORD.DAT")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("vskdump: " + dir.File("ORD.DAT") + ": database refused on the local server: new row for "
                       "relation \"ORD\" violates check constraint \"no_eleven\""),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(record 3); its table was rolled back"), std::string::npos)
      << "the second row is record 3, after a deleted one: " << r.err;
  EXPECT_EQ(Tables(db), std::vector<std::string>{});
}

// A large file for the runs stopped part way.
std::string BigFile(const TempDir& dir, int records) {
  DataFileSpec spec;
  spec.fields = {Long("BIG:ID"), String("BIG:NAME", 40)};
  spec.keys = {{"BIG:BY_ID", {1}}};
  DataFileStream big(dir.File("BIG.DAT"), spec);
  for (int i = 0; i < records; ++i) big.Append(Row{i, "name " + std::to_string(i)});
  EXPECT_TRUE(big.Finish());
  return dir.File("BIG.DAT");
}

// Runs vskdump in a child process, its messages into errPath.
pid_t StartDump(const std::vector<std::string>& args, const std::string& errPath) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::FILE* null = std::fopen("/dev/null", "w");
    std::FILE* err = std::fopen(errPath.c_str(), "w");
    ::_exit(VskDump(args, null, err));
  }
  return pid;
}

// The server process of a connection copying into a table (0 when none came within 20 s).
std::string CopyingBackend(const std::string& db, pid_t child) {
  for (int i = 0; i < 4000; ++i) {
    const std::string pid =
        PgValue(db, "SELECT pid FROM pg_stat_activity WHERE query LIKE 'COPY %' AND state = 'active' LIMIT 1");
    if (!pid.empty()) return pid;
    if (::waitpid(child, nullptr, WNOHANG) == child) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "";
}

// Stopped in the middle of its copy — vskdump killed, or its connection ended
// by the server — the run leaves no table.
TEST(VskdumpPostgresTest, AKilledRunOrALostConnectionLeavesNoTable) {
  PgServer server;
  VSK_NEED_SERVER(server);
  const std::string db = server.NewDatabase("killed");
  TempDir dir;
  const std::string big = BigFile(dir, 600000);
  for (const bool killVskdump : {true, false}) {
    SCOPED_TRACE(killVskdump ? "SIGKILL of vskdump" : "pg_terminate_backend");
    const std::string errPath = dir.File("err.txt");
    const pid_t child = StartDump({"--postgres", db, "--jobs", "1", big}, errPath);
    ASSERT_GT(child, 0);
    const std::string backend = CopyingBackend(db, child);
    if (backend.empty()) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      GTEST_SKIP() << "the copy ended before it could be stopped";
    }
    if (killVskdump)
      ::kill(child, SIGKILL);
    else
      PgQuery(db, "SELECT pg_terminate_backend(" + backend + ")");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::ifstream in(errPath);
    std::stringstream err;
    err << in.rdbuf();
    if (killVskdump) {
      EXPECT_TRUE(WIFSIGNALED(status));
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_NE(err.str().find("vskdump: " + big + ": database killed on the local server: "), std::string::npos)
          << err.str();
      EXPECT_NE(err.str().find("terminating connection due to administrator command"), std::string::npos)
          << err.str();
      EXPECT_NE(err.str().find("its table was rolled back"), std::string::npos) << err.str();
    }
    // The server ends the backend of a lost connection; its transaction goes with it.
    for (int i = 0; i < 1000 && PgValue(db, "SELECT count(*) FROM pg_stat_activity WHERE pid = " + backend) != "0"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Tables(db), std::vector<std::string>{});
  }
}

// The script loaded by psql gives the tables --postgres makes; rows made on
// several threads are the same rows.
TEST(VskdumpPostgresTest, ScriptLoadedByPsqlGivesTheSameTables) {
  PgServer server;
  VSK_NEED_SERVER(server);
  const std::string live = server.NewDatabase("live");
  const std::string loaded = server.NewDatabase("loaded");
  Folder f;
  TempDir dir;
  const std::string big = BigFile(dir, 30000);
  const std::vector<std::string> inputs = {f.dir.File("CUST.DAT"), f.dir.File("orders.dat"), big};
  std::vector<std::string> args = {"--postgres", live, "--schema", "s", "--jobs", "4"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  ASSERT_EQ(Dump(args).code, 0);
  const std::string script = dir.File("out.sql");
  args = {"--sql", script, "--schema", "s", "--jobs", "1"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const Result written = Dump(args);
  ASSERT_EQ(written.code, 0) << written.err;
  ASSERT_TRUE(fs::exists(script));

  const std::string psql = server.Binary("psql") + " -X -q -f " + script + " \"" + loaded + "\" 2>&1";
  std::FILE* p = ::popen(psql.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string said;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) said += buf;
  EXPECT_EQ(::pclose(p), 0) << said;
  EXPECT_NE(said.find("index CUST_BY_AMOUNTS is not unique, as the rows hold duplicates"), std::string::npos) << said;

  EXPECT_EQ(Tables(loaded), Tables(live));
  EXPECT_EQ(Tables(live), (std::vector<std::string>{"s.BIG", "s.CUST", "s.orders"}));
  for (const std::string t : {"BIG", "CUST", "orders"}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(Columns(loaded, t, "s"), Columns(live, t, "s"));
    EXPECT_EQ(Indexes(loaded, t, "s"), Indexes(live, t, "s"));
    const std::string all = "SELECT * FROM s.\"" + t + "\" ORDER BY 1";
    EXPECT_EQ(Rows(loaded, all), Rows(live, all));
  }
  EXPECT_EQ(PgValue(live, "SELECT count(*) FROM s.\"BIG\""), "30000");
  EXPECT_EQ(PgValue(live, "SELECT \"NAME\" FROM s.\"BIG\" WHERE \"Record\" = 29000"), "name 28999");

  // A script that fails to load leaves the database as it was: one transaction.
  const std::string again = server.Binary("psql") + " -X -q -f " + script + " \"" + loaded + "\" >/dev/null 2>&1";
  EXPECT_NE(std::system(again.c_str()), 0) << "its tables are there already";
  EXPECT_EQ(Tables(loaded), Tables(live));
}

}  // namespace
}  // namespace vsk
