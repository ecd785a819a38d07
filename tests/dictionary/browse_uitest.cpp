// The browse behaviour and the update-form rules, toolkit-free, over a real
// dictionary: paging, the locator, the thumb and its stops, child lists kept
// to their range, the refill after a form, read errors; saving, duplicate
// keys, deleting and the questions on close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/browse.h"
#include "dictionary/fieldtype.h"
#include "dictionary/updateform.h"
#include "fixture.h"
#include "runtime/globals.h"

namespace vsk {
namespace {

// The browse and the tests share one record buffer, dict->Qrxfil40.rec. AddEntry writes new rows
// through it, and after each move the browse leaves the highlighted entry in it, so the tests
// check the page with Numbers and the highlight with the buffer.
class BrowseTest : public DictionaryTest {
 protected:
  // ASSERT_EQ returns from this helper alone: after a failed add the calling test is marked failed
  // but runs on. It also needs a function that returns void.
  void AddEntry(std::int32_t number, const std::string& name, const std::string& prefix, const std::string& desc) {
    // The whole record is cleared first, so a field not set below cannot carry a value over from
    // the entry that was in the buffer before.
    dict->Qrxfil40.rec = DAT{};
    dict->Qrxfil40.rec.DATNUMB = number;
    dict->Qrxfil40.rec.DATNAME = Pad(name, 8);
    dict->Qrxfil40.rec.DATPREF = Pad(prefix, 3);
    dict->Qrxfil40.rec.DATDESC = Pad(desc, 30);
    ASSERT_EQ(dict->Qrxfil40.Add(), kNoError) << LastError().detail;
  }
  // Gives entries numbered 1 to count. The prefixes repeat every ten entries, so 1 and 11 both get
  // P1 and differ by name, which the table accepts.
  void AddNumbered(int count) {
    for (int i = 1; i <= count; ++i) {
      // Eight characters, the width of DATNAME, and the closing zero. With two digits the names
      // sort as the numbers do up to F99, and the thumb test relies on this to check the name
      // order by entry numbers.
      char name[9];
      std::snprintf(name, sizeof name, "F%02d", i);
      AddEntry(i, name, "P" + std::to_string(i % 10), "Desc " + std::string(name));
    }
  }
  // The place of a key in the second list is the order number that start and selectOrder take: 0
  // number, 1 prefix, 2 name, 3 description. The browse comes back not yet started, so a test
  // calls start before it looks at rows.
  std::unique_ptr<Browse> Files(int pageSize) {
    auto b = std::make_unique<Browse>(dict->Qrxfil40, "Qrxfil40",
                                      std::vector<BrowseColumn>{{"DATNUMB", "n6"}, {"DATNAME", "s8"}},
                                      std::vector<int>{DAT_KEY1, DAT_KEY2, DAT_KEY3, DAT_KEY4});
    b->setPageSize(pageSize);
    return b;
  }
  // Takes the number from the row's record and not from its formatted cells, so the result does
  // not depend on how the columns are shown.
  static std::vector<long> Numbers(const Browse& b) {
    std::vector<long> out;
    for (const BrowseRow& r : b.rows()) out.push_back(static_cast<long>(r.record[0].number));
    return out;
  }
  // Both ends are included: Range(21, 25) gives five numbers. A from above to gives an empty list.
  static std::vector<long> Range(long from, long to) {
    std::vector<long> out;
    for (long i = from; i <= to; ++i) out.push_back(i);
    return out;
  }
};

TEST_F(BrowseTest, PagesMoveByLinePageTopAndBottom) {
  AddNumbered(25);
  auto b = Files(5);
  ASSERT_TRUE(b->start(0, false));
  EXPECT_EQ(Numbers(*b), Range(1, 5));
  EXPECT_EQ(b->selected(), 0);
  EXPECT_EQ(b->thumb(), 1);
  EXPECT_EQ(dict->Qrxfil40.rec.DATNUMB, 1);  // the highlighted entry is in the buffer
  EXPECT_EQ(b->rows()[0].cells, (std::vector<std::string>{"1", "F01     "}));

  // Four steps take the highlight from row 0 to row 4 inside the page, so the rows stay 1 to 5.
  // The fifth step has no row left and scrolls the page by one instead.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(b->lineDown());
  EXPECT_EQ(Numbers(*b), Range(1, 5));
  EXPECT_EQ(b->selected(), 4);
  ASSERT_TRUE(b->lineDown());  // past the page's edge: one more is read
  EXPECT_EQ(Numbers(*b), Range(2, 6));
  EXPECT_EQ(b->selected(), 4);
  EXPECT_EQ(dict->Qrxfil40.rec.DATNUMB, 6);

  // The next page starts right after the last row shown, with no overlap: after 2 to 6 come 7 to
  // 11.
  ASSERT_TRUE(b->pageDown());
  EXPECT_EQ(Numbers(*b), Range(7, 11));
  ASSERT_TRUE(b->bottom());
  EXPECT_EQ(Numbers(*b), Range(21, 25));
  EXPECT_EQ(b->selected(), 4);
  EXPECT_EQ(b->thumb(), 100);
  // A move that finds nothing more still returns true and leaves the page as it is. False is the
  // answer to a failed read, as the closed table further down shows.
  ASSERT_TRUE(b->lineDown());
  ASSERT_TRUE(b->pageDown());
  EXPECT_EQ(Numbers(*b), Range(21, 25));  // nothing beyond the last entry

  ASSERT_TRUE(b->pageUp());
  EXPECT_EQ(Numbers(*b), Range(16, 20));
  ASSERT_TRUE(b->top());
  EXPECT_EQ(Numbers(*b), Range(1, 5));
  // Moves the highlight off the top row first. Otherwise the page up that follows could do nothing
  // at all and the check for row 0 would still pass.
  ASSERT_TRUE(b->lineDown());
  ASSERT_TRUE(b->pageUp());  // nothing before the first: the highlight goes to the top row
  EXPECT_EQ(Numbers(*b), Range(1, 5));
  EXPECT_EQ(b->selected(), 0);
  ASSERT_TRUE(b->lineUp());
  EXPECT_EQ(Numbers(*b), Range(1, 5));

  // In the middle the thumb is the first stop not below the entry's number:
  // stops run from 1 to 25 in steps of 24/99, and stop 43 is the first >= 11.
  ASSERT_TRUE(b->pageDown());
  // Two page downs from 1 to 5 pass 6 to 10 and reach 11 to 15. The select(0) below then puts the
  // highlight on 11, whichever row the paging left it on.
  ASSERT_TRUE(b->pageDown());
  EXPECT_EQ(Numbers(*b), Range(11, 15));
  ASSERT_TRUE(b->select(0));
  // Stop n lies at 1 + (n - 1) * 24 / 99. Stop 42 is 10.94, still below 11, and stop 43 is 11.18,
  // so the thumb stands at 43.
  EXPECT_EQ(b->thumb(), 43);
}

// The entries sort differently by number (3, 5, 8, 12, 20), by name (8, 3, 12, 5, 20) and by
// description (5, 20, 12, 3, 8), so a locator that searched by the wrong one of these would show
// another page.
TEST_F(BrowseTest, TheLocatorPositionsAtTheFirstEntryAtOrAfterTheTypedCharacter) {
  AddEntry(3, "BRAVO", "BRV", "Second");
  AddEntry(5, "MIKE", "MIK", "Alpha");
  AddEntry(8, "ALPHA", "ALP", "Zed");
  AddEntry(12, "MANGO", "MAN", "Middle");
  AddEntry(20, "ZULU", "ZUL", "Last");
  struct Case {
    int order;  // 0 number, 1 prefix, 2 name, 3 description
    char typed;
    long highlighted;
    std::vector<long> page;
  } cases[] = {
      {2, 'M', 12, {12, 5, 20}},  // Name: MANGO, MIKE, ZULU
      {2, 'm', 12, {12, 5, 20}},  // names compare without case
      {2, 'Z', 20, {12, 5, 20}},  // near the end the page is filled from before
      {0, '7', 8, {8, 12, 20}},   // Number: 7 or the next higher
      {0, '5', 5, {5, 8, 12}},
      {0, 'x', 3, {3, 5, 8}},     // a letter is the number 0 on the number tab
      {1, 'M', 12, {12, 5, 20}},  // Prefix: MAN, MIK, ZUL
      {3, 'M', 12, {12, 3, 8}},   // Description: Middle, Second, Zed
      {3, 'z', 8, {12, 3, 8}},
  };
  // Each case gets a new browse, so the place where the last case ended cannot help the next one.
  // For 'Z' by name ZULU is the last entry: the page of three takes 12 and 5 from before it, and
  // the highlight is on the last row, not the first.
  for (const Case& c : cases) {
    auto b = Files(3);
    ASSERT_TRUE(b->start(c.order, false));
    ASSERT_TRUE(b->locate(c.typed));
    // Without a highlighted row the index could be negative, and the cast to size_t below would
    // turn it into a huge one. The test stops here instead.
    ASSERT_GE(b->selected(), 0);
    EXPECT_EQ(b->rows()[static_cast<std::size_t>(b->selected())].record[0].number, c.highlighted)
        << c.order << " " << c.typed;
    EXPECT_EQ(Numbers(*b), c.page) << c.order << " " << c.typed;
    EXPECT_EQ(dict->Qrxfil40.rec.DATNUMB, c.highlighted);
  }
  // A blank does nothing.
  auto b = Files(3);
  // The highlight is moved to row 1 before the blank is typed, so a locator that jumped to the
  // start would be noticed even though the page stayed the same.
  ASSERT_TRUE(b->start(2, false));
  ASSERT_TRUE(b->lineDown());
  const auto before = Numbers(*b);
  ASSERT_TRUE(b->locate(' '));
  EXPECT_EQ(Numbers(*b), before);
  EXPECT_EQ(b->selected(), 1);
}

TEST_F(BrowseTest, TheThumbDropsAtTheTopTheBottomAndItsStops) {
  AddNumbered(25);
  auto b = Files(5);
  ASSERT_TRUE(b->start(0, false));
  // One stop for each thumb position from 1 to 100, spread evenly from the first entry's number to
  // the last one's.
  ASSERT_EQ(b->numberStops().size(), 100u);
  EXPECT_DOUBLE_EQ(b->numberStops().front(), 1);
  EXPECT_DOUBLE_EQ(b->numberStops().back(), 25);

  ASSERT_TRUE(b->dragThumb(100));
  EXPECT_EQ(Numbers(*b), Range(21, 25));
  EXPECT_EQ(b->thumb(), 100);
  ASSERT_TRUE(b->dragThumb(1));
  EXPECT_EQ(Numbers(*b), Range(1, 5));
  EXPECT_EQ(b->thumb(), 1);
  ASSERT_TRUE(b->dragThumb(50));  // stop 50 is 12.88: the first entry at or after it is 13
  EXPECT_EQ(Numbers(*b), Range(13, 17));
  // Just the two ends are ruled out here. Positions 1 and 100 are what the drops on the first and
  // the last page gave above, so a page in the middle must not show either.
  EXPECT_GT(b->thumb(), 1);
  EXPECT_LT(b->thumb(), 100);

  // Text orders: the stops increase, and every drop shows a page that starts
  // no earlier than the previous drop's.
  ASSERT_TRUE(b->selectOrder(2));
  ASSERT_EQ(b->textStops().size(), 100u);
  long previous = 0;
  // The drops are at 1, 8, 15 and so on up to 99, and the bottom at 100 is checked on its own
  // after the loop. Entry numbers can stand for the name order because F01 to F25 sort like 1 to
  // 25.
  for (int n = 1; n <= 100; n += 7) {
    ASSERT_TRUE(b->dragThumb(n));
    // front() on an empty vector is undefined, so an empty page has to end the test before the
    // next line.
    ASSERT_FALSE(b->empty());
    EXPECT_GE(b->rows().front().record[0].number, previous) << n;
    previous = static_cast<long>(b->rows().front().record[0].number);
  }
  ASSERT_TRUE(b->dragThumb(100));
  EXPECT_EQ(Numbers(*b), Range(21, 25));
}

// By name the entries run 8, 3, 12, 5. The highlighted 5 is the last of them, so the page of two
// is filled from before and shows 12 and 5 with the highlight on the second row.
TEST_F(BrowseTest, ChangingTheOrderKeepsTheHighlightedEntry) {
  AddEntry(3, "BRAVO", "BRV", "Second");
  AddEntry(5, "MIKE", "MIK", "Alpha");
  AddEntry(8, "ALPHA", "ALP", "Zed");
  AddEntry(12, "MANGO", "MAN", "Middle");
  auto b = Files(2);
  ASSERT_TRUE(b->start(0, false));
  ASSERT_TRUE(b->lineDown());  // 5 MIKE
  ASSERT_TRUE(b->selectOrder(2));
  ASSERT_GE(b->selected(), 0);
  EXPECT_EQ(b->rows()[static_cast<std::size_t>(b->selected())].record[0].number, 5);
  EXPECT_EQ(dict->Qrxfil40.rec.DATNUMB, 5);
  EXPECT_EQ(Numbers(*b), (std::vector<long>{12, 5}));
}

TEST_F(BrowseTest, AChildListNeverLeavesItsRange) {
  const std::int32_t a = dict->RegisterFile("AAA.DAT", "AAA");
  const std::int32_t mid = dict->RegisterFile("MID.DAT", "MID");
  const std::int32_t z = dict->RegisterFile("ZZZ.DAT", "ZZZ");
  // The three files get the same five names, so a read that left the range would meet definitions
  // that look right and differ just in their file number. That number is what check compares.
  const char* names[] = {"X:ALPHA", "X:BETA", "X:GAMMA", "X:DELTA", "X:OMEGA"};
  for (std::int32_t file : {a, mid, z})
    for (int i = 0; i < 5; ++i) dict->RegisterField(file, i + 1, names[i], 3, 10);

  for (int order = 0; order < 4; ++order) {
    Browse b(dict->Qrxfld40, "Qrxfld40", {{"FLDNAME", "s16"}}, {FIE_KEY1, FIE_KEY2, FIE_KEY3, FIE_KEY4});
    // The range holds one value, the number of the file, and record[0] of each row shown must
    // equal it in all four orders.
    b.setRange({Value{mid, {}}});
    b.setPageSize(2);
    ASSERT_TRUE(b.start(order, false));
    // The loop over the rows would pass without comparing anything on an empty page, so check
    // first asserts that there are rows. The failed assert leaves the lambda, not the whole test.
    auto check = [&](const char* what) {
      ASSERT_FALSE(b.empty()) << what;
      for (const BrowseRow& r : b.rows()) EXPECT_EQ(r.record[0].number, mid) << what << " order " << order;
    };
    check("first");
    ASSERT_TRUE(b.bottom());
    check("bottom");
    ASSERT_TRUE(b.pageDown());
    check("page down at the end");
    ASSERT_TRUE(b.dragThumb(1));
    check("thumb top");
    ASSERT_TRUE(b.dragThumb(60));
    check("thumb stop");
    // Where the order is by name, 'Z' lies beyond all the names starting with X. The locator must
    // then stay on the file's own rows and not run on into the next file.
    ASSERT_TRUE(b.locate('Z'));
    check("locator past the last");
    ASSERT_TRUE(b.top());
    ASSERT_TRUE(b.pageUp());
    check("page up at the start");
    // Line by line from the top reaches exactly the five definitions.
    std::vector<std::string> seen;
    // Eight steps for five rows. The steps past the end stay on the last row, and a position equal
    // to the one before is not recorded, so the surplus steps do not raise the count.
    for (int i = 0; i < 8; ++i) {
      const std::string pos = b.rows()[static_cast<std::size_t>(b.selected())].position;
      if (seen.empty() || seen.back() != pos) seen.push_back(pos);
      ASSERT_TRUE(b.lineDown());
    }
    EXPECT_EQ(seen.size(), 5u) << "order " << order;
  }

  // A file without definitions: an empty list; an insert is prepared with the
  // file's number.
  Browse empty(dict->Qrxfld40, "Qrxfld40", {{"FLDNAME", "s16"}}, {FIE_KEY1});
  // No definition was registered under 99, so the range matches no row. The list must still start
  // without an error.
  empty.setRange({Value{99, {}}});
  ASSERT_TRUE(empty.start(0, false));
  EXPECT_TRUE(empty.empty());
  // The callback would answer kCompleted. Getting kNoResponse shows that a change does nothing
  // when there is no row to change.
  EXPECT_EQ(empty.update(kChangeRequest, [](std::int32_t) { return kCompleted; }), kNoResponse);
  // Starting at -1 makes the checks below fail if update never calls the form.
  std::int32_t seenNumber = -1, seenRequest = -1;
  empty.update(kInsertRequest, [&](std::int32_t request) {
    seenNumber = dict->Qrxfld40.rec.DATNUMB;
    seenRequest = request;
    return kCancelled;
  });
  EXPECT_EQ(seenNumber, 99);
  EXPECT_EQ(seenRequest, kInsertRequest);
}

TEST_F(BrowseTest, ThePageIsRefilledAroundTheFormsResult) {
  AddNumbered(9);
  auto b = Files(4);
  ASSERT_TRUE(b->start(0, false));
  ASSERT_TRUE(b->lineDown());  // 2

  // Insert: the buffer comes cleared; the added entry is highlighted after.
  EXPECT_EQ(b->update(kInsertRequest,
                      [&](std::int32_t) {
                        // On a list without a range the insert buffer is wholly cleared. A child
                        // list is different: there the parent's number is already filled in.
                        EXPECT_EQ(dict->Qrxfil40.rec, DAT{});
                        dict->Qrxfil40.rec.DATNUMB = 50;
                        dict->Qrxfil40.rec.DATNAME = Pad("NEW", 8);
                        // The callback stands for the form: it writes the record itself and just
                        // reports the outcome. After kCompleted the browse reads its page again
                        // around the record that is in the buffer.
                        return dict->Qrxfil40.Add() == kNoError ? kCompleted : kCancelled;
                      }),
            kCompleted);
  ASSERT_GE(b->selected(), 0);
  EXPECT_EQ(b->rows()[static_cast<std::size_t>(b->selected())].record[0].number, 50);
  // 50 is now the last entry, so the page of four is filled from before it with 7, 8 and 9.
  EXPECT_EQ(Numbers(*b), (std::vector<long>{7, 8, 9, 50}));
  EXPECT_DOUBLE_EQ(b->numberStops().back(), 50);  // stops rebuilt

  // Change: the form gets the highlighted entry; the row shows the change.
  ASSERT_TRUE(b->top());
  ASSERT_TRUE(b->lineDown());
  b->update(kChangeRequest, [&](std::int32_t request) {
    EXPECT_EQ(dict->Qrxfil40.rec.DATNUMB, 2);
    EXPECT_EQ(request, kChangeRequest);
    dict->Qrxfil40.rec.DATNAME = Pad("RENAMED", 8);
    return dict->Qrxfil40.Put() == kNoError ? kCompleted : kCancelled;
  });
  EXPECT_EQ(b->selected(), 1);
  EXPECT_EQ(b->rows()[1].cells[1], "RENAMED ");

  // Delete: the row goes and the page closes up.
  b->update(kDeleteRequest, [&](std::int32_t) { return dict->Qrxfil40.Delete() == kNoError ? kCompleted : kCancelled; });
  // Entry 2 stood on row 1 of the page 1, 2, 3, 4. The highlight stays on that row, where 3 has
  // moved up, 5 is read in at the end, and the buffer follows to 3.
  EXPECT_EQ(Numbers(*b), (std::vector<long>{1, 3, 4, 5}));
  EXPECT_EQ(b->selected(), 1);
  EXPECT_EQ(dict->Qrxfil40.rec.DATNUMB, 3);

  // Cancelled: the same page, the same highlight.
  b->update(kChangeRequest, [&](std::int32_t) {
    dict->Qrxfil40.rec.DATNAME = Pad("UNSAVED", 8);
    return kCancelled;
  });
  EXPECT_EQ(Numbers(*b), (std::vector<long>{1, 3, 4, 5}));
  EXPECT_EQ(b->selected(), 1);
  // The callback changed the buffer and wrote nothing. If the entry were not read again after a
  // cancel, the next form would open with the unsaved name.
  EXPECT_EQ(dict->Qrxfil40.rec.DATNAME, "F03     ");  // read back from the table
  EXPECT_TRUE(presenter->shown.empty());
}

TEST_F(BrowseTest, AFailedReadShowsTheRetrievalErrorNamingTheTable) {
  AddNumbered(8);
  auto b = Files(3);
  ASSERT_TRUE(b->start(0, false));
  // Closing the table under a started browse makes its next read fail. bottom() has to read, so it
  // is the call that meets the error, and the message must come just once.
  dict->Qrxfil40.Close();
  EXPECT_FALSE(b->bottom());
  EXPECT_TRUE(b->failed());
  ASSERT_EQ(presenter->Numbers(), std::vector<int>{35});
  EXPECT_EQ(presenter->shown[0].title, "Record Retrieval Error");
  EXPECT_NE(presenter->shown[0].text.find("record from the Qrxfil40 file.  Returning to previous window."),
            std::string::npos)
      << presenter->shown[0].text;
}

TEST(PopupMenu, ItemsAreEnabledByRowsAndTheSelectRequest) {
  // A tilde in front of an item disables it and a lone minus is a separator. Insert stays enabled
  // in all the cases, Change and Delete need rows, and Select appears where it is offered but is
  // enabled only with both rows and a select request.
  struct Case {
    bool rows, offersSelect, selecting;
    const char* text;
  } cases[] = {
      {true, true, true, "&Insert|&Change|&Delete|-|&Select"},
      {true, true, false, "&Insert|&Change|&Delete|-|~&Select"},
      {false, true, true, "&Insert|~&Change|~&Delete|-|~&Select"},
      {true, false, false, "&Insert|&Change|&Delete"},
      {false, false, false, "&Insert|~&Change|~&Delete"},
  };
  for (const Case& c : cases) EXPECT_EQ(PopupMenuText(c.rows, c.offersSelect, c.selecting), c.text);
}

TEST(FieldType, TheFormsOwnTableOfTypeLetters) {
  const std::pair<const char*, const char*> cases[] = {
      {"L", "Long"}, {"R", "Real"}, {"C", "String"}, {"B", "Byte"}, {"S", "Short"}, {"G", "Group"},
      {"D", "Decimal"}, {"N", ""}, {"M", ""}, {" ", ""}, {"", ""}, {"l", ""},
  };
  // A letter that is not in the table gives an empty text and no error. Case counts: "L" is Long,
  // but "l" is empty.
  for (const auto& [letter, text] : cases) EXPECT_EQ(RecordTypeText(letter), text) << letter;
}

// ---------------------------------------------------------------------------

class FormRecordTest : public BrowseTest {
 protected:
  // The order of the key list decides which key a duplicate message names when several repeat. The
  // two lambdas hold the fixture's this pointer, so a form made here must not outlive the test.
  FormRecord Dat() {
    return FormRecord(dict->Qrxfil40, {{DAT_KEY1, "By Number"}, {DAT_KEY2, "By Prefix"}, {DAT_KEY3, "By Name"}},
                      [this] { return dict->PutQrxfil40(); }, [this] { return dict->DelQrxfil40(); });
  }
};

TEST_F(FormRecordTest, ChangesAreDetectedAgainstTheCopyTakenAtTheStart) {
  AddEntry(1, "ORDERS", "ORD", "Orders");
  FormRecord form = Dat();
  // The copy is taken from the shared buffer, which still holds the entry just added. It has to be
  // taken before the first edit, or that edit would count as the starting state.
  form.takeCopy();
  EXPECT_FALSE(form.changed());
  dict->Qrxfil40.rec.DATDESC = Pad("Other", 30);
  EXPECT_TRUE(form.changed());
  // The comparison is by value and not by a flag: putting the old text back makes the record
  // unchanged again. Pad restores the trailing blanks that the entry was stored with.
  dict->Qrxfil40.rec.DATDESC = Pad("Orders", 30);
  EXPECT_FALSE(form.changed());
}

TEST_F(FormRecordTest, AnInsertNamesTheFirstDuplicatedKey) {
  AddEntry(1, "ORDERS", "ORD", "Orders");
  struct Case {
    std::int32_t number;
    const char* name;
    const char* prefix;
    const char* key;  // nullptr: added
  } cases[] = {
      {1, "OTHER", "OTH", "By Number"},
      {2, "ORDERS", "ORD", "By Prefix"},  // name and prefix repeat both keys 2 and 3
      {3, "orders", "ord", "By Prefix"},  // without regard to case
      {4, "ORDERS", "XYZ", nullptr},
  };
  for (const Case& c : cases) {
    presenter->Reset();
    dict->Qrxfil40.rec = DAT{};
    dict->Qrxfil40.rec.DATNUMB = c.number;
    dict->Qrxfil40.rec.DATNAME = Pad(c.name, 8);
    dict->Qrxfil40.rec.DATPREF = Pad(c.prefix, 3);
    // Kept before the save, so that the check at the end of the round can show that a refused
    // insert leaves the buffer as it was.
    const DAT typed = dict->Qrxfil40.rec;
    FormRecord form = Dat();
    form.takeCopy();
    const FormRecord::Saved saved = form.save(kInsertRequest);
    // Number 4 repeats the name ORDERS under another prefix. That breaks no key, so the insert
    // goes through without a message.
    if (!c.key) {
      EXPECT_EQ(saved, FormRecord::Saved::Done);
      EXPECT_TRUE(presenter->shown.empty());
      continue;
    }
    EXPECT_EQ(saved, FormRecord::Saved::StayOpen) << c.key;
    ASSERT_EQ(presenter->Numbers(), std::vector<int>{24});
    EXPECT_EQ(presenter->shown[0].title, "Duplicate Key Error");
    EXPECT_EQ(presenter->shown[0].text, std::string("Adding this record creates a duplicate entry for the key:") + c.key);
    EXPECT_EQ(dict->Qrxfil40.rec, typed);  // the form keeps what the user typed
  }
  // The entry from the start and number 4. The three refused inserts left no row behind.
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfil40"), 2);
}

TEST_F(FormRecordTest, ADeleteIsConfirmedAndRetriedOnRequest) {
  AddEntry(1, "ORDERS", "ORD", "Orders");
  AddKey(1, "1", "BYNUM");
  struct Case {
    std::vector<Button> answers;
    int failures;  // deletes that fail before one succeeds
    std::int32_t response;
    long remaining;
    std::vector<int> messages;
  } cases[] = {
      {{Button::Cancel}, 0, kCancelled, 1, {32}},
      {{Button::Ok}, 0, kCompleted, 0, {32}},
      {{Button::Ok, Button::Yes}, 1, kCompleted, 0, {32, 18}},
      {{Button::Ok, Button::No}, 1, kCancelled, 1, {32, 18}},
      {{Button::Ok, Button::Cancel}, 1, kCancelled, 1, {32, 18}},
  };
  for (const Case& c : cases) {
    // A case that completes its delete empties the table, so the entry is put back for the next
    // one. FindFile then loads it into the buffer, which is the record that deleteRecord works on.
    if (Count("SELECT count(*) FROM Qrxfil40") == 0) AddEntry(1, "ORDERS", "ORD", "Orders");
    ASSERT_EQ(dict->FindFile("ORDERS", "ORD"), kNoError);
    presenter->Reset();
    for (Button b : c.answers) presenter->Answer(b);
    int failures = c.failures;
    // The delete step fails the given number of times with code 1 and without touching the table,
    // then runs the real delete. With failures 1 the first call returns 1 and the second deletes.
    // No save is made, so the key list and the save step can stay empty.
    FormRecord form(dict->Qrxfil40, {}, nullptr, [&] { return failures-- > 0 ? 1 : dict->DelQrxfil40(); });
    EXPECT_EQ(form.deleteRecord(), c.response);
    EXPECT_EQ(presenter->Numbers(), c.messages);
    EXPECT_EQ(Count("SELECT count(*) FROM Qrxfil40"), c.remaining);
  }
  // Reset runs at the start of a round, so the messages of the last case are still here: the
  // confirmation first, then the question after the failed delete.
  EXPECT_EQ(presenter->shown[0].title, "Confirm Delete");
  EXPECT_EQ(presenter->shown[1].title, "Record Update Error");
  EXPECT_EQ(presenter->shown[1].text,
            "An error was experienced deleting this record.  Do you want to try to save again?");
}

TEST_F(FormRecordTest, AChangeByAnotherStationIsReportedAndOffersAnotherTry) {
  AddEntry(1, "ORDERS", "ORD", "Orders");
  struct Case {
    Button answer;
    FormRecord::Saved saved;
  } cases[] = {
      {Button::No, FormRecord::Saved::CloseUnsaved},
      {Button::Cancel, FormRecord::Saved::StayOpen},
  };
  int round = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(dict->FindFile("ORDERS", "ORD"), kNoError);
    // The row is changed through a second connection after FindFile has read it, so this station's
    // copy is out of date when it saves. The round number makes each update write a new text; the
    // same text twice would change nothing.
    OtherStation(dir).Exec("UPDATE Qrxfil40 SET DATDESC = 'elsewhere " + std::to_string(++round) +
                           "' WHERE DATNUMB = 1");
    presenter->Reset();
    // Answers are queued in the order of the messages: this one is for 15, the next one for the
    // question 16.
    presenter->Answer(Button::Ok);  // "Update Operation Error"
    presenter->Answer(c.answer);
    FormRecord form = Dat();
    form.takeCopy();
    dict->Qrxfil40.rec.DATDESC = Pad("Mine", 30);
    EXPECT_EQ(form.save(kChangeRequest), c.saved);
    ASSERT_EQ(presenter->Numbers(), (std::vector<int>{15, 16}));
    EXPECT_EQ(presenter->shown[0].text, "This record was changed by another station.");
    EXPECT_EQ(presenter->shown[1].text,
              "An error was experienced changing this record.  Do you want to try to save again?");
  }
  // Yes writes again.
  presenter->Reset();
  presenter->Answer(Button::Yes);
  int tries = 0;
  // The save step fails once and then succeeds without writing anything. Its plain error code
  // brings up the question 16 alone, and Yes leads to exactly one more try.
  FormRecord form(dict->Qrxfil40, {}, [&] { return ++tries == 1 ? 1 : 0; }, nullptr);
  EXPECT_EQ(form.save(kChangeRequest), FormRecord::Saved::Done);
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(presenter->Numbers(), std::vector<int>{16});
}

TEST_F(FormRecordTest, TheCloseQuestionFollowsTheRecordAndTheAnswer) {
  AddEntry(1, "ORDERS", "ORD", "Orders");
  struct Case {
    const char* what;
    std::int32_t request, response;
    bool change;
    CloseQuestion question;
    Button answer;
    FormRecord::Close expect;
    int message;  // 0: none asked
  } cases[] = {
      {"unchanged", kChangeRequest, kCancelled, false, CloseQuestion::ConfirmCancel, Button::Yes,
       FormRecord::Close::Close, 0},
      {"saved already", kChangeRequest, kCompleted, true, CloseQuestion::ConfirmCancel, Button::No,
       FormRecord::Close::Close, 0},
      {"cancel: yes", kChangeRequest, kCancelled, true, CloseQuestion::ConfirmCancel, Button::Yes,
       FormRecord::Close::Close, 23},
      {"cancel: no", kInsertRequest, kCancelled, true, CloseQuestion::ConfirmCancel, Button::No,
       FormRecord::Close::StayOpen, 23},
      {"save: yes", kChangeRequest, kCancelled, true, CloseQuestion::OfferSave, Button::Yes, FormRecord::Close::Save,
       33},
      {"save: no", kChangeRequest, kCancelled, true, CloseQuestion::OfferSave, Button::No, FormRecord::Close::Close,
       33},
      {"save: cancel", kChangeRequest, kCancelled, true, CloseQuestion::OfferSave, Button::Cancel,
       FormRecord::Close::StayOpen, 33},
  };
  for (const Case& c : cases) {
    // The buffer is read again for each case, because a changed case edits it and nothing is
    // saved. closeRequest just returns Save and leaves the writing to the caller: had "save: yes"
    // stored "Changed", the next case would find no difference and ask nothing.
    ASSERT_EQ(dict->FindFile("ORDERS", "ORD"), kNoError);
    FormRecord form = Dat();
    form.takeCopy();
    if (c.change) dict->Qrxfil40.rec.DATDESC = Pad("Changed", 30);
    presenter->Reset();
    presenter->Answer(c.answer);
    EXPECT_EQ(form.closeRequest(c.request, c.response, c.question), c.expect) << c.what;
    // The braces build a list with one element, the message number. Parentheses would build a list
    // of that many zeros.
    EXPECT_EQ(presenter->Numbers(), c.message ? std::vector<int>{c.message} : std::vector<int>{}) << c.what;
  }
}

}  // namespace
}  // namespace vsk
