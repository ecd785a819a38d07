// Filters and sorts over a generated file, against counts and orders the test
// works out from the values it wrote: every compare kind, record and key
// order, deleted records, batches of the matching threads crossed, and a sort
// spilled to temporary files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "export/fileexport.h"
#include "export/output.h"
#include "runtime/datetime.h"
#include "scanner/filter.h"
#include "scanner/sort.h"
#include "scanner_fixture.h"

namespace vsk::scantest {
namespace {

using fixture::DataFileSpec;
using fixture::Row;
using fixture::Value;

// The values of record i (from 1).
struct Rec {
  int id;
  std::string name;
  double amount;
  int qty;
  int flag;
  long date;
  bool deleted;
};

// Depends on i alone, so a test can rebuild the record from its number instead of reading the
// file. The ids do not repeat within kRecords, because 7919 and 100003 share no factor and i stays
// below 100003; the key on the id therefore has no ties. Record 1 has id 7919, record 13 has
// 102947 - 100003 = 2944.
Rec Make(int i) {
  Rec r;
  r.id = (i * 7919) % 100003;  // not in record order
  // Names repeat on purpose of the tie checks: records 1 and 2001 are both "Anna1". Record 13 has
  // an empty name, record 2 is "bert2".
  r.name = i % 13 == 0 ? "" : (i % 2 ? "Anna" : "bert") + std::to_string(i % 1000);
  // Runs from -300 to 945 in steps of 1.25, which a double holds exactly, so comparing with == is
  // sound: a remainder of 241 gives 301.25 - 300 = 1.25.
  r.amount = (i % 997) * 1.25 - 300;
  r.qty = i % 50 - 10;
  r.flag = i % 7;
  r.date = 72000 + i % 900;  // days from 1998 on
  r.deleted = i % 11 == 0;
  return r;
}

constexpr int kRecords = 70000;  // more rows than one batch of every thread

class FilterTest : public ScanTest {
 protected:
  void SetUp() override {
    spec.fields = {fixture::Long("TST:ID"), fixture::String("TST:NAME", 12), fixture::Real("TST:AMOUNT"),
                   fixture::Short("TST:QTY"), fixture::Byte("TST:FLAG"), fixture::Long("TST:WHEN")};
    spec.keys = {{"TST:BY_ID", {1}}};
    for (int i = 1; i <= kRecords; ++i) {
      const Rec r = Make(i);
      Row row{Value(r.id), Value(r.name), Value(r.amount), Value(r.qty), Value(r.flag), Value(r.date)};
      if (r.deleted) row.Deleted();
      spec.rows.push_back(std::move(row));
    }
    // The order matters: Load puts the file's definitions into the dictionary, and only then is
    // there a field 6 whose picture can be changed. The scan is closed and opened again afterwards
    // so that it works with @D2, which the date conditions are typed in.
    path = Write("GEN.DAT", spec);
    WriteKey(path, spec, 1, 40, 40);
    Load(path);
    dict.SetPicture(loaded.datnumb, 6, "@D2");
    scan.Close();
    Open(path, 10);
  }

  template <typename Job>
  static void RunToEnd(Job& job) {
    // Run is called in the loop's condition, so the body stays empty. The cap on slices ends the
    // loop for a job that never finishes; the caller's check of the state then fails instead of
    // the test hanging.
    for (int i = 0; i < 100000 && job.Run(std::chrono::milliseconds(20)) == JobState::Running; ++i) {
    }
  }

  // The records a filter gives in the current order.
  std::vector<std::int64_t> Filtered(const std::vector<FilterCondition>& conditions) {
    // Make gives either a filter or a text saying why it refused. ASSERT cannot be used in a
    // function that returns a value, so a refusal is recorded as a failure and an empty list
    // returned.
    auto made = RecordFilter::Make(conditions, scan.tables.fields, CodePage::CP437, TodaySerial());
    if (auto* why = std::get_if<std::string>(&made)) {
      ADD_FAILURE() << *why;
      return {};
    }
    FilterJob job(scan, std::make_shared<RecordFilter>(std::get<RecordFilter>(std::move(made))));
    RunToEnd(job);
    EXPECT_EQ(job.state(), JobState::Found);
    std::vector<std::int64_t> out;
    for (const RowPosition& p : *job.rows()) out.push_back(p.record);
    return out;
  }

  // The records of the current order that pass `keep`, worked out here.
  std::vector<std::int64_t> Expected(bool keyOrder, const std::function<bool(const Rec&)>& keep) {
    // Record order keeps deleted records, but they have no key entry, so key order leaves them
    // out. Sorting before applying keep leaves the matches in the chosen order: by key, record 13
    // (id 2944) comes before record 1 (id 7919).
    std::vector<std::int64_t> order;
    for (int i = 1; i <= kRecords; ++i)
      if (!keyOrder || !Make(i).deleted) order.push_back(i);
    if (keyOrder)
      std::stable_sort(order.begin(), order.end(),
                       [](std::int64_t a, std::int64_t b) { return Make(int(a)).id < Make(int(b)).id; });
    std::vector<std::int64_t> out;
    for (std::int64_t n : order)
      if (keep(Make(static_cast<int>(n)))) out.push_back(n);
    return out;
  }

  DataFileSpec spec;
  std::string path;
};

FilterCondition Cond(int field, FilterOp op, std::string value = "", std::string upTo = "", bool ignoreCase = true) {
  FilterCondition c;
  c.field = field;
  c.op = op;
  c.value = std::move(value);
  c.upTo = std::move(upTo);
  c.ignoreCase = ignoreCase;
  return c;
}

std::string Lower(std::string s) {
  // The cast keeps bytes above 127 from reaching tolower as negative values, for which its
  // behaviour is undefined.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(FilterTest, EveryKindOfConditionInRecordAndKeyOrder) {
  struct Case {
    const char* what;
    std::vector<FilterCondition> conditions;
    std::function<bool(const Rec&)> keep;
  };
  // Each condition is paired with the same rule written in plain C++. Text ranges compare
  // character by character, not by number: "Anna65" lies between "anna5" and "anna7", while
  // "Anna70" does not, since it is longer than the upper bound it starts with.
  const std::vector<Case> cases = {
      {"text contains, case ignored", {Cond(2, FilterOp::Contains, "NNA1")},
       [](const Rec& r) { return Lower(r.name).find("nna1") != std::string::npos; }},
      {"text contains, case kept", {Cond(2, FilterOp::Contains, "nna1", "", false)},
       [](const Rec& r) { return r.name.find("nna1") != std::string::npos; }},
      {"text starts with", {Cond(2, FilterOp::StartsWith, "Bert9")},
       [](const Rec& r) { return Lower(r.name).rfind("bert9", 0) == 0; }},
      {"text equals", {Cond(2, FilterOp::Equals, "anna1")}, [](const Rec& r) { return Lower(r.name) == "anna1"; }},
      {"text is empty", {Cond(2, FilterOp::IsEmpty)}, [](const Rec& r) { return r.name.empty(); }},
      {"text between", {Cond(2, FilterOp::Between, "anna5", "anna7")},
       [](const Rec& r) { return Lower(r.name) >= "anna5" && Lower(r.name) <= "anna7"; }},
      {"long greater than", {Cond(1, FilterOp::Greater, "99000")}, [](const Rec& r) { return r.id > 99000; }},
      {"real less than", {Cond(3, FilterOp::Less, "-250.5")}, [](const Rec& r) { return r.amount < -250.5; }},
      {"real equals", {Cond(3, FilterOp::Equals, "1.25")}, [](const Rec& r) { return r.amount == 1.25; }},
      {"short between", {Cond(4, FilterOp::Between, "-3", "2")}, [](const Rec& r) { return r.qty >= -3 && r.qty <= 2; }},
      {"byte equals", {Cond(5, FilterOp::Equals, "3")}, [](const Rec& r) { return r.flag == 3; }},
      {"date between, as typed under its picture", {Cond(6, FilterOp::Between, "02/01/1999", "03/31/1999")},
       [](const Rec& r) { return r.date >= DateSerial(2, 1, 1999) && r.date <= DateSerial(3, 31, 1999); }},
      {"date contains, as shown", {Cond(6, FilterOp::Contains, "/1998")},
       [](const Rec& r) {
         // The picture shows a date as month/day/year, so text holding "/1998" means the same as
         // the year being 1998.
         int y = 0, m = 0, d = 0;
         return DateParts(r.date, y, m, d) && y == 1998;
       }},
      {"two joined by AND", {Cond(5, FilterOp::Equals, "3"), Cond(1, FilterOp::Less, "5000")},
       [](const Rec& r) { return r.flag == 3 && r.id < 5000; }},
  };
  // 0 is record order, 1 the key on the id. The order is selected before the filters run, because
  // a filter gives its rows in the order current at the time.
  for (int key = 0; key <= 1; ++key) {
    ASSERT_EQ(grid->SelectOrder(key), key);
    for (const Case& c : cases) {
      EXPECT_EQ(Filtered(c.conditions), Expected(key == 1, c.keep)) << c.what << " in order " << key;
    }
  }
  auto refused = RecordFilter::Make({Cond(3, FilterOp::Less, "12x")}, scan.tables.fields, CodePage::CP437, 0);
  // Must hold before the next line, as std::get throws when the variant holds a filter.
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_EQ(std::get<std::string>(refused), "TST:AMOUNT: \"12x\" is not a value of this field");
}

// The grid pages over the matches; clearing returns to every record at the
// same record.
TEST_F(FilterTest, TheGridPagesOverTheMatchesAndClearingKeepsTheRecord) {
  auto made = RecordFilter::Make({Cond(5, FilterOp::Equals, "3")}, scan.tables.fields, CodePage::CP437, 0);
  FilterJob job(scan, std::make_shared<RecordFilter>(std::get<RecordFilter>(std::move(made))));
  RunToEnd(job);
  const auto rows = job.rows();
  grid->ShowView(rows, static_cast<std::int64_t>(rows->size()));
  // The flag is 3 for records 3, 10, 17 and so on in steps of 7. Record 66 carries the star
  // because it is a multiple of 11 and so deleted.
  EXPECT_EQ(Labels(), (std::vector<std::string>{"3", "10", "17", "24", "31", "38", "45", "52", "59", "66*"}));
  EXPECT_EQ(grid->RecordStatus(), "Record 3 of 70000 \u2014 " + std::to_string(rows->size()) + " match");
  grid->PageDown();
  grid->Select(2);
  // The first page ended at 66, so the second starts at 73 and has 80 in its row 2.
  EXPECT_EQ(Trim(grid->row(2).label), "80");
  grid->ScrollBottom();
  EXPECT_EQ(Trim(grid->row(grid->rowCount()).label), "69996");
  EXPECT_EQ(grid->ScrollThumb(), 100);
  EXPECT_TRUE(grid->DragThumb(50));
  // The thumb measures the matches, not the file's records. There are 10000 of them, and the
  // 5000th is record 4999 * 7 + 3 = 34996; the tolerance of 100 records allows about 14 matches
  // either way.
  EXPECT_NEAR(grid->row(1).position.record, 35000, 100);
  // A find walks the matches only.
  grid->ScrollTop();
  auto find = grid->StartFind({"ERT10", 2});
  ASSERT_TRUE(find.has_value());
  RunToEnd(*find);
  ASSERT_EQ(find->state(), JobState::Found);
  EXPECT_EQ(find->found().record % 7, 3);
  grid->ShowAt(find->found());
  // Taken before the view is cleared, since the selected row's number may stand for another place
  // on the page afterwards.
  const std::int64_t at = grid->row(grid->selected()).position.record;
  grid->ClearView();
  EXPECT_FALSE(grid->HasView());
  EXPECT_EQ(grid->row(grid->selected()).position.record, at);
  EXPECT_EQ(grid->RecordStatus(), "Record " + std::to_string(at) + " of 70000");
}

// Sorted order of every field type against a sort here, ascending and
// descending, in memory and spilled; ties keep record order.
TEST_F(FilterTest, SortsEveryTypeAndSpillsPastItsMemoryBound) {
  struct Case {
    int field;
    std::function<bool(const Rec&, const Rec&)> less;  // by value only
  };
  const std::vector<Case> cases = {
      {1, [](const Rec& a, const Rec& b) { return a.id < b.id; }},
      {2, [](const Rec& a, const Rec& b) { return Lower(a.name) < Lower(b.name); }},
      {3, [](const Rec& a, const Rec& b) { return a.amount < b.amount; }},
      {4, [](const Rec& a, const Rec& b) { return a.qty < b.qty; }},
      {5, [](const Rec& a, const Rec& b) { return a.flag < b.flag; }},
      {6, [](const Rec& a, const Rec& b) { return a.date < b.date; }},
  };
  for (const Case& c : cases) {
    for (bool descending : {false, true}) {
      // Each field and direction is sorted twice, once expected to stay in memory and once with a
      // bound of 65536, expected to spill more than one run. Both must give the same rows.
      for (std::size_t bound : {kSortMemoryBound, std::size_t{1} << 16}) {
        std::vector<std::int64_t> expect(kRecords);
        for (int i = 0; i < kRecords; ++i) expect[static_cast<std::size_t>(i)] = i + 1;
        std::stable_sort(expect.begin(), expect.end(), [&](std::int64_t a, std::int64_t b) {
          const Rec x = Make(int(a)), y = Make(int(b));
          // Descending swaps the arguments instead of negating the result. Equal values then still
          // compare as neither less, which stable_sort requires, and keep record order: record 1
          // comes before 2001 in both directions, though both are "Anna1". Reversing an ascending
          // result would turn such ties round.
          return descending ? c.less(y, x) : c.less(x, y);
        });
        // Fields are numbered from 1 in the cases, but the vector starts at 0.
        SortJob job(scan, scan.tables.fields[static_cast<std::size_t>(c.field) - 1], CodePage::CP437, descending,
                    bound);
        RunToEnd(job);
        ASSERT_EQ(job.state(), JobState::Found) << job.failure();
        if (bound < kSortMemoryBound)
          EXPECT_GT(job.spilledRuns(), 1) << c.field;
        else
          EXPECT_EQ(job.spilledRuns(), 0) << c.field;
        std::vector<std::int64_t> got;
        for (const RowPosition& p : *job.rows()) got.push_back(p.record);
        EXPECT_EQ(got, expect) << "field " << c.field << (descending ? " descending" : "") << " bound " << bound;
      }
    }
  }
}

// The sort follows the filter: it orders the matches only.
TEST_F(FilterTest, ASortOfAFilterOrdersItsMatches) {
  auto made = RecordFilter::Make({Cond(5, FilterOp::Equals, "3")}, scan.tables.fields, CodePage::CP437, 0);
  FilterJob filter(scan, std::make_shared<RecordFilter>(std::get<RecordFilter>(std::move(made))));
  RunToEnd(filter);
  // SortJob is handed the scan and no list of rows, so the view has to be in place before it is
  // made. Of the matches 3, 10 and 17, with ids 23757, 79190 and 34620, the sort puts 17 before
  // 10.
  grid->ShowView(filter.rows(), static_cast<std::int64_t>(filter.rows()->size()));
  SortJob sort(scan, scan.tables.fields[0], CodePage::CP437, false);
  RunToEnd(sort);
  ASSERT_EQ(sort.state(), JobState::Found);
  std::vector<std::int64_t> expect = Expected(false, [](const Rec& r) { return r.flag == 3; });
  std::stable_sort(expect.begin(), expect.end(),
                   [](std::int64_t a, std::int64_t b) { return Make(int(a)).id < Make(int(b)).id; });
  std::vector<std::int64_t> got;
  for (const RowPosition& p : *sort.rows()) got.push_back(p.record);
  EXPECT_EQ(got, expect);
}

// The export of a filtered or sorted grid writes its rows in its order.
TEST_F(FilterTest, AnExportOfAViewWritesItsRowsInItsOrder) {
  Options o;
  o.file = path;
  o.all = true;  // deleted records too, when the view holds them
  // The numbers are in neither record nor id order, so output that ignored the list would differ.
  // Record 11 is the deleted one and gives "11,1,87109"; record 9 gives "9,0,71271".
  o.records = std::make_shared<std::vector<std::int64_t>>(std::vector<std::int64_t>{9, 2, 11, 70000, 5});
  o.fields = {"Record", "Deleted", "ID"};
  Out out(std::size_t{1} << 16);
  // An empty result means success; a value would be the export's error.
  ASSERT_FALSE(ExportFile(o, out).has_value());
  std::string expect = "Record,Deleted,TST:ID\r\n";
  for (int n : {9, 2, 11, 70000, 5})
    expect += std::to_string(n) + "," + (Make(n).deleted ? "1" : "0") + "," + std::to_string(Make(n).id) + "\r\n";
  EXPECT_EQ(std::string(out.data()), expect);
}

}  // namespace
}  // namespace vsk::scantest
