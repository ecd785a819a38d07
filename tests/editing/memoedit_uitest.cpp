// The memo editor: over a fake memo block for its own rules (the 252-byte
// limit, what is written and when, resizing), and over real memo files
// through the record form, checked as bytes on disk.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <filesystem>

#include "editing/ui/changerecord.h"
#include "editing/ui/memoedit.h"
#include "runtime/codepage.h"
#include "runtime/fixedtext.h"
#include "tests/editing/editwindows.h"
#include "tests/support/testbytes.h"
#include "tests/support/memofile_writer.h"

namespace vsk::edittest {
namespace {

using test::Hex;
using test::ToHex;

// Brings the text to exactly one block: "Ten chars!" gains 242 pad bytes, and a text over 252
// bytes would be cut.
std::string Block(std::string_view text, char pad = ' ') {
  std::string b(text);
  b.resize(252, pad);
  return b;
}

// One memo block in memory.
struct FakeMemo {
  std::string block = Block("Ten chars!");
  // Any value but 0 makes the read fail with that code; writeResult does the same for the write.
  int readResult = 0;
  int writeResult = 0;
  // Holds the successful writes alone, since a failing write returns before it is recorded. An
  // empty list therefore means that no text got through.
  std::vector<std::string> writes;
  // Left at 0, the text is bounded by what the block holds, which is 252 bytes for the default
  // block.
  std::size_t limit = 0;
  // The callbacks capture this object by pointer, so it must stay in place until the editor that
  // uses them is done. Results and limit differ here: the callbacks look up readResult and
  // writeResult when they are called, but limit is copied now and must be set before this call.
  // The block number passed to the callbacks is ignored.
  MemoAccess Access() {
    MemoAccess a;
    a.limit = limit;
    a.read = [this](std::int64_t, std::string& text) {
      if (readResult != 0) {
        text.clear();
        return readResult;
      }
      text = block;
      return 0;
    };
    a.write = [this](std::int64_t, std::string_view text) {
      if (writeResult != 0) return writeResult;
      writes.emplace_back(text);
      // The new text becomes the block, so a test can check block for the final state whether or
      // not a write took place.
      block = std::string(text);
      return 0;
    };
    a.fileName = "TEST.MEM";
    return a;
  }
};

class MemoEditor : public EditWindowTest {
 protected:
  // Runs the editor over the fake block with one step.
  void Run(ModalScript::Step step, bool readOnly = false) {
    // The step has to be queued before runModal, which does not return until the editor is closed.
    // The step must therefore also close the editor itself, by a click or a key; leftOpen checks
    // that it did.
    ModalScript script;
    script.Then(std::move(step));
    // The 3 is the block number the editor is given. The fake does not use it, but it comes back
    // in the note of a failed read as "Memo block 3".
    Memoedit editor(memo_.Access(), 3, "TEST.DAT", readOnly, CodePage::CP437);
    editor.runModal();
    EXPECT_EQ(script.stepsRun(), 1);
    EXPECT_EQ(script.leftOpen(), 0);
    // Copied out because the editor is local to this function and the tests check the result after
    // Run returns.
    stored_ = editor.stored();
  }
  static QPlainTextEdit* Text(QWidget* w) { return Find<QPlainTextEdit>(w, "?MEMOVAR"); }
  FakeMemo memo_;
  bool stored_ = false;
};

TEST_F(MemoEditor, ShowsTheBlockAndOkWithoutChangeWritesNothing) {
  // Padded with NUL bytes here, where the other tests pad with blanks: the 242 bytes after the
  // text must stay out of the display as well, and OK must not turn them into blanks when nothing
  // was edited.
  memo_.block = Block("Ten chars!", '\0');
  Run([&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Edit Memo TEST.DAT    ");
    // The window handed to the step may be the editor itself or a window that contains it, so both
    // are tried.
    auto* editor = qobject_cast<Memoedit*>(w) ? qobject_cast<Memoedit*>(w) : w->findChild<Memoedit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->helpTopic(), "~Editing_a_Memo");  // the manual's page on the memo editor
    EXPECT_EQ(Text(w)->toPlainText(), "Ten chars!");
    EXPECT_TRUE(Find<QPushButton>(w, "?OKBUTTON")->isEnabled());
    EXPECT_FALSE(Find<QLabel>(w, "?MEMONOTE")->isVisible());
    EXPECT_EQ(Find<QPushButton>(w, "?OKBUTTON")->toolTip(), "Save Changes");
    EXPECT_EQ(Find<QPushButton>(w, "?CANCELBUTTON")->toolTip(), "Cancel any changes");
    Click(w, "?OKBUTTON");
  });
  EXPECT_TRUE(memo_.writes.empty());
  EXPECT_FALSE(stored_);
}

TEST_F(MemoEditor, OkStoresTheEditedTextBlankPadded) {
  struct Case {
    const char* name;
    std::function<void(QPlainTextEdit*)> edit;
    std::string block;  // written
  } cases[] = {
      {"typed at the end",
       [](QPlainTextEdit* t) {
         // End is the end of the shown text, not of the 252 bytes. The padding is not in the
         // control, so " More" follows directly on byte 10.
         t->moveCursor(QTextCursor::End);
         QTest::keyClicks(t, " More");
       },
       Block("Ten chars! More")},
      {"a new line is CR LF",
       [](QPlainTextEdit* t) {
         t->moveCursor(QTextCursor::End);
         // One break in the control becomes two bytes in the block: 10 for the old text, 2 for CR
         // LF and 3 for "Two" make 15, and 237 blanks follow.
         QTest::keyClick(t, Qt::Key_Return);
         QTest::keyClicks(t, "Two");
       },
       Block("Ten chars!\r\nTwo")},
      {"everything removed",
       [](QPlainTextEdit* t) {
         // An emptied text is still a change: it is written as 252 blanks, not skipped.
         t->selectAll();
         QTest::keyClick(t, Qt::Key_Delete);
       },
       Block("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The write of the previous case replaced the block and was added to writes, so each case
    // starts from a new fake. Run calls Access again afterwards.
    memo_ = FakeMemo{};
    Run([&](QWidget* w) {
      c.edit(Text(w));
      Click(w, "?OKBUTTON");
    });
    ASSERT_EQ(memo_.writes.size(), 1u);
    EXPECT_EQ(memo_.writes[0], c.block);
    EXPECT_TRUE(stored_);
  }
}

// Bytes the code page shows as characters a text control likes to change
// (0xFF is a no-break space in CP437) are written back as they were.
TEST_F(MemoEditor, AnEditKeepsTheOtherBytesOfTheText) {
  // The literal is split after each hex escape because an escape takes in all the hex digits that
  // follow: "\xFFB" would be read as one character.
  memo_.block = Block("A\xFF" "B\x01" "C\tD");
  Run([&](QWidget* w) {
    // Typing at the end makes the text count as changed, so OK writes the whole block back,
    // including the bytes in front that nobody touched.
    Text(w)->moveCursor(QTextCursor::End);
    QTest::keyClicks(Text(w), "E");
    Click(w, "?OKBUTTON");
  });
  ASSERT_EQ(memo_.writes.size(), 1u);
  EXPECT_EQ(ToHex(memo_.writes[0]), ToHex(Block("A\xFF" "B\x01" "C\tDE")));
}

// A CR or LF byte outside a CR LF pair is one character of the text, not a
// line break: an edit elsewhere stores it as the byte it was.
TEST_F(MemoEditor, LoneCrAndLfBytesStayThemselvesThroughAnEdit) {
  // Eight bytes of text with three kinds of break character. The control holds two lines: the
  // first has the lone CR and LF inside it, the second is "D".
  memo_.block = Block("A\rB\nC\r\nD");
  Run([&](QWidget* w) {
    EXPECT_EQ(Text(w)->document()->blockCount(), 2) << "only the CR LF pair breaks the line";
    Text(w)->moveCursor(QTextCursor::End);
    QTest::keyClicks(Text(w), "E");
    Click(w, "?OKBUTTON");
  });
  ASSERT_EQ(memo_.writes.size(), 1u);
  EXPECT_EQ(ToHex(memo_.writes[0]), ToHex(Block("A\rB\nC\r\nDE")));
}

TEST_F(MemoEditor, TakesAtMost252Bytes) {
  struct Case {
    const char* name;
    std::string start;
    std::function<void(QPlainTextEdit*)> edit;
    std::string block;
  } cases[] = {
      {"300 characters typed", "",
       [](QPlainTextEdit* t) { QTest::keyClicks(t, QString(300, QLatin1Char('x'))); }, std::string(252, 'x')},
      {"a paste into a full text keeps the text after it", std::string(250, 'a') + "yz",
       [](QPlainTextEdit* t) {
         // The text already fills 252 bytes, so none of the paste fits. It is dropped at the
         // cursor instead of pushing "yz" off the end.
         QTextCursor c = t->textCursor();
         c.setPosition(10);
         t->setTextCursor(c);
         t->insertPlainText("PASTED");
       },
       std::string(250, 'a') + "yz"},
      {"a paste into a nearly full text keeps what fits", std::string(248, 'a'),
       [](QPlainTextEdit* t) {
         // Of 252 bytes 248 are taken, so the first four of the six pasted characters go in at
         // position 4: 4 + 4 + 244 = 252.
         QTextCursor c = t->textCursor();
         c.setPosition(4);
         t->setTextCursor(c);
         t->insertPlainText("PASTED");
       },
       "aaaaPAST" + std::string(244, 'a')},
      {"a line break counts two bytes", std::string(251, 'a'),
       [](QPlainTextEdit* t) {
         // One byte is free but CR LF needs two, so Enter adds nothing. The block keeps its 251
         // letters and the blank that pads it.
         t->moveCursor(QTextCursor::End);
         QTest::keyClick(t, Qt::Key_Return);
       },
       std::string(251, 'a') + " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memo_ = FakeMemo{};
    memo_.block = Block(c.start);
    Run([&](QWidget* w) {
      c.edit(Text(w));
      // The expected block may end in padding that the control does not show, so it is clipped
      // before the comparison. This is checked before OK, while the window is still open: the
      // excess must be refused as it is entered, not cut when it is stored.
      EXPECT_EQ(Text(w)->toPlainText().toStdString(), Clip(c.block)) << "the editor shows what OK stores";
      Click(w, "?OKBUTTON");
    });
    EXPECT_EQ(memo_.block, c.block);  // written, or left as it was when nothing fitted
  }
}

// A note is read whole: its text, wrapped as the label wraps it, lies within
// the label.
void ExpectWholeNote(const QLabel* note) {
  // The label's own inner rectangle is compared with the space its text would need. The measuring
  // rectangle has the label's width but a height of 10000, so wrapped lines can run on and a note
  // with too many lines shows up as too high. A word too long to wrap shows up as too wide.
  const QRect room = note->contentsRect();
  const QRect need = note->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000),
                                                      note->wordWrap() ? int(Qt::TextWordWrap) : 0, note->text());
  EXPECT_LE(need.width(), room.width()) << note->text().toStdString();
  EXPECT_LE(need.height(), room.height()) << note->text().toStdString();
}

// The file's memo length bounds the text below what the blocks hold; the
// note says how many characters fit, whole, and widens with the window.
TEST_F(MemoEditor, TheHeadersMemoLengthBoundsTheText) {
  memo_.block = Block("Ten chars!") + Block("");  // two blocks
  // The blocks could take 504 bytes, so the 20 set here is the tighter bound. It has to be set
  // before Run, which takes the access.
  memo_.limit = 20;
  Run([&](QWidget* w) {
    auto* note = Find<QLabel>(w, "?MEMONOTE");
    EXPECT_FALSE(note->isVisible());
    Text(w)->moveCursor(QTextCursor::End);
    // The ten characters of the memo leave room for ten more, so " and a lot" goes in and " more"
    // is refused. The refusal is what brings up the note, hidden until then.
    QTest::keyClicks(Text(w), " and a lot more");
    EXPECT_EQ(Text(w)->toPlainText(), "Ten chars! and a lot");
    EXPECT_TRUE(note->isVisible());
    EXPECT_NE(note->text().toStdString().find("The memo holds at most 20 characters."), std::string::npos)
        << note->text().toStdString();
    ExpectWholeNote(note);
    // The width is taken before the window grows, so that the note can be seen to gain the same
    // 100 pixels.
    const int width = note->width();
    w->resize(w->width() + 100, w->height());
    EXPECT_EQ(note->width(), width + 100);
    ExpectWholeNote(note);
    Click(w, "?OKBUTTON");
  });
  ASSERT_EQ(memo_.writes.size(), 1u);
  // The limit bounds the text, not the write: both blocks go out in one call, 504 bytes with
  // blanks after the first 20.
  EXPECT_EQ(memo_.writes[0], Block("Ten chars! and a lot") + Block(""));
}

TEST_F(MemoEditor, CancelAndEscAskBeforeDroppingAChangeAndWriteNothing) {
  Run([&](QWidget* w) {
    // Unchanged: Esc closes at once.
    QTest::keyClick(Text(w), Qt::Key_Escape);
    // No question came up, and Run's check that nothing is left open shows that Esc did close the
    // window.
    EXPECT_TRUE(presenter_.shown.empty());
  });
  Run([&](QWidget* w) {
    // The keys land in front of the text, as the cursor starts at its beginning: the result is
    // "changedTen chars!".
    QTest::keyClicks(Text(w), "changed");
    // Esc asks; No keeps the editor and the text.
    presenter_.Answer(Button::No);
    QTest::keyClick(Text(w), Qt::Key_Escape);
    // The question comes up and is answered while the key is being handled, which is why the
    // answer is set before the key is sent.
    ASSERT_EQ(presenter_.shown.size(), 1u);
    EXPECT_EQ(presenter_.shown[0].title, "Update Cancelled");
    EXPECT_EQ(presenter_.shown[0].text, "Are you sure you want to cancel?");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Text(w)->toPlainText(), "changedTen chars!");
    // Enter stays with the text; Cancel asks again, and Yes drops the change.
    QTest::keyClick(Text(w), Qt::Key_Return);
    // Enter is taken by the text control and does not press OK, which would have closed the window
    // and written the block.
    EXPECT_TRUE(w->isVisible());
    presenter_.Answer(Button::Yes);
    Click(w, "?CANCELBUTTON");
    // The list of messages runs on through the test: one question from Esc and one from Cancel.
    EXPECT_EQ(presenter_.shown.size(), 2u);
  });
  EXPECT_TRUE(memo_.writes.empty());
}

TEST_F(MemoEditor, ReadOnlyShowsItInTheTitleAndDisablesOk) {
  Run(
      [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Edit Memo TEST.DAT     Read Only!");
        EXPECT_FALSE(Find<QPushButton>(w, "?OKBUTTON")->isEnabled());
        // Read only blocks the saving, not the typing. The typed text counts as a change, so
        // Cancel asks here too and needs the Yes set below.
        QTest::keyClicks(Text(w), "on screen only");
        EXPECT_TRUE(Text(w)->toPlainText().startsWith("on screen only"));
        // A click on the disabled button has no effect, so the window is still there for Cancel to
        // close.
        Click(w, "?OKBUTTON");
        EXPECT_TRUE(w->isVisible());
        presenter_.Answer(Button::Yes);
        Click(w, "?CANCELBUTTON");
      },
      true);
  EXPECT_TRUE(memo_.writes.empty());
}

TEST_F(MemoEditor, ABlockThatCannotBeReadShowsNothingAndCannotBeSaved) {
  // The fake clears the text and returns this code. The editor then opens empty with OK disabled,
  // so the unread block cannot be overwritten with blanks.
  memo_.readResult = kRecordNotAvailable;
  Run([&](QWidget* w) {
    EXPECT_TRUE(Text(w)->toPlainText().isEmpty());
    EXPECT_FALSE(Find<QPushButton>(w, "?OKBUTTON")->isEnabled());
    QLabel* note = Find<QLabel>(w, "?MEMONOTE");
    EXPECT_TRUE(note->isVisible());
    // The note names the block number that Run passed in.
    EXPECT_TRUE(note->text().contains("Memo block 3")) << note->text().toStdString();
    ExpectWholeNote(note);
    EXPECT_FALSE(note->text().contains('\n'));
    Click(w, "?CANCELBUTTON");
  });
  EXPECT_TRUE(memo_.writes.empty());
}

TEST_F(MemoEditor, AFailedWriteIsReportedAndTheEditorStaysOpen) {
  // The read still works, so the editor opens as usual and the failure comes up at OK.
  memo_.writeResult = kAccessDenied;
  Run([&](QWidget* w) {
    QTest::keyClicks(Text(w), "new ");
    Click(w, "?OKBUTTON");
    ASSERT_EQ(presenter_.shown.size(), 1u);
    EXPECT_EQ(presenter_.shown[0].title, "Memo Write Error");
    EXPECT_NE(presenter_.shown[0].text.find("TEST.MEM"), std::string::npos);
    // The message carries the file name from the access, "TEST.MEM", and the error's text with its
    // code.
    EXPECT_NE(presenter_.shown[0].text.find("Access Denied (5)"), std::string::npos) << presenter_.shown[0].text;
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Text(w)->toPlainText(), "new Ten chars!") << "the text is kept";
    // A failed write leaves the text marked as changed, so Cancel asks before dropping it. Without
    // the Yes the editor would have no leave to close.
    presenter_.Answer(Button::Yes);
    Click(w, "?CANCELBUTTON");
  });
  EXPECT_FALSE(stored_);
}

TEST_F(MemoEditor, ACharacterTheCodePageLacksIsRefused) {
  Run([&](QWidget* w) {
    // The euro sign has no byte in CP437, so there is nothing OK could write for it. The control
    // does take the character; OK reports the problem, keeps the window open and writes no part of
    // the text.
    Text(w)->insertPlainText(QString::fromUtf8("\u20AC"));
    Click(w, "?OKBUTTON");
    ASSERT_EQ(presenter_.shown.size(), 1u);
    EXPECT_NE(presenter_.shown[0].text.find("code page"), std::string::npos) << presenter_.shown[0].text;
    EXPECT_TRUE(w->isVisible());
    presenter_.Answer(Button::Yes);
    Click(w, "?CANCELBUTTON");
  });
  EXPECT_TRUE(memo_.writes.empty());
}

TEST_F(MemoEditor, ResizingGrowsTheTextAndMovesOkAndCancel) {
  Run([&](QWidget* w) {
    // Pending events are worked off first, so that the rectangles below are read after the window
    // has settled.
    Pump(5);
    QWidget* text = Text(w);
    QPushButton* ok = Find<QPushButton>(w, "?OKBUTTON");
    QPushButton* cancel = Find<QPushButton>(w, "?CANCELBUTTON");
    QPushButton* help = Find<QPushButton>(w, "?BUTTON3");
    const QRect textAt = text->geometry(), okAt = ok->geometry(), cancelAt = cancel->geometry(),
                helpAt = help->geometry();
    // The first step grows both sides; the second widens the window but makes it lower. The text
    // takes the whole difference with its top left corner fixed, OK and Cancel follow the width
    // alone, and the help button stays.
    for (QSize by : {QSize(100, 60), QSize(40, -20)}) {
      const QSize start = w->size();
      w->resize(start + by);
      Pump(5);
      const QSize d = w->size() - start;
      // Makes sure the window really took the new size; the expectations below are built on this
      // difference.
      EXPECT_EQ(d, by);
      EXPECT_EQ(text->geometry(), QRect(textAt.topLeft(), textAt.size() + d));
      EXPECT_EQ(ok->geometry(), okAt.translated(d.width(), 0));
      EXPECT_EQ(cancel->geometry(), cancelAt.translated(d.width(), 0));
      EXPECT_EQ(help->geometry(), helpAt);
      // The starting rectangles were read once, before the loop, so the window must be back at its
      // first size for the next step.
      w->resize(start);
      Pump(5);
    }
    Click(w, "?CANCELBUTTON");
  });
  // Closing the editor leaves its width in the application profile, even after Cancel. The value
  // is not compared, just its presence.
  EXPECT_FALSE(AppProfile().Get("Memoedit", "Width", "").empty());
}

// Over real files, from the record form.
class MemoOfRecord : public EditWindowTest {
 protected:
  void SetUp() override {
    EditWindowTest::SetUp();
    spec_.fields = {fixture::Long("TST:ID"), fixture::String("TST:NAME", 8)};
    spec_.memoName = "TEST";
    // Add returns the block number where the memo begins, and the rows below store it as their
    // memo pointer. Row 3 has no memo, row 4 points to block 99 although three blocks exist, and
    // row 5 is deleted but still carries a number.
    first_ = memos_.Add("Ten chars!");
    second_ = memos_.Add(std::string(300, 'm'));  // two blocks
    spec_.rows = {fixture::Row{1, "ONE"}.Memo(first_), fixture::Row{2, "TWO"}.Memo(second_),
                  fixture::Row{3, "THREE"}, fixture::Row{4, "FOUR"}.Memo(99),
                  fixture::Row{5, "GONE"}.Deleted().Memo(first_)};
    fields_ = {FieldOf(spec_, 0), FieldOf(spec_, 1)};
  }
  void Write(Access access = Access::ReadWriteDenyWrite) {
    // The memo file has to be on disk before the scan is opened. Tests that change spec_ or memos_
    // must do so before they call Write, because SetUp just prepares them.
    memos_.Write(dir_.File("TEST.MEM"));
    OpenScan(spec_, access);
  }
  // Reads the file itself, not through the scan, so a comparison covers the header and links as
  // well as the text.
  std::string MemoBytes() const { return fixture::ReadFileBytes(dir_.File("TEST.MEM")); }
  // Where block p's 252 text bytes lie: after the file's header and the block's link.
  static std::size_t TextOffset(std::int32_t p) { return static_cast<std::size_t>(6 + (p - 1) * 256 + 4); }
  // Block numbers start at 1. The text of block 1 begins at byte 10 and that of block 2 at byte
  // 266, since each block takes 256 bytes with its link.
  static std::string BlockText(const std::string& memo, std::int32_t p) { return memo.substr(TextOffset(p), 252); }
  // The memo file's bytes with block p's text replaced.
  static std::string WithBlockText(std::string memo, std::int32_t p, const std::string& text) {
    // The new text must be exactly 252 bytes long. Any other length would shift the rest of the
    // file.
    return memo.replace(TextOffset(p), 252, text);
  }
  ChangeResult Change(std::int64_t record, bool readOnly = false) {
    // Returns when the record form is closed, so the script that drives the form must be set up
    // before this call.
    return ChangeRecord(*scan_, fields_, RowPosition{record, 0, 0}, readOnly, CodePage::CP437);
  }

  fixture::DataFileSpec spec_;
  fixture::MemoFileBuilder memos_;
  std::int32_t first_ = 0, second_ = 0;
  EditFieldList fields_;
};

TEST_F(MemoOfRecord, StoredByOkEvenWhenTheRecordFormIsCancelled) {
  Write();
  // Both files are read before the form opens, so that the two can be judged apart: the data must
  // stay as it was while the memo changes.
  const std::string data = DataBytes();
  const std::string memo = MemoBytes();
  ModalScript script;
  script.Then([&](QWidget* form) {
    QPushButton* button = Find<QPushButton>(form, "?MEMO");
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "Edit the Memo");
    Retype(Entry(form, 2), "CHANGED");
    Click(form, "?MEMO");  // the memo editor runs here and is answered below
    EXPECT_EQ(Entry(form, 2)->text(), "CHANGED") << "the entries are not affected";
    Click(form, "?CANCEL");
  });
  // This step runs inside the first one: the click on Memo opens the editor, and the form's step
  // goes on after the editor has closed.
  script.Then([&](QWidget* editor) {
    EXPECT_EQ(editor->windowTitle(), "Edit Memo TEST.DAT    ");
    auto* text = Find<QPlainTextEdit>(editor, "?MEMOVAR");
    EXPECT_EQ(text->toPlainText(), "Ten chars!");
    text->selectAll();
    QTest::keyClicks(text, "Rewritten");
    Click(editor, "?OKBUTTON");
  });
  // OK in the memo editor writes to the file at once. Cancelling the form afterwards drops
  // "CHANGED" but does not take the memo back.
  EXPECT_EQ(Change(1), ChangeResult::Cancelled);
  EXPECT_EQ(script.stepsRun(), 2);
  EXPECT_EQ(script.leftOpen(), 0);
  EXPECT_EQ(DataBytes(), data) << "the record form was cancelled";
  const std::string after = MemoBytes();
  ASSERT_EQ(after.size(), memo.size());
  EXPECT_EQ(BlockText(after, first_), Block("Rewritten"));
  EXPECT_EQ(ToHex(after), ToHex(WithBlockText(memo, first_, Block("Rewritten")))) << "only the block's text changes: not its link, not the header";
}

TEST_F(MemoOfRecord, TypingPastTheBlockStoresItsFirst252Characters) {
  Write();
  const std::string memo = MemoBytes();
  ModalScript script;
  script.Then([&](QWidget* form) {
    Click(form, "?MEMO");
    Click(form, "?CANCEL");
  });
  script.Then([&](QWidget* editor) {
    auto* text = Find<QPlainTextEdit>(editor, "?MEMOVAR");
    text->selectAll();
    // The first 252 characters replace the selected text and the other 48 are refused. Record 1
    // has a single block, and no further block is added to make room.
    QTest::keyClicks(text, QString(300, QLatin1Char('z')));
    EXPECT_EQ(text->toPlainText(), QString(252, QLatin1Char('z')));
    Click(editor, "?OKBUTTON");
  });
  EXPECT_EQ(Change(1), ChangeResult::Cancelled);
  EXPECT_EQ(script.stepsRun(), 2);
  EXPECT_EQ(ToHex(MemoBytes()), ToHex(WithBlockText(memo, first_, std::string(252, 'z')))) << "the block's text only; the file keeps its size";
}

// A memo over three blocks is shown whole and written back into its own
// blocks: shortened (the text past its end blanked), lengthened up to what the
// blocks hold, never past it; the links, the header and every other block stay.
TEST_F(MemoOfRecord, AThreeBlockMemoIsShownWholeAndWrittenIntoItsOwnBlocks) {
  // The CR LF fills the last two bytes of the first block, so the second begins with the b's. It
  // takes two of the c's, and the other 96 go into the third block.
  const std::string long600 = std::string(250, 'a') + "\r\n" + std::string(250, 'b') + std::string(98, 'c');  // 600 bytes
  const std::int32_t third = memos_.Add(long600);
  ASSERT_EQ(memos_.blockCount(), 6);  // 1 + 2 + 3
  // Row 3 had no memo until now. The row must be replaced before Write puts the data on disk.
  spec_.rows[2] = fixture::Row{3, "THREE"}.Memo(third);
  Write();
  // The pair CR LF is two bytes in the file but one line break in the control, so 600 bytes are
  // shown as 599 characters.
  const std::string shownWhole =
      QString::fromStdString(std::string(250, 'a') + "\n" + std::string(250, 'b') + std::string(98, 'c')).toStdString();

  // Each run: the editor over record 3 with one edit, then OK.
  auto edit = [&](const std::function<void(QPlainTextEdit*, QWidget*)>& step) {
    // Each run needs its own script, as the two steps are used up by one pass through form and
    // editor. The form is cancelled each time, which leaves the memo's write in place.
    ModalScript script;
    script.Then([&](QWidget* form) {
      Click(form, "?MEMO");
      Click(form, "?CANCEL");
    });
    script.Then([&](QWidget* editor) {
      step(Find<QPlainTextEdit>(editor, "?MEMOVAR"), editor);
      Click(editor, "?OKBUTTON");
    });
    EXPECT_EQ(Change(3), ChangeResult::Cancelled);
    EXPECT_EQ(script.stepsRun(), 2);
  };
  // The chain's text bytes, block by block, with the rest of the file as it was.
  auto withChainText = [&](std::string memo, const std::string& text) {
    std::string padded = text;
    // Padding to 756 bytes gives each of the three blocks a full slice, so a short text blanks the
    // second and third completely. The loop takes the chain to lie in consecutive blocks from
    // third on.
    padded.resize(3 * 252, ' ');
    for (int i = 0; i < 3; ++i) memo.replace(TextOffset(third + i), 252, padded.substr(static_cast<std::size_t>(i) * 252, 252));
    return memo;
  };

  // Shown whole; OK without a change writes nothing.
  std::string memo = MemoBytes();
  edit([&](QPlainTextEdit* text, QWidget*) {
    EXPECT_EQ(text->toPlainText().toStdString(), shownWhole);
  });
  EXPECT_EQ(MemoBytes(), memo);

  // Shortened: the rest of the chain's text is blanked, its links stay.
  edit([&](QPlainTextEdit* text, QWidget*) {
    text->selectAll();
    QTest::keyClicks(text, "Short now");
  });
  std::string after = MemoBytes();
  ASSERT_EQ(after.size(), memo.size()) << "the memo file never grows";
  EXPECT_EQ(ToHex(after), ToHex(withChainText(memo, "Short now")));

  // Lengthened to all the three blocks hold; what is typed past that is
  // refused with a note saying how much fits.
  memo = after;
  // The memo now starts with the nine characters "Short now", so 747 of the 760 typed fit and 13
  // are refused: 9 + 747 = 756, or 3 times 252.
  edit([&](QPlainTextEdit* text, QWidget* editor) {
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, QString(760, QLatin1Char('x')));
    EXPECT_EQ(text->toPlainText().size(), 756);
    auto* note = Find<QLabel>(editor, "?MEMONOTE");
    EXPECT_TRUE(note->isVisible());
    EXPECT_NE(note->text().toStdString().find("at most 756 characters"), std::string::npos) << note->text().toStdString();
  });
  after = MemoBytes();
  ASSERT_EQ(after.size(), memo.size());
  EXPECT_EQ(ToHex(after), ToHex(withChainText(memo, "Short now" + std::string(747, 'x'))));

  // The other memos are untouched.
  EXPECT_EQ(BlockText(after, first_), BlockText(fixture::ReadFileBytes(dir_.File("TEST.MEM")), first_));
  // Compares all that lies ahead of the chain's first text byte: the header, the earlier blocks
  // and the link of the chain's first block.
  EXPECT_EQ(after.substr(0, TextOffset(third)), memo.substr(0, TextOffset(third)));
}

TEST_F(MemoOfRecord, MemoButtonOnlyForARecordWithAMemo) {
  struct Case {
    const char* name;
    std::int64_t record;
    bool memoFile;
    bool shown;
  } cases[] = {
      {"record with a memo", 1, true, true},
      {"memo pointer 0", 3, true, false},
      {"deleted record: its chain is no memo pointer", 5, true, false},
      {"file without a memo file", 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.memoFile) {
      // Writes the memo file anew for each case that needs one; the other case removes it and
      // opens the same data without it.
      Write();
    } else {
      std::filesystem::remove(dir_.File("TEST.MEM"));
      OpenScan(spec_);
    }
    ModalScript script;
    script.Then([&](QWidget* form) {
      QPushButton* button = Find<QPushButton>(form, "?MEMO");
      EXPECT_EQ(button->isVisible(), c.shown);
      EXPECT_EQ(button->isEnabled(), c.shown);
      Click(form, "?CANCEL");
    });
    EXPECT_EQ(Change(c.record), ChangeResult::Cancelled);
    // The form is the one window that may appear, as Memo is not clicked here.
    EXPECT_EQ(script.unexpected(), 0);
  }
}

TEST_F(MemoOfRecord, APointerPastTheMemoFileShowsANoteAndWritesNothing) {
  Write();
  const std::string memo = MemoBytes();
  ModalScript script;
  script.Then([&](QWidget* form) { 
    Click(form, "?MEMO");
    Click(form, "?CANCEL");
  });
  script.Then([&](QWidget* editor) {
    EXPECT_TRUE(Find<QPlainTextEdit>(editor, "?MEMOVAR")->toPlainText().isEmpty());
    EXPECT_FALSE(Find<QPushButton>(editor, "?OKBUTTON")->isEnabled());
    EXPECT_TRUE(Find<QLabel>(editor, "?MEMONOTE")->text().contains("Memo block 99"));
    // The disabled OK must do nothing, so that Cancel still finds the editor open.
    Click(editor, "?OKBUTTON");
    Click(editor, "?CANCELBUTTON");
  });
  EXPECT_EQ(Change(4), ChangeResult::Cancelled);
  EXPECT_EQ(MemoBytes(), memo);
}

TEST_F(MemoOfRecord, ReadOnlyScanOpensTheMemoReadOnly) {
  // Read only is set in two places: the access the scan is opened with, and the flag given to
  // Change, which the title and the OK button reflect.
  Write(Access::ReadOnlyDenyNone);
  ModalScript script;
  script.Then([&](QWidget* form) {
    EXPECT_TRUE(Find<QPushButton>(form, "?MEMO")->isEnabled()) << "Memo still works";
    Click(form, "?MEMO");
    Click(form, "?CANCEL");
  });
  script.Then([&](QWidget* editor) {
    EXPECT_EQ(editor->windowTitle(), "Edit Memo TEST.DAT     Read Only!");
    EXPECT_FALSE(Find<QPushButton>(editor, "?OKBUTTON")->isEnabled());
    Click(editor, "?CANCELBUTTON");
  });
  EXPECT_EQ(Change(1, true), ChangeResult::Cancelled);
  EXPECT_EQ(script.stepsRun(), 2);
}

TEST_F(MemoOfRecord, RefusedMemoWritesAreReported) {
  struct Case {
    const char* name;
    // Change is called without its read-only flag in both cases, so OK is enabled even where the
    // file was opened read only, and the refusal comes from the write itself.
    Access access;
    bool failNextWrite;
    std::string says;
  } cases[] = {
      {"memo file opened read only", Access::ReadOnlyDenyNone, false, "Access Denied (5)"},
      {"disk full", Access::ReadWriteDenyWrite, true, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two messages are expected in each case, so those of the case before must be cleared.
    presenter_.Reset();
    Write(c.access);
    const std::string memo = MemoBytes();
    // Must follow Write, which opens the scan whose memo file is told to fail.
    if (c.failNextWrite) scan_->memo().FailNextWrites(1);
    ModalScript script;
    script.Then([&](QWidget* form) {
      Click(form, "?MEMO");
      Click(form, "?CANCEL");
    });
    script.Then([&](QWidget* editor) {
      QTest::keyClicks(Find<QPlainTextEdit>(editor, "?MEMOVAR"), "x");
      Click(editor, "?OKBUTTON");
      EXPECT_TRUE(editor->isVisible());
      presenter_.Answer(Button::Yes);  // drop the change
      Click(editor, "?CANCELBUTTON");
    });
    EXPECT_EQ(Change(1), ChangeResult::Cancelled);
    // The first message is the write error, the second the question from Cancel.
    ASSERT_EQ(presenter_.shown.size(), 2u);
    EXPECT_EQ(presenter_.shown[0].title, "Memo Write Error");
    EXPECT_NE(presenter_.shown[0].text.find(c.says), std::string::npos) << presenter_.shown[0].text;
    EXPECT_EQ(MemoBytes(), memo);
    // Closes the files before the next case writes them again.
    scan_.reset();
  }
}

}  // namespace
}  // namespace vsk::edittest
