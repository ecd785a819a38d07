// The record form and the memo editor beside another program that changes or
// locks the record while the form is open: what the user is asked and told,
// what the form then shows, and what reaches the file.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "editing/ui/changerecord.h"
#include "tests/editing/editwindows.h"
#include "tests/support/memofile_writer.h"

namespace vsk::edittest {
namespace {

// Runs the record form through ChangeRecord while the test itself rewrites or locks the same file,
// standing in for a second program. A queued ModalScript step types into the form, changes the
// file behind it and presses OK. The tests then compare the message recorded by the presenter, the
// form's entries and the bytes on disk. Steps must be queued before Change is called, because that
// call returns only when the form has closed.
class BesideForm : public EditWindowTest {
 protected:
  // The order matters: the memo is added first because row 1 needs its reference, and TEST.MEM
  // must be on disk before OpenScan, which opens the memo file straight after the data file. Only
  // ADAMS has a memo.
  void SetUp() override {
    EditWindowTest::SetUp();
    spec_.fields = {fixture::String("TST:NAME", 8), fixture::Long("TST:NUM"), fixture::String("TST:CITY", 8)};
    spec_.memoName = "TEST";
    memo_ = memos_.Add("Old memo");
    spec_.rows = {fixture::Row{"ADAMS", 1, "ROME"}.Memo(memo_), fixture::Row{"BAKER", 2, "OSLO"}};
    fields_ = {FieldOf(spec_, 0), FieldOf(spec_, 1), FieldOf(spec_, 2)};
    memos_.Write(dir_.File("TEST.MEM"));
    OpenScan(spec_);
    layout_ = fixture::LayOut(spec_);
  }
  ChangeResult Change(std::int64_t record) {
    return ChangeRecord(*scan_, fields_, RowPosition{record, 0, 0}, false, CodePage::CP437);
  }
  // Another program writes bytes into record n (offset within the record).
  void Meanwhile(int n, std::size_t at, const std::string& bytes) {
    // Replaces as many bytes as it is given, so the file keeps its length. Callers pass a field at
    // its full width, padded with blanks, or the tail of the old value would remain.
    std::string all = DataBytes();
    all.replace(RecordAt(n) + at, bytes.size(), bytes);
    fixture::WriteFileBytes(path_, all);
  }
  // Records count from 1, so record 1 starts at dataStart and record 2 one recordLength later. The
  // result points at the record's head, not at its first field.
  std::size_t RecordAt(int n) const {
    return static_cast<std::size_t>(layout_.dataStart) + static_cast<std::size_t>(n - 1) * layout_.recordLength;
  }
  std::string Name(int n) const { return DataBytes().substr(RecordAt(n) + 5, 8); }
  // 17 is the 5-byte head, 8 bytes of TST:NAME and 4 of TST:NUM.
  std::string City(int n) const { return DataBytes().substr(RecordAt(n) + 17, 8); }

  fixture::DataFileSpec spec_;
  fixture::MemoFileBuilder memos_{' '};
  std::int32_t memo_ = 0;
  EditFieldList fields_;
  fixture::Layout layout_;
};

TEST_F(BesideForm, AnotherFieldChangedAsksAndYesWritesOntoTheRecordAsItIsNow) {
  presenter_.Answer(Button::Yes);
  {
    // Scoped so that its timer is gone before the second script starts. A leftover script would
    // see the next form as a window without a step and close it.
    ModalScript script;
    script.Then([&](QWidget* w) {
      Retype(Entry(w, 1), "CARTER");
      // Only TST:CITY changes on disk while only TST:NAME is typed, so the two changes can be
      // merged. That is why the form asks instead of refusing.
      Meanwhile(1, 17, "PARIS   ");
      Click(w, "?OK");
    });
    EXPECT_EQ(Change(1), ChangeResult::Saved);
    EXPECT_EQ(script.leftOpen(), 0);
  }
  ASSERT_EQ(presenter_.shown.size(), 1u) << MessageTexts();
  const MessageSpec& m = presenter_.shown[0];
  EXPECT_EQ(m.title, "Record Changed");
  EXPECT_EQ(m.text,
            "Another program changed TST:CITY of record 1 since it was shown. Write your changes onto the record as it "
            "is now?");
  EXPECT_EQ(m.buttons, Buttons::YesNo);
  EXPECT_EQ(m.defaultButton, Button::No);
  EXPECT_EQ(Name(1), "CARTER  ");
  EXPECT_EQ(City(1), "PARIS   ") << "the other program's change stays";

  // No (the default) writes nothing and leaves the form open with what was typed.
  presenter_.Reset();
  ModalScript again;
  again.Then([&](QWidget* w) {
    Retype(Entry(w, 1), "DAVIS");
    Meanwhile(1, 17, "LIMA    ");
    Click(w, "?OK");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Entry(w, 1)->text(), "DAVIS");
    Click(w, "?CANCEL");
  });
  EXPECT_EQ(Change(1), ChangeResult::Cancelled);
  EXPECT_EQ(presenter_.shown.size(), 1u);
  EXPECT_EQ(Name(1), "CARTER  ");
  EXPECT_EQ(City(1), "LIMA    ");
}

// TST:NAME was changed on both sides, so nothing can be merged. The form drops all that was typed,
// the 7 in TST:NUM included, and loads the record from disk. The second OK then raises no further
// message, since the form now starts from the bytes it has just read.
TEST_F(BesideForm, TheSameFieldChangedWritesNothingAndShowsTheRecordAsItIsNow) {
  const std::string before = DataBytes();
  ModalScript script;
  script.Then([&](QWidget* w) {
    Retype(Entry(w, 1), "CARTER");
    Retype(Entry(w, 2), "7");
    Meanwhile(1, 5, "DAVIS   ");
    Meanwhile(1, 17, "LIMA    ");
    Click(w, "?OK");
    ASSERT_TRUE(w->isVisible()) << "the form stays open";
    EXPECT_EQ(Entry(w, 1)->text(), "DAVIS");
    EXPECT_EQ(Entry(w, 2)->text(), "1");
    EXPECT_EQ(Entry(w, 3)->text(), "LIMA");
    // OK now writes onto the record as it is.
    Retype(Entry(w, 3), "OSLO");
    Click(w, "?OK");
  });
  EXPECT_EQ(Change(1), ChangeResult::Saved);
  ASSERT_EQ(presenter_.shown.size(), 1u) << MessageTexts();
  EXPECT_EQ(presenter_.shown[0].title, "Record Changed");
  EXPECT_EQ(presenter_.shown[0].text,
            "Another program changed record 1 since it was shown: TST:NAME is now DAVIS (you typed CARTER). Nothing "
            "was written.");
  EXPECT_EQ(presenter_.shown[0].buttons, Buttons::Ok);
  EXPECT_EQ(Name(1), "DAVIS   ");
  EXPECT_EQ(City(1), "OSLO    ");
  EXPECT_EQ(DataBytes().substr(RecordAt(1) + 13, 4), before.substr(RecordAt(1) + 13, 4)) << "the 7 was not written";
}

TEST_F(BesideForm, AHeldRecordIsNotWritten) {
  ModalScript script;
  script.Then([&](QWidget* w) {
    Retype(Entry(w, 1), "CARTER");
    // Byte 0 of the record is its status. 0x41 keeps the 0x01 of an active record and adds the bit
    // that marks it held; no field byte changes.
    Meanwhile(1, 0, "\x41");
    Click(w, "?OK");
    EXPECT_TRUE(w->isVisible());
    // The typed name is gone from the entry, which is why the message has to repeat it.
    EXPECT_EQ(Entry(w, 1)->text(), "ADAMS");
    Click(w, "?CANCEL");
  });
  EXPECT_EQ(Change(1), ChangeResult::Cancelled);
  ASSERT_EQ(presenter_.shown.size(), 1u) << MessageTexts();
  EXPECT_EQ(presenter_.shown[0].text,
            "Another program holds record 1 for a change of its own (the record is marked held). Nothing was written. "
            "You typed: TST:NAME: CARTER.");
  EXPECT_EQ(Name(1), "ADAMS   ");
}

TEST_F(BesideForm, ALockedRecordIsReportedAfterAboutTwoSecondsAndTheFormStaysOpen) {
  BinFile other(64);  // another program's descriptor, holding the record
  ASSERT_EQ(other.Open(path_, Access::ReadWrite), 0);
  // The lock covers exactly record 1, from its head to its last byte.
  ASSERT_EQ(other.LockRanges({{static_cast<std::int64_t>(RecordAt(1)), layout_.recordLength}}), 0);
  const std::string before = DataBytes();
  QElapsedTimer clock;
  qint64 took = 0;
  ModalScript script;
  script.Then([&](QWidget* w) {
    Retype(Entry(w, 1), "CARTER");
    clock.start();
    Click(w, "?OK");
    // Click returns only after the form has given up waiting, so this measures the whole wait. The
    // limits below, 1500 and 3500 ms, leave room around two seconds for a slow machine.
    took = clock.elapsed();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Entry(w, 1)->text(), "CARTER");
    EXPECT_EQ(DataBytes(), before);
    // Must come after the checks above and before the second OK, which can save only once the
    // range is free.
    other.UnlockRanges();
    Click(w, "?OK");  // tried again
  });
  EXPECT_EQ(Change(1), ChangeResult::Saved);
  ASSERT_GE(presenter_.shown.size(), 1u);
  EXPECT_EQ(presenter_.shown[0].title, "Record Locked");
  EXPECT_EQ(presenter_.shown[0].text, "Another program holds record 1. Nothing was written; try again.");
  EXPECT_GE(took, 1500);
  EXPECT_LT(took, 3500);
  EXPECT_EQ(Name(1), "CARTER  ");
}

TEST_F(BesideForm, AnOpenFormSaysWhenItsRecordChanges) {
  ModalScript script;
  script.Then([&](QWidget* w) {
    auto* note = Find<QLabel>(w, "?CHANGEDNOTE");
    ASSERT_NE(note, nullptr);
    // Long enough for the form to look at the file, so a note that appeared without cause would be
    // caught here. The same wait follows the change to record 2.
    Pump(1200);
    EXPECT_FALSE(note->isVisible());
    Meanwhile(2, 17, "LIMA    ");  // another record
    Pump(1200);
    EXPECT_FALSE(note->isVisible());
    Meanwhile(1, 17, "LIMA    ");
    QElapsedTimer clock;
    clock.start();
    while (!note->isVisible() && clock.elapsed() < 3000) Pump(20);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "Another program changed this record since it was shown.");
    Click(w, "?CANCEL");
  });
  EXPECT_EQ(Change(1), ChangeResult::Cancelled);
}

TEST_F(BesideForm, AMemoChangedMeanwhileIsNotWrittenAndTheTypedTextIsKept) {
  const std::string memoPath = dir_.File("TEST.MEM");
  ModalScript script;
  script.Then([&](QWidget* form) {
    // Opens the editor in a modal loop of its own. The next step runs inside this click, and the
    // form's Cancel follows once the editor has closed.
    Click(form, "?MEMO");
    Click(form, "?CANCEL");
  });
  script.Then([&](QWidget* editor) {
    auto* text = Find<QPlainTextEdit>(editor, "?MEMOVAR");
    text->selectAll();
    QTest::keyClicks(text, "Mine");
    std::string memo = fixture::ReadFileBytes(memoPath);
    // The memo's text starts at byte 10. "Old memo" has eight characters, so the nine bytes
    // written cover it and the one byte after it.
    memo.replace(10, 9, "Their own");
    fixture::WriteFileBytes(memoPath, memo);
    Click(editor, "?OKBUTTON");
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(text->toPlainText(), "Their own");
    EXPECT_EQ(QApplication::clipboard()->text(), "Mine");
    Click(editor, "?CANCELBUTTON");
  });
  EXPECT_EQ(Change(1), ChangeResult::Cancelled);
  ASSERT_EQ(presenter_.shown.size(), 1u) << MessageTexts();
  EXPECT_EQ(presenter_.shown[0].title, "Record Changed");
  EXPECT_EQ(presenter_.shown[0].text,
            "Another program changed the memo of record 1 since it was shown. Nothing was written. The memo is shown "
            "as it is now; your text is on the clipboard.");
  EXPECT_EQ(fixture::ReadFileBytes(memoPath).substr(10, 9), "Their own");
}

}  // namespace
}  // namespace vsk::edittest
