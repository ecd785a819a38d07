// Every standard message shown in a real message box: its exact title, text,
// icon, buttons and default button, and the final message of the orderly stop.
#include <QMessageBox>
#include <QPushButton>

#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/ui/messagebox.h"
#include "tests/shell/shelltest.h"

namespace vsk::testing {
namespace {

using QMB = QMessageBox;

// A copy of what a message box showed, taken while the box is up, so that the checks can run after
// StandardMessage has returned. The defaults, no icon and no default button, stay when there is
// nothing to copy.
struct Seen {
  QString title, text;
  QMB::Icon icon = QMB::NoIcon;
  QMB::StandardButtons buttons;
  QMB::StandardButton defaultButton = QMB::NoButton;
};

// qobject_cast gives null for a widget that is not a QMessageBox. The result is then an untouched
// Seen, which fails the later comparisons of title and text.
Seen Read(QWidget* w) {
  Seen s;
  auto* box = qobject_cast<QMessageBox*>(w);
  if (!box) return s;
  s.title = box->windowTitle();
  s.text = box->text();
  s.icon = box->icon();
  s.buttons = box->standardButtons();
  // defaultButton() is a pointer and null when the box has no default. The guard leaves NoButton
  // in that case, and otherwise standardButton() turns the pointer back into the enum value that
  // the tables hold.
  if (box->defaultButton()) s.defaultButton = box->standardButton(box->defaultButton());
  return s;
}

class MessagesTest : public ShellTest {};

TEST_F(MessagesTest, EachMessageShowsItsTitleTextIconAndButtons) {
  const std::string t1 = "/data/dir/VESKOR22/!Qrxfil40";
  // The expected error text is the wording of the code given to SetLastError below, followed by
  // its number. Taking the wording from ErrorText keeps the table right if that wording changes.
  const std::string e = ErrorText(kFileNotFound) + " (2)";
  struct Case {
    int n;
    const char* title;
    std::string text;
    QMB::Icon icon;
    QMB::StandardButtons buttons;
    QMB::StandardButton def;
    // Null for a message that returns to its caller. The value also selects which group of checks
    // runs after the call.
    const char* final;  // the final message when the message ends the program
  } cases[] = {
      {1, "Invalid File", "Error: (" + e + ") accessing " + t1 + ".  Press OK to end this application.", QMB::Warning,
       QMB::Ok, QMB::Ok, "Invalid File!"},
      {2, "Invalid Key", t1 + " key file is invalid.  Do you want to rebuild the key?", QMB::Question,
       QMB::Yes | QMB::No, QMB::Yes, nullptr},
      {3, "Key Rebuild Error", "Error: (" + e + ") repairing key for " + t1 + ".  Press OK to end this application.",
       QMB::Warning, QMB::Ok, QMB::Ok, "Error Rebuilding Key!"},
      {4, "File Creation Error", "Error: (" + e + ") creating " + t1 + ".  Press OK to end this application.",
       QMB::Warning, QMB::Ok, QMB::Ok, "File Creation Error!"},
      {5, "File Creation Error",
       "Error: (" + e + ") opening created file:" + t1 + ".  Press OK to end this application.", QMB::Warning,
       QMB::Ok, QMB::Ok, "File Creation Error!"},
      {14, "Record Insert Error", "An error was experienced during the update of record.  Error: " + e + ".",
       QMB::Warning, QMB::Ok, QMB::Ok, nullptr},
      {15, "Update Operation Error",
       "An error (" + e + ") was experienced when attempting to update a record from the file.  Probable Cause: " +
           t1 + ".",
       QMB::Warning, QMB::Ok, QMB::Ok, nullptr},
      {16, "Record Update Error", "An error was experienced changing this record.  Do you want to try to save again?",
       QMB::Warning, QMB::Yes | QMB::No | QMB::Cancel, QMB::Cancel, nullptr},
      {17, "Delete Operation Error",
       "An error (" + e + ") was experienced when attempting to delete a record from the file " + t1 + ".",
       QMB::Warning, QMB::Ok, QMB::Ok, nullptr},
      {18, "Record Update Error", "An error was experienced deleting this record.  Do you want to try to save again?",
       QMB::Warning, QMB::Yes | QMB::No | QMB::Cancel, QMB::Cancel, nullptr},
      {23, "Update Cancelled", "Are you sure you want to cancel?", QMB::Question, QMB::Yes | QMB::No, QMB::No,
       nullptr},
      {24, "Duplicate Key Error", "Adding this record creates a duplicate entry for the key:" + t1, QMB::Warning,
       QMB::Ok, QMB::Ok, nullptr},
      {27, "Cancel Request", "Are you certain you want to stop loading " + t1 + "?", QMB::Question,
       QMB::Ok | QMB::Cancel, QMB::Cancel, nullptr},
      {30, "File Access Error", "File (" + t1 + ") could not be opened.  Error: " + e + ".", QMB::Warning, QMB::Ok,
       QMB::Ok, nullptr},
      {32, "Confirm Delete",
       "You've selected to delete the highlighted record.  Press OK to confirm deletion of this record.",
       QMB::Question, QMB::Ok | QMB::Cancel, QMB::Cancel, nullptr},
      {33, "Update Cancelled", "Do you want to save the changes to this record?", QMB::Question,
       QMB::Yes | QMB::No | QMB::Cancel, QMB::No, nullptr},
      {35, "Record Retrieval Error",
       "Error: (" + e + ") attempting to access a record from the " + t1 +
           " file.  Returning to previous window.",
       QMB::Warning, QMB::Ok, QMB::Ok, nullptr},
  };
  // Presenter, recorded exit codes and prepared answers are made anew for each case, so a box or a
  // stop left over from one message cannot satisfy the checks of the next.
  for (const Case& c : cases) {
    std::vector<int> ended;
    // The callback receives the exit code of the orderly stop. Recording it instead of leaving the
    // process lets the loop go on to the next message.
    ui::MessageBoxPresenter presenter("Veskor 2.2", [&ended](int code) { ended.push_back(code); });
    SetMessagePresenter(&presenter);
    // The error is not an argument of StandardMessage. It has to be set before the call, because
    // the texts containing e take it from the last error.
    SetLastError(kFileNotFound);
    Seen seen, final;
    ModalAnswers answers;
    answers.Add([&seen](QWidget* w) {
      seen = Read(w);
      // The default button answers.
      qobject_cast<QMessageBox*>(w)->defaultButton()->click();
    });
    // This second answer is for the final message, which comes up after the first box when the
    // program ends. It is queued for every case, but a message that returns to its caller leaves
    // it unused.
    answers.Add([&final](QWidget* w) {
      final = Read(w);
      qobject_cast<QMessageBox*>(w)->button(QMB::Ok)->click();
    });
    // The three blanks added here are absent from every expected text: the message must drop
    // trailing blanks from its argument.
    Button pressed = StandardMessage(c.n, t1 + "   ");
    SCOPED_TRACE("message " + std::to_string(c.n));
    EXPECT_EQ(seen.title.toStdString(), c.title);
    EXPECT_EQ(seen.text.toStdString(), c.text);
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.buttons, c.buttons);
    EXPECT_EQ(seen.defaultButton, c.def);
    if (c.final) {
      // Although OK was clicked, an ending message returns None. For message 1 the order is the
      // "Invalid File" box, then "Invalid File!" under the program's title, then one call of the
      // callback with kStopExitCode.
      EXPECT_EQ(pressed, Button::None);
      EXPECT_EQ(final.text.toStdString(), c.final);
      EXPECT_EQ(final.title.toStdString(), "Veskor 2.2");
      EXPECT_EQ(ended, std::vector<int>{ui::kStopExitCode});
    } else {
      // Two answers were queued and one was used, which shows that no final message followed.
      EXPECT_EQ(answers.answered(), 1);
      EXPECT_TRUE(ended.empty());
      // The first handler clicked the default button, so the result must be that same button in
      // the runtime's own enum. Message 16 defaults to Cancel and falls through to Button::Cancel.
      const Button expect = c.def == QMB::Ok ? Button::Ok : c.def == QMB::Yes ? Button::Yes
                          : c.def == QMB::No ? Button::No : Button::Cancel;
      EXPECT_EQ(pressed, expect);
    }
    EXPECT_EQ(answers.unexpected(), 0);
    // The presenter was installed by address and is a local of this loop body, so it is taken out
    // before it is destroyed.
    SetMessagePresenter(nullptr);
  }
}

TEST_F(MessagesTest, ChangedByAnotherStationHasItsOwnText) {
  ui::MessageBoxPresenter presenter("Veskor 2.2", [](int) {});
  SetMessagePresenter(&presenter);
  // Message 15 normally reports the error and a probable cause, as in the table above with
  // kFileNotFound. With either of these two codes it shows the fixed sentence instead, and the
  // argument "whatever" must not appear.
  for (int code : {kNoError, kChangedByOther}) {
    SetLastError(code);
    Seen seen;
    ModalAnswers answers;
    answers.Add([&seen](QWidget* w) {
      seen = Read(w);
      qobject_cast<QMessageBox*>(w)->button(QMB::Ok)->click();
    });
    EXPECT_EQ(StandardMessage(15, "whatever"), Button::Ok);
    EXPECT_EQ(seen.text.toStdString(), "This record was changed by another station.") << code;
  }
  SetMessagePresenter(nullptr);
}

TEST_F(MessagesTest, AnswersAreTheButtonsPressedAndClosingTheBoxChangesNothing) {
  ui::MessageBoxPresenter presenter("Veskor 2.2", [](int) {});
  SetMessagePresenter(&presenter);
  struct Case {
    int n;
    QMB::StandardButton press;  // NoButton: the box is closed with Esc
    Button expect;
  } cases[] = {
      {16, QMB::Yes, Button::Yes}, {16, QMB::No, Button::No},        {33, QMB::Cancel, Button::Cancel},
      {27, QMB::Ok, Button::Ok},   {32, QMB::NoButton, Button::Cancel}, {33, QMB::NoButton, Button::Cancel},
  };
  for (const Case& c : cases) {
    ModalAnswers answers;
    answers.Add([&c](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      // reject() ends the box without a click on any button. For messages 32 and 33, which both
      // offer Cancel, the caller must still receive Button::Cancel.
      if (c.press == QMB::NoButton) box->reject();
      else box->button(c.press)->click();
    });
    EXPECT_EQ(StandardMessage(c.n, "T"), c.expect) << c.n;
  }
  SetMessagePresenter(nullptr);
}

TEST_F(MessagesTest, TextsAreShownAsPlainText) {
  // A table name is shown as written, never read as markup.
  MessageSpec spec{24, "Duplicate Key Error", "key:<b>NAME</b> & co", Icon::Warning, Buttons::Ok, Button::Ok};
  // MakeMessageBox builds the box without running it, so no answer has to be queued. The caller
  // owns the result, hence the unique_ptr. With Qt's automatic text format the <b> in the name
  // could be taken for markup.
  std::unique_ptr<QMessageBox> box(ui::MakeMessageBox(spec));
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(box->text(), "key:<b>NAME</b> & co");
}

}  // namespace
}  // namespace vsk::testing
