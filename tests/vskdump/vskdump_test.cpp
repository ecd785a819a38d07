// vskdump on the real samples and on fixtures: exact values, the output forms,
// key order, and its errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/numbers.h"
#include "tests/support/array_fixture.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/project_version.h"
#include "tests/support/samples.h"
#include "tests/support/tempdir.h"
#include "tests/support/dump_run.h"

namespace vsk {
namespace {

using namespace fixture;

using testing::Drain;
using testing::Dump;
using testing::Lines;
using testing::Result;

TEST(VskdumpSampleTest, Test3) {
  VSK_REQUIRE_SAMPLES();
  const Result r = Dump({SamplePath("TEST3.DAT")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Lines(r.out, "\r\n"), (std::vector<std::string>{
                                      "Record,TST:B,TST:SH,TST:L,TST:R,TST:D,TST:ST",
                                      "1,1,1,1,1,1.00,5555555555",
                                      "2,222,22222,222222222,222222222.22,222222222.22,6666666666",
                                      "3,255,-22222,-333333333,-333333333.33,-333333333.33,7777777777",
                                      "4,0,0,0,0.99,0.99,0000000000",
                                      "5,0,0,0,1,1.00,",
                                      "6,0,0,0,0.01,-0.01,",
                                      "7,0,0,0,-0.1,-0.10,",
                                  }));
}

TEST(VskdumpSampleTest, Adv3WithItsMemos) {
  VSK_REQUIRE_SAMPLES();
  const Result r = Dump({SamplePath("adv3.dat")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out, "\r\n"), (std::vector<std::string>{
                                      "Record,TES:ID,TES:T,TES:R,TES:D1,TES:D2,TES:B,TES:S,M",
                                      "1,1,One,1.01,1.01,-101.01,1,101,",
                                      "2,2,Two,-2.02,2.02,202.02,2,202,Second record",
                                      "3,3,Three,3.03,-3.03,303.03,3,303,Third record",
                                      "4,4,Four,4.04,-4.04,-404.04,4,404,",
                                  }));
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (std::size_t e; (e = text.find(sep, at)) != std::string::npos; at = e + 1) parts.push_back(text.substr(at, e - at));
  parts.push_back(text.substr(at));
  return parts;
}

// The text of a JSON line's array value under key, brackets included.
std::string JsonArray(const std::string& line, const std::string& key) {
  const std::size_t at = line.find("\"" + key + "\":[");
  if (at == std::string::npos) return "<no " + key + ">";
  const std::size_t start = at + key.size() + 3;
  int depth = 0;
  for (std::size_t i = start; i < line.size(); ++i) {
    depth += line[i] == '[' ? 1 : line[i] == ']' ? -1 : 0;
    if (depth == 0) return line.substr(start, i + 1 - start);
  }
  return "<open " + key + ">";
}

// ANSW1.DAT keeps two arrays of 566 elements per record, of which the records
// fill 398 or 566: every element reaches the export.
TEST(VskdumpSampleTest, Answ1EveryElementOfBothArrays) {
  VSK_REQUIRE_SAMPLES();
  const Result r = Dump({SamplePath("ANSW1.DAT")});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out, "\r\n");
  ASSERT_EQ(lines.size(), 13u);
  const std::vector<std::string> header = Split(lines[0], ',');
  ASSERT_EQ(header.size(), 4u + 566 + 566);
  EXPECT_EQ(lines[0].rfind("Record,AN1:NUM_REG,AN1:NUM_TEST,AN1:QUEST,AN1:NUM_Q[1],AN1:NUM_Q[2],AN1:NUM_Q[3],", 0), 0u);
  EXPECT_EQ(header[4 + 565], "AN1:NUM_Q[566]");
  EXPECT_EQ(header[4 + 566], "AN1:ANSWER[1]");
  EXPECT_EQ(header.back(), "AN1:ANSWER[566]");

  const std::vector<std::string> first = Split(lines[1], ',');
  ASSERT_EQ(first.size(), header.size());
  EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 6),
            (std::vector<std::string>{"1", "        1", "1", "398", "1", "2"}));
  EXPECT_EQ(first[4 + 397], "564");  // the last of the 398 it fills
  EXPECT_EQ(first[4 + 398], "0");
  const std::vector<std::string> last = Split(lines[12], ',');
  ASSERT_EQ(last.size(), header.size());
  EXPECT_EQ(last[3], "566");
  EXPECT_EQ(last[4 + 398], "399");
  EXPECT_EQ(last[4 + 565], "566");
  EXPECT_EQ(last[4 + 566], "1");
  EXPECT_EQ(last.back(), "3");

  const Result j = Dump({"--jsonl", SamplePath("ANSW1.DAT")});
  ASSERT_EQ(j.code, 0) << j.err;
  const std::vector<std::string> rows = Lines(j.out, "\n");
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[11].rfind(R"({"Record":12,"AN1:NUM_REG":"       12","AN1:NUM_TEST":1,"AN1:QUEST":566,"AN1:NUM_Q":[1,2,)", 0), 0u);
  const std::string numQ = JsonArray(rows[11], "AN1:NUM_Q");
  const std::string answer = JsonArray(rows[11], "AN1:ANSWER");
  EXPECT_EQ(Split(numQ, ',').size(), 566u);
  EXPECT_EQ(numQ.substr(numQ.size() - 9), ",565,566]");
  EXPECT_EQ(Split(answer, ',').size(), 566u);
  EXPECT_EQ(answer.substr(answer.size() - 3), ",3]");
  EXPECT_EQ(rows[11].substr(rows[11].size() - 4), ",3]}");

  const Result s = Dump({"--structure", SamplePath("ANSW1.DAT")});
  ASSERT_EQ(s.code, 0) << s.err;
  EXPECT_NE(s.out.find("\nAN1:NUM_Q           short,dim(566)\nAN1:ANSWER          byte,dim(566)\n"), std::string::npos)
      << s.out;
}

// Every element of arrays of several types and shapes: a CSV column each,
// named with its indexes (quoted where they hold the separator), and one
// JSON array per field, nested by dimension.
TEST(VskdumpArraysTest, EveryElementInCsvAndJsonLines) {
  TempDir dir;
  WriteDataFile(dir.File("ARR.DAT"), ArrayFile());
  const Result csv = Dump({dir.File("ARR.DAT")});
  ASSERT_EQ(csv.code, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "Record,ARR:ID,ARR:Q[1],ARR:Q[2],ARR:Q[3],\"ARR:CODE[1,1]\",\"ARR:CODE[1,2]\",\"ARR:CODE[1,3]\","
            "\"ARR:CODE[2,1]\",\"ARR:CODE[2,2]\",\"ARR:CODE[2,3]\",ARR:AMT[1],ARR:AMT[2],ARR:R[1],ARR:R[2],"
            "\"ARR:B[1,1]\",\"ARR:B[1,2]\",\"ARR:B[2,1]\",\"ARR:B[2,2]\",ARR:TAIL\r\n"
            "1,1,10,-20,30,a11,a12,a13,a21,a22,a23,1.50,-2.25,0.5,-10000000000,1,2,3,255,end\r\n"
            "2,2,0,0,0,,,,,,,0.00,0.00,0,0,0,0,0,0,\r\n");
  const Result tabs = Dump({"--sep", "\\t", dir.File("ARR.DAT")});
  EXPECT_EQ(Lines(tabs.out, "\r\n")[0].rfind("Record\tARR:ID\tARR:Q[1]\tARR:Q[2]\tARR:Q[3]\tARR:CODE[1,1]\t", 0), 0u);

  const Result json = Dump({"--jsonl", dir.File("ARR.DAT")});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.out,
            R"({"Record":1,"ARR:ID":1,"ARR:Q":[10,-20,30],"ARR:CODE":[["a11","a12","a13"],["a21","a22","a23"]],)"
            R"("ARR:AMT":[1.50,-2.25],"ARR:R":[0.5,-10000000000],"ARR:B":[[1,2],[3,255]],"ARR:TAIL":"end"})"
            "\n"
            R"({"Record":2,"ARR:ID":2,"ARR:Q":[0,0,0],"ARR:CODE":[["","",""],["","",""]],)"
            R"("ARR:AMT":[0.00,0.00],"ARR:R":[0,0],"ARR:B":[[0,0],[0,0]],"ARR:TAIL":""})"
            "\n");

  // Three dimensions, and an array that ends the row, deleted records and all.
  DataFileSpec cube;
  cube.fields = {Dim(Byte("T:C"), {2, 2, 2})};
  cube.rows = {Row{Value::List({1, 2, 3, 4, 5, 6, 7, 8})}, Row{Value::List({9})}.Deleted()};
  WriteDataFile(dir.File("CUBE.DAT"), cube);
  const Result c = Dump({"--jsonl", "--all", dir.File("CUBE.DAT")});
  ASSERT_EQ(c.code, 0) << c.err;
  EXPECT_EQ(c.out,
            "{\"Record\":1,\"Deleted\":0,\"T:C\":[[[1,2],[3,4]],[[5,6],[7,8]]]}\n"
            "{\"Record\":2,\"Deleted\":1,\"T:C\":[[[9,0],[0,0]],[[0,0],[0,0]]]}\n");
  const Result s = Dump({"--structure", dir.File("ARR.DAT")});
  EXPECT_NE(s.out.find("\nARR:CODE            string(4),dim(2,3) !@S4\n"), std::string::npos) << s.out;
}

// The owned (TEST2) and owned and encrypted (TEST1) samples hold TEST3's
// records: every mode writes the same, the header's protection line aside
// (and its change time: the three were written a minute apart).
TEST(VskdumpSampleTest, OwnedSamplesExportAsTheirPlainTwin) {
  VSK_REQUIRE_SAMPLES();
  const std::vector<std::vector<std::string>> modes = {{}, {"--jsonl", "--all"}, {"--structure"}, {"--header"}};
  for (const std::vector<std::string>& mode : modes) {
    std::vector<std::string> args = mode;
    args.push_back(SamplePath("TEST3.DAT"));
    const Result plain = Dump(args);
    ASSERT_EQ(plain.code, 0) << plain.err;
    struct Twin { const char* file; const char* protection; const char* time; };
    for (const auto& [file, protection, time] :
         {Twin{"TEST2.DAT", "owned", "4:16PM"}, Twin{"TEST1.DAT", "owned, encrypted", "4:15PM"}}) {
      args.back() = SamplePath(file);
      const Result r = Dump(args);
      EXPECT_EQ(r.code, 0) << file << ": " << r.err;
      std::string want = plain.out;
      if (mode == std::vector<std::string>{"--header"}) {
        want.replace(want.find("TEST3.DAT"), 9, file);
        want.replace(want.find("Protection: none"), 16, std::string("Protection: ") + protection);
        want.replace(want.find("4:17PM"), 6, time);
        want.replace(want.find("Attributes: "), 12, std::string("Attributes: ") + protection + ", ");
      }
      EXPECT_EQ(r.out, want) << file;
    }
  }
}

TEST(VskdumpSampleTest, Jsonl) {
  VSK_REQUIRE_SAMPLES();
  const Result r = Dump({"--jsonl", SamplePath("adv3.dat")});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out, "\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], R"({"Record":1,"TES:ID":1,"TES:T":"One","TES:R":1.01,"TES:D1":1.01,"TES:D2":-101.01,)"
                      R"("TES:B":1,"TES:S":101,"M":""})");
  EXPECT_EQ(lines[1], R"({"Record":2,"TES:ID":2,"TES:T":"Two","TES:R":-2.02,"TES:D1":2.02,"TES:D2":202.02,)"
                      R"("TES:B":2,"TES:S":202,"M":"Second record"})");
  const Result t = Dump({"--jsonl", SamplePath("TEST3.DAT")});
  EXPECT_EQ(Lines(t.out, "\n")[2],
            R"({"Record":3,"TST:B":255,"TST:SH":-22222,"TST:L":-333333333,"TST:R":-333333333.33,)"
            R"("TST:D":-333333333.33,"TST:ST":"7777777777"})");
}

TEST(VskdumpSampleTest, HeaderAndStructure) {
  VSK_REQUIRE_SAMPLES();
  const Result h = Dump({"--header", SamplePath("TEST3.DAT")});
  ASSERT_EQ(h.code, 0) << h.err;
  EXPECT_EQ(h.out,
            "File Name: TEST3.DAT\n"
            "File Size: 499\n"
            "Record Length: 36\n"
            "Active Records: 7\n"
            "Deleted Records: 0\n"
            "Change Time: 4:17PM\n"
            "Date: 11/19/03\n"
            "Protection: none\n"
            "Attributes: reclaims deleted records\n");
  const Result s = Dump({"--structure", SamplePath("adv3.dat")});
  ASSERT_EQ(s.code, 0) << s.err;
  const std::vector<std::string> lines = Lines(s.out, "\n");
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[4], "TES:D1              decimal(5,2)");
  EXPECT_EQ(lines[10], "Key     TES:COMP            (TES:B,TES:S)");
}

// A small customer file with a group, deleted records, memos and a key.
struct Customers {
  TempDir dir;
  DataFileSpec spec;
  std::string path;
  Customers() {
    spec.fields = {Long("CUS:ID"), String("CUS:NAME", 12), Group("CUS:AMOUNTS", 9), Decimal("CUS:BAL", 7, 2),
                   Decimal("CUS:LIM", 5, 2), Real("CUS:RATE")};
    spec.keys = {{"CUS:BY_NAME", {2}}};
    spec.memoName = "NOTES";
    MemoFileBuilder memos(' ');
    const std::int32_t m1 = memos.Add(std::string(250, 'a') + std::string(50, 'b'));
    const std::int32_t m3 = memos.Add("line one\nsaid \"hi\"");
    memos.Write(dir.File("CUST.MEM"));
    spec.rows = {Row{1, "SMITH, JOHN", "", "-12.50", "3.00", 0.1}.Memo(m1),
                 Row{2, "ADAMS", "", "0", "-0.01", 1.0}.Deleted(),
                 Row{3, "\x81" "BER", "", "99999.99", "0", -2.5}.Memo(m3),
                 Row{4, "BA\rKER", "", "1", "1", 222222222.22}};
    path = dir.File("CUST.DAT");
    WriteDataFile(path, spec);
  }
};

TEST(VskdumpFixtureTest, CsvQuotingGroupsDeletedRowsAndWholeMemos) {
  Customers c;
  const Result r = Dump({c.path});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string memo1 = std::string(250, 'a') + std::string(50, 'b');
  EXPECT_EQ(r.out,
            "Record,CUS:ID,CUS:NAME,CUS:BAL,CUS:LIM,CUS:RATE,NOTES\r\n"
            "1,1,\"SMITH, JOHN\",-12.50,3.00,0.1," + memo1 + "\r\n"
            "3,3,\xC3\xBC" "BER,99999.99,0.00,-2.5,\"line one\nsaid \"\"hi\"\"\"\r\n"
            "4,4,\"BA\rKER\",1.00,1.00,222222222.22,\r\n");

  const Result all = Dump({"--all", "--sep", ";", c.path});
  ASSERT_EQ(all.code, 0) << all.err;
  const std::vector<std::string> lines = Lines(all.out, "\r\n");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Record;Deleted;CUS:ID;CUS:NAME;CUS:BAL;CUS:LIM;CUS:RATE;NOTES");
  EXPECT_EQ(lines[1].substr(0, 30), "1;0;1;SMITH, JOHN;-12.50;3.00;");
  EXPECT_EQ(lines[2], "2;1;2;ADAMS;0.00;-0.01;1;");  // a deleted record's chain is no memo

  // A separator that occurs in numbers quotes them.
  const Result dot = Dump({"--sep=.", c.path});
  EXPECT_EQ(Lines(dot.out, "\r\n")[1].substr(0, 28), "1.1.SMITH, JOHN.\"-12.50\".\"3.");
}

TEST(VskdumpFixtureTest, JsonTextsAndCodePages) {
  Customers c;
  const Result r = Dump({"--jsonl", "--all", c.path});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out, "\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2],
            "{\"Record\":3,\"Deleted\":0,\"CUS:ID\":3,\"CUS:NAME\":\"\xC3\xBC" "BER\",\"CUS:BAL\":99999.99,"
            "\"CUS:LIM\":0.00,\"CUS:RATE\":-2.5,\"NOTES\":\"line one\\nsaid \\\"hi\\\"\"}");
  // Byte 0x81 is u-umlaut in CP437 and CP850; in CP1252 it is the control U+0081.
  const Result latin = Dump({"--codepage", "cp1252", c.path});
  ASSERT_EQ(latin.code, 0) << latin.err;
  EXPECT_NE(latin.out.find("\r\n3,3,\xC2\x81" "BER,"), std::string::npos);
  // Every code page by its name in any case or by its bare number.
  struct Case { const char* name; const char* text; };
  const Case cases[] = {
      {"850", "\xC3\xBC"},          {"CP852", "\xC3\xBC"},  {"cp866", "\xD0\x91"},       // u umlaut, Cyrillic Be
      {"1251", "\xD0\x83"},         {"Mazovia", "\xC3\xBC"}, {"iso-8859-1", "\xC2\x81"},
  };
  for (const Case& cp : cases) {
    const Result d = Dump({"--codepage", cp.name, c.path});
    ASSERT_EQ(d.code, 0) << cp.name << ": " << d.err;
    EXPECT_NE(d.out.find(std::string("\r\n3,3,") + cp.text + "BER,"), std::string::npos) << cp.name;
  }
}

TEST(VskdumpFixtureTest, KeyOrder) {
  Customers c;
  KeyFileSpec key;
  key.keyLength = 12;
  key.entries = KeyEntriesFor(c.spec, 1);
  key.leafCapacity = 1;
  key.nodeCapacity = 2;
  WriteKeyFile(c.dir.File("CUST.K01"), key);
  const Result r = Dump({"--key", "1", c.path});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> firstColumns;
  for (const std::string& line : Lines(r.out, "\r\n")) firstColumns.push_back(line.substr(0, line.find(',')));
  // ADAMS is deleted and has no entry; BA\rKER, SMITH, then the 0x81 name.
  EXPECT_EQ(firstColumns, (std::vector<std::string>{"Record", "4", "1", "3"}));

  const Result missing = Dump({"--key", "2", c.path});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "vskdump: " + c.path + ": the file has no key 2 (it has 1)\n");
  std::remove(c.dir.File("CUST.K01").c_str());
  const Result gone = Dump({"--key=1", c.path});
  EXPECT_EQ(gone.code, 1);
  EXPECT_EQ(gone.err, "vskdump: " + c.path + ": missing key file CUST.K01\n");
  EXPECT_EQ(gone.out, "");
}

TEST(VskdumpFixtureTest, DamagedKeyFileNamesThePage) {
  Customers c;
  std::string keyFile(512, '\0');
  keyFile[0] = 1;   // root page 1
  keyFile[33] = 1;  // one level
  keyFile += KeyPageBytes(12, {{"A", 4}, {"B", 1}}, 9, 0);  // next page 9 is not in the file
  WriteFileBytes(c.dir.File("CUST.K01"), keyFile);
  const Result r = Dump({"--key", "1", c.path});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Lines(r.out, "\r\n").size(), 3u) << "the rows before the bad page are written";
  EXPECT_EQ(r.err, "vskdump: " + c.path + ": damaged key file CUST.K01: page 9 lies outside the file\n");
  keyFile.replace(512, std::string::npos, KeyPageBytes(12, {{"A", 4}, {"B", 77}}, 0, 0));
  WriteFileBytes(c.dir.File("CUST.K01"), keyFile);
  const Result bad = Dump({"--key", "1", c.path});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "vskdump: " + c.path +
                         ": damaged key file CUST.K01: page 1 entry 2 names record 77, which the data file does not "
                         "hold\n");
}

// A DECIMAL shorter than its digits reads the rest from the blanks after it,
// as the grid and the form do; vskdump names such a field once.
TEST(VskdumpFixtureTest, ADecimalWhoseDigitsExceedItsBytesIsNamedOnce) {
  TempDir dir;
  DataFileSpec spec;
  FieldSpec amount = Decimal("TST:AMOUNT", 5, 2);
  amount.length = 2;
  spec.fields = {amount, Long("TST:N")};
  for (int i = 0; i < 3; ++i) {
    Row row;
    row.values = {Value::Raw("\x01\x23"), Value(i)};
    spec.rows.push_back(row);
  }
  const std::string path = dir.File("SHORT.DAT");
  WriteDataFile(path, spec);
  const std::string note = "vskdump: " + path + ": field TST:AMOUNT: its 7 digits need 4 bytes, the field holds 2; the rest are read from the "
                           "blanks after it\n";
  const Result csv = Dump({path});
  EXPECT_EQ(csv.code, 0);
  EXPECT_EQ(Lines(csv.out, "\r\n")[1], "1,12320.20,0");
  EXPECT_EQ(csv.err, note);
  const Result db = Dump({"--sqlite", dir.File("OUT.db"), path});
  EXPECT_EQ(db.code, 0);
  EXPECT_EQ(db.err, note);
  // The listing shows the field as it is declared.
  const Result listing = Dump({"--structure", path});
  EXPECT_NE(listing.out.find("decimal(7,2)"), std::string::npos) << listing.out;
  EXPECT_EQ(listing.err, "");
}

// Compressed records are never written out as data: every export says why
// and ends with 1; the header and the structure are read as ever.
TEST(VskdumpFixtureTest, ACompressedFileIsRefusedWithTheReason) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Long("TST:N")};
  for (int i = 1; i <= 2; ++i) {
    Row row;
    row.values = {Value(i)};
    spec.rows.push_back(row);
  }
  spec.attributes = 0x10 | 0x01;  // compressed, locked
  const std::string path = dir.File("PACKED.DAT");
  WriteDataFile(path, spec);
  const std::string reason = "vskdump: " + path + ": the file's records are compressed; they cannot be shown or exported\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{path}, {"--jsonl", path}, {"--sqlite", dir.File("OUT.db"), path}}) {
    const Result r = Dump(args);
    EXPECT_EQ(r.code, 1) << args.front();
    EXPECT_EQ(r.err, reason) << args.front();
  }
  const Result header = Dump({"--header", path});
  EXPECT_EQ(header.code, 0) << header.err;
  EXPECT_NE(header.out.find("Attributes: locked, compressed\n"), std::string::npos) << header.out;
  EXPECT_EQ(Dump({"--structure", path}).code, 0);
}

TEST(VskdumpFixtureTest, DamagedDataAndMemoFiles) {
  Customers c;
  // Two records more than the file holds: the rows before are written.
  DataFileSpec longer = c.spec;
  longer.numRecs = 6;
  WriteDataFile(c.path, longer);
  const Result r = Dump({c.path});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Lines(r.out, "\r\n").size(), 4u);
  EXPECT_EQ(r.err, "vskdump: " + c.path + ": damaged file: record 5 lies past the end of the file\n");

  // A memo pointer past the end of the memo file: every row, that memo empty.
  DataFileSpec badMemo = c.spec;
  badMemo.rows[3].Memo(40);
  WriteDataFile(c.path, badMemo);
  const Result m = Dump({c.path});
  EXPECT_EQ(m.code, 1);
  EXPECT_EQ(Lines(m.out, "\r\n").size(), 4u);
  EXPECT_EQ(Lines(m.out, "\r\n").back().rfind("4,", 0), 0u) << m.out;
  EXPECT_EQ(Lines(m.out, "\r\n").back().back(), ',') << "the memo empty: " << m.out;
  EXPECT_EQ(m.err, "vskdump: " + c.path +
                       ": damaged memo file: block 40 of the memo of record 4 could not be read; the memo was written "
                       "empty\n");

  // A memo longer than 1 MB is left out rather than held in memory.
  MemoFileBuilder huge;
  const std::int32_t first = huge.Add(std::string((1 << 20) + 300, 'h'));
  huge.Write(c.dir.File("CUST.MEM"));
  DataFileSpec hugeMemo = c.spec;
  for (Row& row : hugeMemo.rows) row.chain = 0;
  hugeMemo.rows[0].Memo(first);
  WriteDataFile(c.path, hugeMemo);
  const Result h = Dump({c.path});
  EXPECT_EQ(h.code, 1);
  EXPECT_EQ(h.err, "vskdump: " + c.path + ": the memo of record 1 is longer than 1 MB; it was written empty\n");

  std::remove(c.dir.File("CUST.MEM").c_str());
  const Result noMemo = Dump({c.path});
  EXPECT_EQ(noMemo.code, 1);
  EXPECT_EQ(noMemo.err,
            "vskdump: " + c.path + ": missing memo file CUST.MEM (--no-memo exports without the memo column)\n");
  EXPECT_EQ(noMemo.out, "");
  // --no-memo: every record, without the memo column.
  const Result without = Dump({"--no-memo", c.path});
  EXPECT_EQ(without.code, 0) << without.err;
  const std::vector<std::string> lines = Lines(without.out, "\r\n");
  ASSERT_EQ(lines.size(), 4u);  // the header and the three active records
  EXPECT_EQ(lines[0], "Record,CUS:ID,CUS:NAME,CUS:BAL,CUS:LIM,CUS:RATE");
}

// REAL values at the ends of the double's range: each is written out without
// an exponent in the fewest digits that read back as the same double.
TEST(VskdumpFixtureTest, RealsReadBackAsTheSameDouble) {
  const double values[] = {0.1,     1.0,      -2.5,   222222222.22, 1e308,  -1e-300, 5e-324,
                           1e23,    1.5e-7,   1e16,   9007199254740993.0, 123456.789e3, -0.0,
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::min()};
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Real("R:V")};
  for (double v : values) spec.rows.push_back(Row{v});
  const std::string path = dir.File("R.DAT");
  WriteDataFile(path, spec);
  const Result r = Dump({path});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out, "\r\n");
  ASSERT_EQ(lines.size(), std::size(values) + 1);
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const std::string row = lines[i + 1];
    const std::string text = row.substr(row.find(',') + 1);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), values[i]) << text;
    EXPECT_EQ(text, values[i] == 0 && std::signbit(values[i]) ? "-0" : NumberToText(values[i]));
  }
  EXPECT_EQ(lines[1], "1,0.1");
  EXPECT_EQ(lines[5], "5,1" + std::string(308, '0'));
  EXPECT_EQ(lines[7], "7,0." + std::string(323, '0') + "5");
  EXPECT_EQ(lines[13], "13,-0");  // the sign of a stored -0 is kept

  // Not numbers: their names in CSV, null in JSON.
  DataFileSpec odd;
  odd.fields = {Real("R:V")};
  odd.rows = {Row{std::nan("")}, Row{-std::numeric_limits<double>::infinity()}};
  WriteDataFile(path, odd);
  EXPECT_EQ(Dump({path}).out, "Record,R:V\r\n1,nan\r\n2,-inf\r\n");
  EXPECT_EQ(Dump({"--jsonl", path}).out, "{\"Record\":1,\"R:V\":null}\n{\"Record\":2,\"R:V\":null}\n");
}

// A text is quoted when the separator, a quote, CR or LF occurs anywhere in it,
// and converted wherever a byte outside ASCII falls, at every length and place.
TEST(VskdumpFixtureTest, TextsAreQuotedAndConvertedWhereverTheByteFalls) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {String("T:S", 20)};
  std::vector<std::string> expected;
  struct Special { char byte; const char* csv; bool quotes; };
  const Special specials[] = {{',', ",", true}, {'"', "\"\"", true}, {'\n', "\n", true},
                              {'\x81', "\xC3\xBC", false}, {'\x7F', "\x7F", false}};
  for (int length = 1; length <= 20; ++length) {
    const std::string plain = std::string("ABCDEFGHIJKLMNOPQRST").substr(0, static_cast<std::size_t>(length));
    spec.rows.emplace_back().values = {Value(plain)};
    expected.push_back(plain);
    for (int at = 0; at < length; ++at) {
      for (const Special& sp : specials) {
        std::string v = plain;
        v[static_cast<std::size_t>(at)] = sp.byte;
        spec.rows.emplace_back().values = {Value(v)};
        std::string out = plain.substr(0, static_cast<std::size_t>(at)) + sp.csv +
                          plain.substr(static_cast<std::size_t>(at) + 1);
        expected.push_back(sp.quotes ? "\"" + out + "\"" : out);
      }
    }
  }
  const std::string path = dir.File("T.DAT");
  WriteDataFile(path, spec);
  const Result r = Dump({path});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string want = "Record,T:S\r\n";
  for (std::size_t i = 0; i < expected.size(); ++i) want += std::to_string(i + 1) + "," + expected[i] + "\r\n";
  EXPECT_EQ(r.out, want);
}

// LONG dates and times: marked by their picture in the file or named on the
// command line; 0 is empty and a value outside the run time's range stays a number.
TEST(VskdumpFixtureTest, DatesAndTimesWhenAsked) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Long("D:BORN"), Long("D:AT"), Long("D:PLAIN"), Long("D:CLOCK"), Long("D:N")};
  spec.fields[0].picNum = 1;
  spec.fields[1].picNum = 2;
  spec.fields[4].picNum = 3;
  spec.tablesAfterKeys = std::string("\x03\x00@D1", 5) + std::string("\x04\x00 @t4", 6) + std::string("\x03\x00@n9", 5);
  spec.rows = {Row{4, 1, 74105, 8640000, 5}, Row{0, 0, 0, 0, 0}, Row{3, 8640001, 109212, -1, 7},
               Row{109211, 360001, 4, 1, 74105}};
  const std::string path = dir.File("D.DAT");
  WriteDataFile(path, spec);
  PatchFile(path, 15, std::string("\x03\x00", 2));  // three picture descriptors

  const Result iso = Dump({"--dates", "iso", "--date-field", "plain", "--time-field", "D:CLOCK", path});
  ASSERT_EQ(iso.code, 0) << iso.err;
  EXPECT_EQ(iso.out,
            "Record,D:BORN,D:AT,D:PLAIN,D:CLOCK,D:N\r\n"
            "1,1801-01-01,00:00:00.00,2003-11-19,23:59:59.99,5\r\n"
            "2,,,,,0\r\n"
            "3,3,8640001,109212,-1,7\r\n"
            "4,2099-12-31,01:00:00.00,1801-01-01,00:00:00.00,74105\r\n");
  const Result json = Dump({"--jsonl", "--dates", "iso", path});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(Lines(json.out, "\n")[1], R"({"Record":2,"D:BORN":"","D:AT":"","D:PLAIN":0,"D:CLOCK":0,"D:N":0})");
  // A name that is no field of the file is a usage error that names it.
  for (const char* option : {"--date-field", "--time-field"}) {
    const Result unknown = Dump({"--dates", "iso", option, "D:BRON", path});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.err, "vskdump: " + path + ": no field D:BRON in the file (" + option + ")\n");
    EXPECT_EQ(unknown.out, "");
  }
  // Without the option every value stays the number it is.
  const Result plain = Dump({path});
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_EQ(Lines(plain.out, "\r\n")[1], "1,4,1,74105,8640000,5");
}

// Trailing NUL bytes pad a STRING as blanks do.
TEST(VskdumpFixtureTest, TrailingNulBytesOfTextsArePadding) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {String("T:S", 6)};
  spec.rows = {Row{Value::Raw(std::string("AB\0\0\0\0", 6))}, Row{Value::Raw(std::string("AB \0 \0", 6))},
               Row{Value::Raw(std::string(6, '\0'))}};
  const std::string path = dir.File("T.DAT");
  WriteDataFile(path, spec);
  const Result r = Dump({"--jsonl", path});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "{\"Record\":1,\"T:S\":\"AB\"}\n{\"Record\":2,\"T:S\":\"AB\"}\n{\"Record\":3,\"T:S\":\"\"}\n");
}

// The first bytes decide what a file is, not its name.
TEST(VskdumpFixtureTest, ADataFileUnderAnyName) {
  Customers c;
  const std::string copy = c.dir.File("copy.bak");
  WriteFileBytes(copy, ReadFileBytes(c.path));
  WriteFileBytes(c.dir.File("copy.MEM"), ReadFileBytes(c.dir.File("CUST.MEM")));
  const Result original = Dump({c.path}), renamed = Dump({copy});
  ASSERT_EQ(original.code, 0) << original.err;
  EXPECT_EQ(renamed.code, 0) << renamed.err;
  EXPECT_EQ(renamed.out, original.out);
}

TEST(VskdumpErrorTest, FilesThatCannotBeRead) {
  TempDir dir;
  WriteFileBytes(dir.File("NOTC3.DAT"), std::string(100, 'x'));
  WriteFileBytes(dir.File("X.DBF"), "C3");
  DataFileSpec shortRecord;
  shortRecord.fields = {Long("S:A")};
  shortRecord.recLen = 3;
  shortRecord.rows = {Row{1}};
  WriteDataFile(dir.File("SHORT.DAT"), shortRecord);
  struct Case { std::string file; std::string reason; };
  const Case cases[] = {
      {dir.File("X.DBF"), "damaged file: the file is shorter than its 85-byte header"},
      {dir.File("NONE.DAT"), "cannot open: No such file or directory"},
      {dir.File("NOTC3.DAT"), "not a Clarion data file"},
      {dir.File("SHORT.DAT"), "damaged file: the record length 3 is shorter than a record's 5-byte head"},
  };
  for (const Case& c : cases) {
    const Result r = Dump({c.file});
    EXPECT_EQ(r.code, 1) << c.file;
    EXPECT_EQ(r.err, "vskdump: " + c.file + ": " + c.reason + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(VskdumpErrorTest, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--bogus", "A.DAT"},
      {"--csv", "--jsonl", "A.DAT"},
      {"--key", "x", "A.DAT"},
      {"--key", "0", "A.DAT"},
      {"--key"},
      {"--sep", "ab", "A.DAT"},
      {"--sep", "\"", "A.DAT"},
      {"--codepage", "EBCDIC", "A.DAT"},
      {"--codepage", "IBM437", "A.DAT"},
      {"--codepage", "999", "A.DAT"},
      {"A.DAT", "B.DAT"},
      {"--dates", "us", "A.DAT"},
      {"--date-field", "D:BORN", "A.DAT"},
      {"--dates", "iso", "--time-field"},
  };
  for (const auto& args : cases) {
    const Result r = Dump(args);
    EXPECT_EQ(r.code, 2) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(r.err.rfind("vskdump: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("usage: vskdump"), std::string::npos);
  }
  const Result help = Dump({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("usage: vskdump", 0), 0u);
}

// The version printed is the project's own, as the build files set it.
TEST(VskdumpUsageTest, VersionIsTheProjectsVersion) {
  const std::string version = fixture::ProjectVersion();
  ASSERT_FALSE(version.empty());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"--csv", "--version", "MISSING.DAT"}}) {
    const Result r = Dump(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "vskdump " + version + "\n");
    EXPECT_EQ(r.err, "");
  }
  // After "--" it names a file.
  const Result file = Dump({"--", "--version"});
  EXPECT_EQ(file.code, 1);
  EXPECT_EQ(file.out, "");
}

TEST(VskdumpErrorTest, FailedOutputIsReported) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  Customers c;
  std::FILE* err = std::tmpfile();
  const int code = VskDump({c.path}, full, err);
  std::fclose(full);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(Drain(err), "vskdump: write error: No space left on device\n");
}

TEST(VskdumpErrorTest, ScrambledFilesEndWithAnError) {
  Customers c;
  KeyFileSpec key;
  key.keyLength = 12;
  key.entries = KeyEntriesFor(c.spec, 1);
  key.leafCapacity = 1;
  WriteKeyFile(c.dir.File("CUST.K01"), key);
  const std::string data = ReadFileBytes(c.path), keys = ReadFileBytes(c.dir.File("CUST.K01")),
                    memo = ReadFileBytes(c.dir.File("CUST.MEM"));
  std::mt19937 rng(7);
  const std::vector<std::vector<std::string>> modes = {{}, {"--jsonl", "--all"}, {"--key", "1"}, {"--header"},
                                                       {"--structure"}};
  for (int round = 0; round < 300; ++round) {
    std::string d = data, k = keys, m = memo;
    std::string& target = round % 3 == 0 ? d : round % 3 == 1 ? k : m;
    const std::size_t hot = round % 3 == 0 ? 300 : round % 3 == 1 ? 600 : 16;
    for (int i = 0; i < 4; ++i) target[rng() % std::min(hot, target.size())] = static_cast<char>(rng());
    WriteFileBytes(c.path, d);
    WriteFileBytes(c.dir.File("CUST.K01"), k);
    WriteFileBytes(c.dir.File("CUST.MEM"), m);
    for (std::vector<std::string> args : modes) {
      args.push_back(c.path);
      std::FILE* out = std::fopen("/dev/null", "w");
      std::FILE* err = std::tmpfile();
      const int code = VskDump(args, out, err);
      std::fclose(out);
      const std::string message = Drain(err);
      EXPECT_TRUE(code == 0 || code == 1) << round;
      if (code == 1) {
        EXPECT_EQ(message.rfind("vskdump: " + c.path + ": ", 0), 0u) << message;
      }
    }
  }
}

}  // namespace
}  // namespace vsk
