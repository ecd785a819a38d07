// The journal of saved changes and their undo and redo, byte for byte on the
// files: a record's field, an array's element and a memo; an undo refused
// once another program changed the bytes; the journal kept across restarts
// and written by two processes at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "editing/recordsave.h"
#include "format/record.h"
#include "format/scanfile.h"
#include "runtime/storage/journal.h"
#include "runtime/storage/keyedtable.h"
#include "scanner/undo.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/tempdir.h"

namespace vsk {
namespace {

std::string MemoText(const std::string& tag) {
  std::string t = tag + ":";
  while (t.size() < 504) t += tag.substr(0, 1);
  return t;
}

class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::DataFileSpec spec;
    spec.fields = {fixture::String("TST:NAME", 10), fixture::Dim(fixture::Long("TST:NUM"), {4})};
    spec.memoName = "NOTES";
    fixture::MemoFileBuilder memos(' ');
    for (int r = 1; r <= 6; ++r) {
      fixture::Row row{fixture::Value("N" + std::to_string(r)), fixture::Value::List({1, 2, 3, 4})};
      spec.rows.push_back(row.Memo(memos.Add(MemoText("M" + std::to_string(r)))));
    }
    path_ = files_.File("UNDO.DAT");
    fixture::WriteDataFile(path_, spec);
    memos.Write(files_.File("UNDO.MEM"));
    layout_ = fixture::LayOut(spec);
    ASSERT_EQ(scan_.OpenData(path_, Access::ReadWriteDenyWrite), 0);
    ASSERT_EQ(scan_.ReadHead(), 0);
    ASSERT_EQ(scan_.OpenMemo(), 0);
    journal_ = std::make_unique<Journal>(StoragePath(dictionary_.path()));
    ASSERT_TRUE(journal_->ok()) << journal_->why();
  }

  std::string Data() const { return fixture::ReadFileBytes(path_); }
  std::string Memo() const { return fixture::ReadFileBytes(files_.File("UNDO.MEM")); }

  // Saves record r with its data area's bytes at `at` replaced, as the form does.
  void SaveBytes(int r, std::size_t at, const std::string& bytes) {
    ASSERT_EQ(scan_.LoadRecord(r), kRecordLoaded);
    RecordEdit e;
    e.record = r;
    e.position = scan_.recordPosition;
    e.original = RawRecord(scan_.head.cfh, scan_.clv);
    e.edited = e.original;
    e.edited.replace(kRecordHeadSize + at, bytes.size(), bytes);
    SaveDialogue d;
    d.askYesNo = [](const std::string&, const std::string&) { return false; };
    d.tell = [](const std::string&, const std::string&) {};
    const SaveReport rep = SaveRecordEdit(scan_, e, d);
    ASSERT_EQ(rep.end, SaveEnd::Saved);
    ASSERT_GT(journal_->Record(IdentityOf(path_), r, false, JournalBytes({r, false, rep.regions})), 0);
  }

  void SaveMemo(int r, const std::string& text) {
    ASSERT_EQ(scan_.LoadRecord(r), kRecordLoaded);
    const std::int64_t p = scan_.MemoPointer();
    std::string old;
    ASSERT_EQ(scan_.ReadMemoChain(p, old), 0);
    SaveDialogue d;
    const MemoSaveReport rep = SaveMemoEdit(scan_, r, p, old, text, d);
    ASSERT_EQ(rep.end, SaveEnd::Saved);
    ASSERT_GT(journal_->Record(IdentityOf(path_), r, true, JournalBytes({r, true, rep.regions})), 0);
  }

  fixture::TempDir files_, dictionary_;
  std::string path_;
  fixture::Layout layout_;
  ScanFile scan_;
  std::unique_ptr<Journal> journal_;
};

// Each kind of change undone and redone, newest first, byte for byte.
TEST_F(UndoTest, RecordElementAndMemoChangesUndoAndRedoExactly) {
  const std::string data0 = Data(), memo0 = Memo();
  SaveBytes(2, 0, "CHANGED   ");                                    // a text field
  const std::string data1 = Data();
  SaveBytes(3, static_cast<std::size_t>(layout_.offsets[1]) + 8, std::string("\x63\0\0\0", 4));  // NUM[3] = 99
  const std::string data2 = Data();
  SaveMemo(4, MemoText("NEW"));
  const std::string memo1 = Memo();
  ASSERT_NE(data1, data0);
  ASSERT_NE(data2, data1);
  ASSERT_NE(memo1, memo0);

  EXPECT_EQ(UndoLast(scan_, *journal_).end, UndoReport::Done);
  EXPECT_EQ(Memo(), memo0);
  EXPECT_EQ(Data(), data2);
  EXPECT_EQ(UndoLast(scan_, *journal_).end, UndoReport::Done);
  EXPECT_EQ(Data(), data1);
  EXPECT_EQ(UndoLast(scan_, *journal_).end, UndoReport::Done);
  EXPECT_EQ(Data(), data0);
  EXPECT_EQ(UndoLast(scan_, *journal_).end, UndoReport::Nothing);
  // Redo takes the change undone last first.
  EXPECT_EQ(RedoLast(scan_, *journal_).end, UndoReport::Done);
  EXPECT_EQ(Data(), data1);
  EXPECT_EQ(RedoLast(scan_, *journal_).end, UndoReport::Done);
  EXPECT_EQ(Data(), data2);
  EXPECT_EQ(RedoLast(scan_, *journal_).end, UndoReport::Done);
  EXPECT_EQ(Memo(), memo1);
  EXPECT_EQ(RedoLast(scan_, *journal_).end, UndoReport::Nothing);
  // The history, newest first.
  const std::vector<JournalEntry> all = journal_->Changes(IdentityOf(path_));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(all[0].memo);
  EXPECT_EQ(all[0].record, 4);
  EXPECT_EQ(all[2].record, 2);
  EXPECT_FALSE(all[2].undone);
}

// Another program's change since: nothing written, and the user told why;
// a later change of ours is named instead.
TEST_F(UndoTest, AnUndoWritesOnlyWhereTheFileStillHoldsTheChange) {
  SaveBytes(2, 0, "MINE      ");
  std::string other = Data();
  const std::size_t at = static_cast<std::size_t>(layout_.dataStart + layout_.recordLength) + kRecordHeadSize;
  other.replace(at, 5, "THEIR");
  fixture::WriteFileBytes(path_, other);
  const UndoReport r = UndoLast(scan_, *journal_);
  EXPECT_EQ(r.end, UndoReport::Changed);
  EXPECT_NE(r.text.find("another program changed it since"), std::string::npos) << r.text;
  EXPECT_EQ(Data(), other);
  // Our own later change of the record is named.
  SaveBytes(2, 0, "MINE AGAIN");
  const JournalEntry first = journal_->Changes(IdentityOf(path_)).back();
  const UndoReport second = ApplyJournalEntry(scan_, *journal_, first, true);
  EXPECT_EQ(second.end, UndoReport::Changed);
  EXPECT_NE(second.text.find("undo that one first"), std::string::npos) << second.text;
}

// The journal outlives the program and is shared by copies running at once.
TEST_F(UndoTest, TheJournalIsKeptAcrossRestartsAndSharedByProcesses) {
  SaveBytes(1, 0, "KEPT      ");
  journal_.reset();
  Journal again(StoragePath(dictionary_.path()));
  ASSERT_EQ(again.Changes(IdentityOf(path_)).size(), 1u);
  constexpr int kEach = 150;
  std::vector<pid_t> children;
  for (int c = 0; c < 2; ++c) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      Journal mine(StoragePath(dictionary_.path()));
      int ok = mine.ok() ? 0 : 1;
      for (int i = 0; i < kEach && ok == 0; ++i)
        if (mine.Record(IdentityOf(path_), 100 * (c + 1) + i % 50, false, {{0, 1, "a", "b"}}) == 0) ok = 2;
      ::_exit(ok);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<JournalEntry> all = again.Changes(IdentityOf(path_), 10000);
  EXPECT_EQ(all.size(), 1u + 2 * kEach);
  std::set<std::int64_t> ids;
  for (const JournalEntry& e : all) {
    ids.insert(e.id);
    ASSERT_EQ(e.bytes.size(), 1u);
  }
  EXPECT_EQ(ids.size(), all.size());
}

}  // namespace
}  // namespace vsk
