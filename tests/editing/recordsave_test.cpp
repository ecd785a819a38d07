// The record form's save beside another program, on real files: what the
// comparison makes of another program's change, and what reaches the file.
// (The same path against a separate writing process: tests/sharing.)
#include "editing/recordsave.h"

#include <gtest/gtest.h>

#include "format/record.h"
#include "runtime/errors.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/tempdir.h"

namespace vsk {
namespace {

// Gives the tests a real two-record data file, open in scan_, while Meanwhile changes the same
// file through its path as another program would. A record here is 25 bytes: 5 ahead of the data,
// then NAME at 5, NUM at 13 and CITY at 17. Edit must run before Meanwhile, because it captures
// the record as the form showed it.
class RecordSave : public ::testing::Test {
 protected:
  void SetUp() override {
    spec_.fields = {fixture::String("TST:NAME", 8), fixture::Long("TST:NUM"), fixture::String("TST:CITY", 8)};
    spec_.rows = {fixture::Row{"ADAMS", 1, "ROME"}, fixture::Row{"BAKER", 2, "OSLO"}};
    Open();
  }
  // Writes the file afresh from spec_, so a loop that calls this for each case starts from
  // unchanged bytes. A test that alters spec_ must call it again, or the file and layout_ still
  // describe the old fields.
  void Open() {
    scan_.Close();
    path_ = dir_.File("T.DAT");
    fixture::WriteDataFile(path_, spec_);
    ASSERT_EQ(scan_.OpenData(path_, Access::ReadWriteDenyWrite), 0);
    ASSERT_EQ(scan_.ReadHead(), 0);
    layout_ = fixture::LayOut(spec_);
  }
  EditField Field(std::size_t i) const {
    EditField f;
    f.FldType = spec_.fields[i].type;
    f.FldName = spec_.fields[i].name;
    f.FldOffset = layout_.offsets[i];
    f.FldLength = layout_.lengths[i];
    return f;
  }
  // Record n as the form was filled from it, with NAME typed as name.
  RecordEdit Edit(int n, const std::string& name) {
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(scan_.LoadRecord(n), kRecordLoaded);
    RecordEdit e;
    e.record = n;
    // Position and raw bytes come from what LoadRecord left in scan_, so both must be read before
    // another record is loaded.
    e.position = scan_.recordPosition;
    e.original = RawRecord(scan_.head.cfh, scan_.clv);
    e.edited = e.original;
    std::string v = name;
    // Padding to the field's 8 bytes makes "CARTER" into "CARTER" and two blanks, so the replace
    // below keeps the record's length and NUM and CITY stay in place.
    v.resize(8, ' ');
    e.edited.replace(5, 8, v);
    // CITY is left out of the form's fields, yet the first test expects a change to it to be
    // noticed and named.
    e.fields = {Field(0), Field(1)};
    return e;
  }
  // Another program's change of bytes of record n (offset within the record).
  void Meanwhile(int n, std::size_t at, const std::string& bytes) {
    // Records count from 1, so record 1 starts right at dataStart. The new bytes replace as many
    // old ones, which keeps the file's size and the other records where they are.
    std::string all = fixture::ReadFileBytes(path_);
    all.replace(static_cast<std::size_t>(layout_.dataStart) + static_cast<std::size_t>(n - 1) * layout_.recordLength + at,
                bytes.size(), bytes);
    fixture::WriteFileBytes(path_, all);
  }
  // The whole record as it is on disk now, read past scan_, with the 5 bytes ahead of the data
  // included; NAME is therefore at 5 and CITY at 17 in the checks.
  std::string Record(int n) const {
    return fixture::ReadFileBytes(path_).substr(
        static_cast<std::size_t>(layout_.dataStart) + static_cast<std::size_t>(n - 1) * layout_.recordLength,
        static_cast<std::size_t>(layout_.recordLength));
  }

  fixture::TempDir dir_;
  fixture::DataFileSpec spec_;
  fixture::Layout layout_;
  std::string path_;
  // Declared after dir_, so it is destroyed before the directory object that its file belongs to.
  ScanFile scan_;
};

TEST_F(RecordSave, AnotherProgramsChangeDecidesWhatIsWritten) {
  struct Case {
    const char* what;
    std::size_t at;     // within the record
    std::string bytes;  // what the other program writes there
    // True in the refused cases as well: a willingness to say Yes must not get the write through.
    bool answerYes;
    SaveEnd end;
    std::string told;   // the message, or the question asked
    std::string name;   // NAME in the file afterwards
    std::string city;
  } cases[] = {
      {"nothing changed", 0, "", false, SaveEnd::Saved, "", "CARTER  ", "ROME    "},
      {"another field, Yes", 17, "PARIS   ", true, SaveEnd::Saved,
       "Another program changed TST:CITY of record 1 since it was shown. Write your changes onto the record as it is now?",
       "CARTER  ", "PARIS   "},
      {"another field, No", 17, "PARIS   ", false, SaveEnd::Declined,
       "Another program changed TST:CITY of record 1 since it was shown. Write your changes onto the record as it is now?",
       "ADAMS   ", "PARIS   "},
      {"the same field", 5, "DAVIS   ", true, SaveEnd::Refused,
       "Another program changed record 1 since it was shown: TST:NAME is now DAVIS (you typed CARTER). Nothing was written.",
       "DAVIS   ", "ROME    "},
      {"deleted", 0, "\x10", true, SaveEnd::Refused,
       "Another program changed record 1 since it was shown: it deleted the record. Nothing was written. You typed: "
       "TST:NAME: CARTER.",
       "ADAMS   ", "ROME    "},
      {"held", 0, "\x41", true, SaveEnd::Refused,
       "Another program holds record 1 for a change of its own (the record is marked held). Nothing was written. You "
       "typed: TST:NAME: CARTER.",
       "ADAMS   ", "ROME    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    // The form's copy is taken first and the file changed after it; the other way round, the edit
    // would already contain the other program's bytes and there would be no conflict to find.
    const RecordEdit e = Edit(1, "CARTER");
    const std::string other = Record(2);
    if (!c.bytes.empty()) Meanwhile(1, c.at, c.bytes);
    // Both callbacks write here, so an empty string at the end shows that the save neither asked
    // nor told anything, as the "nothing changed" case expects.
    std::string said;
    SaveDialogue d;
    d.askYesNo = [&](const std::string& title, const std::string& text) {
      EXPECT_EQ(title, "Record Changed");
      said = text;
      return c.answerYes;
    };
    d.tell = [&](const std::string& title, const std::string& text) {
      EXPECT_EQ(title, "Record Changed");
      said = text;
    };
    const SaveReport r = SaveRecordEdit(scan_, e, d);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(said, c.told);
    EXPECT_EQ(Record(1).substr(5, 8), c.name);
    EXPECT_EQ(Record(1).substr(17, 8), c.city);
    // The neighbouring record must be untouched, which would show a write at a wrong position or
    // of a wrong length.
    EXPECT_EQ(Record(2), other);
  }
}

// The header is looked at again at save time: the file was writable when scan_ opened it, and byte
// 2 is changed only after the edit was made.
TEST_F(RecordSave, AHeaderThatNowSaysLockedOrReadOnlyStopsTheWrite) {
  for (std::uint16_t attribute : {std::uint16_t{0x01}, std::uint16_t{0x40}}) {
    SCOPED_TRACE(attribute);
    Open();
    const RecordEdit e = Edit(2, "CARTER");
    const std::string before = fixture::ReadFileBytes(path_);
    std::string all = before;
    all[2] = static_cast<char>(attribute);
    fixture::WriteFileBytes(path_, all);
    std::string told;
    SaveDialogue d;
    d.tell = [&](const std::string& title, const std::string& text) { told = title + ": " + text; };
    EXPECT_EQ(SaveRecordEdit(scan_, e, d).end, SaveEnd::Refused);
    EXPECT_EQ(told, std::string("Record Not Saved: The header of T.DAT now says the file is ") +
                        (attribute == 1 ? "locked" : "read only") + ". Nothing was written.");
    // Compared with the changed copy, not the first one, so the other program's header byte has to
    // survive too.
    EXPECT_EQ(fixture::ReadFileBytes(path_), all);
  }
}

// A memo of 300 characters needs two blocks of 252, hence 504 bytes read back. In the file a block
// takes 256 bytes, a 4-byte link and then its text; the first link is at offset 6, so the texts
// start at 10 and 266.
TEST_F(RecordSave, MemoChainsAreWrittenOnlyOverTheTextShown) {
  spec_.memoName = "T";
  fixture::MemoFileBuilder memos(' ');
  const std::int32_t p = memos.Add(std::string(300, 'a'));
  memos.Add("other");
  // The memo's number has to be in the row before Open writes the data file, and the memo file
  // must exist before OpenMemo.
  spec_.rows[0].Memo(p);
  Open();
  memos.Write(dir_.File("T.MEM"));
  ASSERT_EQ(scan_.OpenMemo(), 0);
  std::string old;
  ASSERT_EQ(scan_.ReadMemoChain(p, old), 0);
  ASSERT_EQ(old.size(), 504u);
  const std::string untouched = fixture::ReadFileBytes(dir_.File("T.MEM"));
  SaveDialogue d;
  // Written: the text in both blocks, blank-padded, links and header as they were.
  ASSERT_EQ(SaveMemoEdit(scan_, 1, p, old, "new text", d).end, SaveEnd::Saved);
  std::string expected = untouched;
  expected.replace(10, 252, "new text" + std::string(244, ' '));
  // The new text fits in the first block, but the second stays in the chain and is blanked, so
  // nothing of the old 300 characters remains.
  expected.replace(10 + 256, 252, std::string(252, ' '));
  EXPECT_EQ(fixture::ReadFileBytes(dir_.File("T.MEM")), expected);
  // Relinked by another program since the text was shown: nothing written.
  std::string shown;
  ASSERT_EQ(scan_.ReadMemoChain(p, shown), 0);
  std::string relinked = expected;
  relinked[6] = 3;  // block 1 now links to block 3
  fixture::WriteFileBytes(dir_.File("T.MEM"), relinked);
  // Block 1 still holds "new text" and only its link differs. Writing along the chain as it was
  // shown could reach a block that no longer belongs to this memo.
  EXPECT_EQ(SaveMemoEdit(scan_, 1, p, shown, "mine", d).end, SaveEnd::Refused);
  EXPECT_EQ(fixture::ReadFileBytes(dir_.File("T.MEM")), relinked);
}

}  // namespace
}  // namespace vsk
