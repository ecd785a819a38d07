// The toolkit-free rules behind the window services: list format texts, the
// placement restore plan, the help topics and search, and thread numbers.
#include <gtest/gtest.h>

#include "runtime/ui/help.h"
#include "runtime/ui/listformat.h"
#include "runtime/ui/placement.h"
#include "runtime/threads.h"

namespace vsk::ui {
namespace {

// A column reads as width, alignment letter, indent in brackets, | for a right border, M for
// resizable, then ~header~ and @picture@. Nothing separates columns: the second begins at the 60
// right after the first picture's closing @. It has no | or M, so those marks must not carry over
// from the first.
TEST(ListFormat, ReadsEveryPartOfAColumn) {
  auto cols = ParseListFormat("24L(0)|M~Datnumb~@n6@60R(2)~Datdesc~@s30@");
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0].width, 24);
  EXPECT_EQ(cols[0].align, 'L');
  EXPECT_TRUE(cols[0].hasIndent);
  EXPECT_EQ(cols[0].indent, 0);
  EXPECT_TRUE(cols[0].rightBorder);
  EXPECT_TRUE(cols[0].resizable);
  EXPECT_EQ(cols[0].header, "Datnumb");
  EXPECT_EQ(cols[0].picture, "n6");
  EXPECT_EQ(cols[1].width, 60);
  EXPECT_EQ(cols[1].align, 'R');
  EXPECT_EQ(cols[1].indent, 2);
  EXPECT_FALSE(cols[1].rightBorder);
  EXPECT_FALSE(cols[1].resizable);
  EXPECT_EQ(cols[1].header, "Datdesc");
  EXPECT_EQ(cols[1].picture, "s30");
}

// Parsing and then writing must give back the same text, so a column has to carry more than its
// values: 10C must not return as 10C(0), which hasIndent tells apart, and modifier letters and a
// header's own alignment must keep their places.
TEST(ListFormat, WritesBackTheSameText) {
  const char* formats[] = {
      "24L(0)|M~Datnumb~@n6@60L(0)|M~Datdesc~@s30@32L(0)|M~Datname~@s8@12L(0)|M~Datpref~@s3@4L(0)|M~Creflag~@s1@"
      "4L(0)|M~Rclflag~@s1@24L(0)|M~Recleng~@n6@",
      "48L(0)|M~Key Name~@s12@60L(0)|M~Description~@s30@4L(0)|M~Unique~@s1@",
      "40L(2)|M~Del. Rec #~C(0)@s10@40R(2)|M~Field 01~@s50@",  // header alignment after the header
      "280L(2)F~File Structure~@s70@",                         // another modifier letter kept
      "10C@n3@",                                               // no header
      "",
  };
  for (const char* f : formats) {
    EXPECT_EQ(WriteListFormat(ParseListFormat(f)), f) << f;
  }
}

// The writer takes the width from the column as it stands now, so 60 becomes 85 and the rest of
// the text is unchanged.
TEST(ListFormat, ChangedWidthsAreWrittenIntoTheText) {
  auto cols = ParseListFormat("24L(0)|M~Datnumb~@n6@60L(0)|M~Datdesc~@s30@");
  cols[1].width = 85;
  EXPECT_EQ(WriteListFormat(cols), "24L(0)|M~Datnumb~@n6@85L(0)|M~Datdesc~@s30@");
}

// A text that breaks off still yields the column begun so far, provided a width was read; without
// a width there is no column.
TEST(ListFormat, DamagedTextsEndTheListQuietly) {
  struct Case {
    const char* text;
    std::size_t columns;
  } cases[] = {
      {"garbage", 0},                   // no width: nothing to read
      {"24L(0)|M~Unclosed header", 1},  // header runs to the end
      {"24L(0~X~@n6@", 1},              // indent without its bracket
      {"24L~A~@n6", 1},                 // picture without its end
      {"999999999999L~Wide~@s1@", 1},   // an absurd width is capped, not overflowed
      {"24L~A~@n6@xyz", 1},             // trailing text that is no column
  };
  for (const Case& c : cases) {
    auto cols = ParseListFormat(c.text);
    EXPECT_EQ(cols.size(), c.columns) << c.text;
    for (const auto& col : cols) EXPECT_GE(col.width, 0) << c.text;
  }
  EXPECT_LE(ParseListFormat("999999999999L~Wide~@s1@")[0].width, 1000000);
}

// The stored values are X, Y, width, height and the Maximize text; the expected plan is touch,
// move, X, Y, width, height and maximize. The 50 and 40 given to PlanRestore are the window's own
// size, so a fixed-size window is planned as 50 by 40 even when 999 by 999 is stored.
TEST(PlacementPlan, FollowsTheRestoreRules) {
  struct Case {
    const char* what;
    StoredPlacement stored;
    bool maximisedNow, resizable;
    PlacementPlan expect;
  } cases[] = {
      {"nothing stored", {0, 0, 0, 0, ""}, false, true, {false}},
      {"X of 0 restores nothing, not even Maximize", {0, 20, 100, 80, "Yes"}, false, true, {false}},
      {"full placement", {10, 20, 100, 80, "No"}, false, true, {true, true, 10, 20, 100, 80, false}},
      {"maximised", {10, 20, 100, 80, "Yes"}, false, true, {true, true, 10, 20, 100, 80, true}},
      {"Y of 0: no move, Maximize still read", {10, 0, 100, 80, "Yes"}, false, true, {true, false, 0, 0, 0, 0, true}},
      {"no size stored", {10, 20, 0, 80, "No"}, false, true, {true, false, 0, 0, 0, 0, false}},
      {"fixed size keeps its own size", {10, 20, 999, 999, "No"}, false, false, {true, true, 10, 20, 50, 40, false}},
      {"fixed size needs no stored size", {10, 20, 0, 0, ""}, false, false, {true, true, 10, 20, 50, 40, false}},
      {"already maximised: only Maximize", {10, 20, 100, 80, "No"}, true, true, {true, false, 0, 0, 0, 0, false}},
      {"Maximize is exact", {10, 20, 100, 80, "yes"}, false, true, {true, true, 10, 20, 100, 80, false}},
      {"negative positions are positions", {-30, 20, 100, 80, "No"}, false, true, {true, true, -30, 20, 100, 80, false}},
  };
  for (const Case& c : cases) {
    PlacementPlan p = PlanRestore(c.stored, c.maximisedNow, c.resizable, 50, 40);
    EXPECT_EQ(p.touch, c.expect.touch) << c.what;
    EXPECT_EQ(p.move, c.expect.move) << c.what;
    EXPECT_EQ(p.maximize, c.expect.maximize) << c.what;
    // Without a move the plan's position and size have no meaning, so they are not compared.
    if (p.move) {
      EXPECT_EQ(p.x, c.expect.x) << c.what;
      EXPECT_EQ(p.y, c.expect.y) << c.what;
      EXPECT_EQ(p.width, c.expect.width) << c.what;
      EXPECT_EQ(p.height, c.expect.height) << c.what;
    }
  }
}

TEST(HelpTopics, ReadsAnchorsTitlesAndText) {
  const char* html =
      "<html><body><h2><a name=\"Contents\"></a>Contents</h2><p>Start &amp; here.</p>"
      "<h2><a name=\"Scanning_the_File\"></a>Scanning the File</h2><p>The <b>grid</b> shows records.</p>"
      "<h2>No anchor</h2><p>skipped</p>"
      "<h2 id=\"Using_Help\">How to Use Help</h2><p>Press F1.</p></body></html>";
  // Four headings give three topics: the one without an anchor is dropped with its paragraph,
  // which must not run on into the topic before it. The anchor may be a name inside the heading or
  // the id of the h2 itself.
  auto topics = ParseHelpTopics(html);
  ASSERT_EQ(topics.size(), 3u);
  EXPECT_EQ(topics[0].anchor, "Contents");
  EXPECT_EQ(topics[0].text, "Start & here.");
  EXPECT_EQ(topics[1].anchor, "Scanning_the_File");
  EXPECT_EQ(topics[1].title, "Scanning the File");
  EXPECT_EQ(topics[1].text, "The grid shows records.");
  EXPECT_EQ(topics[2].anchor, "Using_Help");

  // The results are indexes into topics. Case is ignored and one topic must hold all the words:
  // grid is in topic 1 and F1 in topic 2, so asking for both finds nothing.
  EXPECT_EQ(SearchHelpTopics(topics, "GRID records"), std::vector<std::size_t>{1});
  EXPECT_EQ(SearchHelpTopics(topics, "scanning"), std::vector<std::size_t>{1});
  EXPECT_TRUE(SearchHelpTopics(topics, "grid f1").empty());
  EXPECT_TRUE(SearchHelpTopics(topics, "   ").empty());

  EXPECT_EQ(HelpAnchor("~Scanning_the_File"), "Scanning_the_File");
  EXPECT_EQ(HelpAnchor(""), "Contents");
  EXPECT_TRUE(ParseHelpTopics("<h2 unterminated").empty());
}

TEST(Threads, CommandsTakeTheLowestFreeNumberFromTwo) {
  EXPECT_EQ(CurrentThread(), kFrameThread);
  ThreadHold first, second;
  // StartThread runs the body before it returns, with the new number as CurrentThread. The
  // ThreadHold made inside is assigned to a variable that outlives the body, which keeps the
  // number taken afterwards.
  int n1 = StartThread([&] { first = ThreadHold(CurrentThread()); });
  int n2 = StartThread([&] { second = ThreadHold(CurrentThread()); });
  EXPECT_EQ(n1, 2);
  EXPECT_EQ(n2, 3);
  EXPECT_EQ(CurrentThread(), kFrameThread);
  // A command whose body ended without a window frees its number at once.
  EXPECT_EQ(StartThread([] {}), 4);
  EXPECT_FALSE(ThreadRunning(4));
  first.reset();
  EXPECT_FALSE(ThreadRunning(2));
  int inner = 0;
  // While this body runs it has 2 itself and second still holds 3, so the nested start gets 4.
  // Neither body leaves a hold, so 3 alone remains.
  EXPECT_EQ(StartThread([&] { inner = StartThread([] {}); }), 2);  // the freed number comes back first
  EXPECT_EQ(inner, 4);
  EXPECT_EQ(RunningThreads(), std::vector<int>{3});
  {
    ThreadScope scope(3);
    EXPECT_EQ(CurrentThread(), 3);
  }
  EXPECT_EQ(CurrentThread(), kFrameThread);
}

}  // namespace
}  // namespace vsk::ui
