/*
 * Checks the numbered standard messages from the last error to the button handed back. Each test
 * installs a recording presenter, which stands in for the screen: it keeps what was shown, answers
 * with queued buttons or the default, and notes program stops. The last error has to be set before
 * a message is built, because some texts quote its description and code. The stop mark is shared
 * state that a newly installed presenter clears, so the tests don't disturb one another.
 */
#include "runtime/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/errors.h"
#include "tests/support/recording_presenter.h"

namespace vsk {
namespace {

using testing::RecordingPresenter;

// One expected message. The last field also selects which outcome the test checks: a message with
// a final text must stop the program, one without must hand back a button.
struct Case {
  int number;
  int error;  // last error code before the message
  std::string title;
  std::string text;
  Icon icon;
  Buttons buttons;
  Button defaultButton;
  std::string final;  // "" when the message returns
};

// T1 is "C:/DATA/VESKOR22/!Qrxfil40   " (its trailing blanks are dropped).
const std::vector<Case>& Table() {
  const Icon W = Icon::Warning, Q = Icon::Question;
  // Built on the first call and kept, so the reference returned stays valid for the caller's loop.
  static const std::vector<Case> cases = {
      {1, 47, "Invalid File",
       "Error: (Invalid Record Declaration (47)) accessing C:/DATA/VESKOR22/!Qrxfil40.  Press OK to end this "
       "application.",
       W, Buttons::Ok, Button::Ok, "Invalid File!"},
      {3, 40, "Key Rebuild Error",
       "Error: (Creates Duplicate Key (40)) repairing key for C:/DATA/VESKOR22/!Qrxfil40.  Press OK to end this "
       "application.",
       W, Buttons::Ok, Button::Ok, "Error Rebuilding Key!"},
      {4, 2, "File Creation Error",
       "Error: (File Not Found (2)) creating C:/DATA/VESKOR22/!Qrxfil40.  Press OK to end this application.", W,
       Buttons::Ok, Button::Ok, "File Creation Error!"},
      {5, 5, "File Creation Error",
       "Error: (Access Denied (5)) opening created file:C:/DATA/VESKOR22/!Qrxfil40.  Press OK to end this "
       "application.",
       W, Buttons::Ok, Button::Ok, "File Creation Error!"},
      {14, 40, "Record Insert Error",
       "An error was experienced during the update of record.  Error: Creates Duplicate Key (40).", W, Buttons::Ok,
       Button::Ok, ""},
      {15, 89, "Update Operation Error", "This record was changed by another station.", W, Buttons::Ok, Button::Ok,
       ""},
      {15, 0, "Update Operation Error", "This record was changed by another station.", W, Buttons::Ok, Button::Ok,
       ""},
      {15, 5, "Update Operation Error",
       "An error (Access Denied (5)) was experienced when attempting to update a record from the file.  Probable "
       "Cause: C:/DATA/VESKOR22/!Qrxfil40.",
       W, Buttons::Ok, Button::Ok, ""},
      {16, 5, "Record Update Error",
       "An error was experienced changing this record.  Do you want to try to save again?", W, Buttons::YesNoCancel,
       Button::Cancel, ""},
      {17, 5, "Delete Operation Error",
       "An error (Access Denied (5)) was experienced when attempting to delete a record from the file "
       "C:/DATA/VESKOR22/!Qrxfil40.",
       W, Buttons::Ok, Button::Ok, ""},
      {18, 5, "Record Update Error",
       "An error was experienced deleting this record.  Do you want to try to save again?", W, Buttons::YesNoCancel,
       Button::Cancel, ""},
      {23, 0, "Update Cancelled", "Are you sure you want to cancel?", Q, Buttons::YesNo, Button::No, ""},
      {24, 40, "Duplicate Key Error",
       "Adding this record creates a duplicate entry for the key:C:/DATA/VESKOR22/!Qrxfil40", W, Buttons::Ok,
       Button::Ok, ""},
      {27, 0, "Cancel Request", "Are you certain you want to stop loading C:/DATA/VESKOR22/!Qrxfil40?", Q,
       Buttons::OkCancel, Button::Cancel, ""},
      {30, 5, "File Access Error",
       "File (C:/DATA/VESKOR22/!Qrxfil40) could not be opened.  Error: Access Denied (5).", W, Buttons::Ok,
       Button::Ok, ""},
      {32, 0, "Confirm Delete",
       "You've selected to delete the highlighted record.  Press OK to confirm deletion of this record.", Q,
       Buttons::OkCancel, Button::Cancel, ""},
      {33, 0, "Update Cancelled", "Do you want to save the changes to this record?", Q, Buttons::YesNoCancel,
       Button::No, ""},
      {35, 33, "Record Retrieval Error",
       "Error: (Record Not Available (33)) attempting to access a record from the C:/DATA/VESKOR22/!Qrxfil40 file. "
       " Returning to previous window.",
       W, Buttons::Ok, Button::Ok, ""},
  };
  return cases;
}

// The three trailing blanks matter: the expected texts continue right after the name, as in
// "!Qrxfil40.  Press OK", so an untrimmed name would fail the comparison.
const char* kT1 = "C:/DATA/VESKOR22/!Qrxfil40   ";

// Runs each row twice, once shown through StandardMessage and once only built. Message 15 has
// three rows because its text depends on the error: with 89 or 0 it says that another station
// changed the record, with 5 it names the error and the file.
TEST(StandardMessage, EveryMessageOfTheTable) {
  for (const Case& c : Table()) {
    // A new presenter for each row clears the stop left by the row before. Without it the
    // StopRequested check of a returning message would fail after a stopping one.
    RecordingPresenter p;
    // The message takes its error from this shared state, not from an argument: code 2 becomes
    // "File Not Found (2)" in the text of message 4.
    SetLastError(c.error);
    Button pressed = StandardMessage(c.number, kT1);
    // Fatal on purpose, since shown[0] is read next and doesn't exist if nothing was shown.
    ASSERT_EQ(p.shown.size(), 1u) << c.number;
    const MessageSpec& m = p.shown[0];
    EXPECT_EQ(m.number, c.number);
    EXPECT_EQ(m.title, c.title) << c.number;
    EXPECT_EQ(m.text, c.text) << c.number;
    EXPECT_EQ(m.icon, c.icon) << c.number;
    EXPECT_EQ(m.buttons, c.buttons) << c.number;
    EXPECT_EQ(m.defaultButton, c.defaultButton) << c.number;
    if (c.final.empty()) {
      EXPECT_TRUE(p.stops.empty()) << c.number;
      EXPECT_EQ(pressed, c.defaultButton) << c.number;  // the presenter answered with the default
      EXPECT_FALSE(StopRequested());
    } else {
      EXPECT_EQ(p.stops, std::vector<std::string>{c.final}) << c.number;
      // A message that ends the program reports None, although the presenter answered its only
      // button, Ok. A caller can therefore tell a stop from an ordinary answer.
      EXPECT_EQ(pressed, Button::None) << c.number;
      EXPECT_TRUE(StopRequested()) << c.number;
    }
    // Building the message shows nothing.
    p.Reset();
    // The last error is still the one set for this row, so building again must give the same text.
    EXPECT_EQ(BuildStandardMessage(c.number, kT1).text, c.text);
    EXPECT_TRUE(p.shown.empty());
  }
}

// Message 2 is not in the table because its outcome depends on the answer: Yes returns to the
// caller so that the key can be rebuilt, No stops the program. Each half has its own scope and
// presenter, so neither the queued answer nor the stop of one reaches the other.
TEST(StandardMessage, InvalidKeyAsksAndEndsOnNo) {
  {
    RecordingPresenter p;
    p.Answer(Button::Yes);
    EXPECT_EQ(StandardMessage(2, kT1), Button::Yes);
    ASSERT_EQ(p.shown.size(), 1u);
    EXPECT_EQ(p.shown[0].title, "Invalid Key");
    EXPECT_EQ(p.shown[0].text, "C:/DATA/VESKOR22/!Qrxfil40 key file is invalid.  Do you want to rebuild the key?");
    EXPECT_EQ(p.shown[0].icon, Icon::Question);
    EXPECT_EQ(p.shown[0].buttons, Buttons::YesNo);
    EXPECT_EQ(p.shown[0].defaultButton, Button::Yes);
    EXPECT_TRUE(p.stops.empty());
    EXPECT_FALSE(StopRequested());
  }
  {
    RecordingPresenter p;
    p.Answer(Button::No);
    // The caller gets None here, not No, because the stop has already been requested.
    EXPECT_EQ(StandardMessage(2, kT1), Button::None);
    EXPECT_EQ(p.stops, std::vector<std::string>{"Invalid Key!"});
    EXPECT_TRUE(StopRequested());
  }
}

// Queued answers are used up in order, one for each message shown. Yes for 16 and Ok for 32 differ
// from their default, Cancel, which shows that the presenter's answer is returned and not the
// message's own default. The file name can be left out for these messages.
TEST(StandardMessage, ReturnsTheButtonPressed) {
  RecordingPresenter p;
  p.Answer(Button::Yes);
  p.Answer(Button::No);
  p.Answer(Button::Ok);
  EXPECT_EQ(StandardMessage(16), Button::Yes);
  EXPECT_EQ(StandardMessage(33), Button::No);
  EXPECT_EQ(StandardMessage(32), Button::Ok);
  EXPECT_EQ(p.Numbers(), (std::vector<int>{16, 33, 32}));
}

TEST(StandardMessage, ErrorDescriptionOfDriverErrorsAndItsLength) {
  RecordingPresenter p;
  // Text and code both carry trailing blanks, and both must lose them before they are joined as
  // "disk I/O error (522)".
  SetDriverError("disk I/O error   ", "522  ");
  EXPECT_EQ(BuildStandardMessage(30, "T").text, "File (T) could not be opened.  Error: disk I/O error (522).");

  // E is at most 150 characters.
  SetDriverError(std::string(200, 'x'), "1");
  std::string text = BuildStandardMessage(30, "T").text;
  const std::string head = "File (T) could not be opened.  Error: ";
  ASSERT_EQ(text.substr(0, head.size()), head);
  // The limit covers the whole description, code included: 38 characters of head, 150 of
  // description and the closing period make 189. The period is added after the cut and so is not
  // lost.
  EXPECT_EQ(text.size(), head.size() + 150 + 1);
  EXPECT_EQ(text.back(), '.');
}

// An unknown number also returns None, as a stop does, so only StopRequested or the presenter's
// record tells the two apart.
TEST(StandardMessage, UnknownNumberShowsNothing) {
  RecordingPresenter p;
  EXPECT_EQ(StandardMessage(99, "x"), Button::None);
  EXPECT_TRUE(p.shown.empty());
  EXPECT_TRUE(p.stops.empty());
}

TEST(StopProgram, ReachesThePresenterAndMarksTheStop) {
  RecordingPresenter p;
  EXPECT_FALSE(StopRequested());
  StopProgram("Disk Error");
  EXPECT_EQ(p.stops, std::vector<std::string>{"Disk Error"});
  EXPECT_TRUE(StopRequested());
  RecordingPresenter fresh;  // a newly installed presenter starts a run of its own
  EXPECT_FALSE(StopRequested());
}

}  // namespace
}  // namespace vsk
