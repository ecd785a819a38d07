// Writing beside the application that owns the files, with that application
// played by a separate process (helper/application.cpp): saves of the record
// form and the memo editor never overwrite its changes, a lock it holds stops
// a save within about two seconds, and an open read-write scan leaves every
// record and header lock to it while keeping a second scan out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "editing/recordsave.h"
#include "format/memo.h"
#include "format/record.h"
#include "format/scanfile.h"
#include "runtime/errors.h"
#include "tests/sharing/layout.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/tempdir.h"

namespace vsk {
namespace {

using namespace sharing;
// Few enough that both programs keep meeting on the same records: 1000 saves a round come to about
// 25 for a record.
constexpr int kRecords = 40;

// A started helper process. Whoever starts one passes it to Finish, which reaps the process and
// closes out; pid stays -1 when no process could be made.
struct Child {
  pid_t pid = -1;
  int out = -1;  // its standard output
};

// Runs the helper program with its standard output on a pipe. args is taken by value because execv
// wants writable strings, and argv points into it. The parent closes its copy of the write end;
// otherwise a read of out would never meet the end of the output.
Child Start(std::vector<std::string> args) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  std::string program = VSK_APPLICATION_PROGRAM;
  std::vector<char*> argv{program.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // argv is complete before the fork, so the child has only system calls left to make. If execv
  // fails, _exit ends the child with 127 without running the test program's exit handlers or
  // flushing its buffers a second time.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], 1);
    ::close(pipeFds[0]);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  return {pid, pipeFds[0]};
}

// Its output until it ends (or the limit, when it is killed); its exit code in code.
std::string Finish(Child& c, int& code, std::chrono::seconds limit = std::chrono::seconds(150)) {
  // The pipe is read only after the process has ended, so its output has to fit in the pipe's
  // buffer; a process blocked on a full pipe would run into the limit.
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  code = -1;
  while (::waitpid(c.pid, &status, WNOHANG) != c.pid) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(c.pid, SIGKILL);
      ::waitpid(c.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A process ended by a signal, such as the SIGKILL at the limit, did not exit by itself, so code
  // stays -1.
  if (WIFEXITED(status)) code = WEXITSTATUS(status);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(c.out, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(c.out);
  return out;
}

// Blocks until a whole line or the end of the output. It reads byte by byte so that nothing after
// the newline is taken from a later Finish. The tests use it to wait for a helper's "ready".
std::string ReadLine(const Child& c) {
  std::string line;
  char ch;
  while (::read(c.out, &ch, 1) == 1 && ch != '\n') line += ch;
  return line;
}

class BesideTheApplication : public ::testing::Test {
 protected:
  // Every record starts with the same fields but a memo of its own, tagged I1 to I40. Adding a
  // memo gives the pointer its row stores, so the memos are built along with the rows and both
  // files are written afterwards.
  void SetUp() override {
    spec_.fields = {fixture::String("TST:A", 12), fixture::String("TST:B", 12), fixture::Long("TST:V")};
    spec_.memoName = "SHARED";
    fixture::MemoFileBuilder memos(' ');
    for (int r = 1; r <= kRecords; ++r) {
      spec_.rows.push_back(fixture::Row{"A0", "B0", 0}.Memo(memos.Add(MemoText("I" + std::to_string(r)))));
    }
    path_ = dir_.File("SHARED.DAT");
    memoPath_ = dir_.File("SHARED.MEM");
    fixture::WriteDataFile(path_, spec_);
    memos.Write(memoPath_);
    layout_ = fixture::LayOut(spec_);
  }

  void OpenScan() {
    ASSERT_EQ(scan_.OpenData(path_, Access::ReadWriteDenyWrite), 0);
    ASSERT_EQ(scan_.ReadHead(), 0);
    ASSERT_EQ(scan_.OpenMemo(), 0);
  }

  // The record's bytes as the file holds them now. Loading also moves scan_ to record r, which
  // EditOf relies on for the position.
  std::string RecordNow(int r) {
    EXPECT_EQ(scan_.LoadRecord(r), kRecordLoaded);
    return RawRecord(scan_.head.cfh, scan_.clv);
  }

  // An edit of record r as shown at this moment, with newA typed into TST:A. What the application
  // writes between this call and the save is what the save has to notice.
  RecordEdit EditOf(int r, const std::string& newA) {
    RecordEdit e;
    e.record = r;
    e.original = RecordNow(r);
    // Set by the load inside RecordNow, so it must be read after that call.
    e.position = scan_.recordPosition;
    e.edited = e.original;
    PutField(e.edited, kFieldA, newA);
    EditField a;
    a.FldType = fixture::kString;
    a.FldName = "TST:A";
    // Offset and length repeat TST:A as SetUp lays it out, the first field with 12 bytes; change
    // them together.
    a.FldOffset = 0;
    a.FldLength = 12;
    e.fields = {a};
    return e;
  }

  fixture::TempDir dir_;
  fixture::DataFileSpec spec_;
  fixture::Layout layout_;
  std::string path_, memoPath_;
  ScanFile scan_;
};

// Each record's and memo's states as a chain of changes: every change starts
// from the state the one before it left, so no two start from the same one.
struct Chains {
  std::map<std::string, std::map<std::string, std::string>> next;  // key -> from -> to
  std::vector<std::string> forked;
  // A state that already has a successor means two changes started from the same bytes, so one of
  // them overwrote the other. With A to B noted, A to C keeps the first and lists the key in
  // forked.
  void Add(const std::string& key, const std::string& from, const std::string& to) {
    auto& m = next[key];
    if (!m.emplace(from, to).second) forked.push_back(key + " from " + from);
  }
  // Follows the chain from its first state; the state it ends at, and the
  // number of changes walked.
  std::string End(const std::string& key, std::string state, std::size_t& walked) const {
    // A key without changes ends where it began, with walked 0.
    walked = 0;
    auto it = next.find(key);
    if (it == next.end()) return state;
    for (auto at = it->second.find(state); at != it->second.end(); at = it->second.find(state)) {
      state = at->second;
      // Stops a chain that runs in a circle: for A to B and B to A, walked reaches 3 with 2
      // changes noted, and the caller's comparison of the two numbers fails.
      if (++walked > it->second.size()) break;
    }
    return state;
  }
};

// Runs eight rounds of saves against a writer process working on the same files. Both sides note
// the state each change replaced and the state it left. If no change was lost, the notes form one
// unbroken chain per record and per memo, from the first bytes to those in the files at the end.
TEST_F(BesideTheApplication, SavesNeverOverwriteTheApplicationsChanges) {
  OpenScan();
  std::map<int, std::string> firstRecord, firstMemo;
  for (int r = 1; r <= kRecords; ++r) {
    firstRecord[r] = Hex(RecordNow(r));
    firstMemo[r] = "I" + std::to_string(r);
  }
  Chains chains;
  // The seed is fixed but the runs still differ: askYesNo draws from the same generator, and
  // whether it is called depends on the writer's timing.
  std::mt19937 rng(25);
  int saved = 0, merged = 0, refused = 0, declined = 0, memoSaved = 0, memoRefused = 0;
  for (int round = 1; round <= 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string stop = dir_.File("stop" + std::to_string(round));
    const std::string log = dir_.File("log" + std::to_string(round));
    Child writer = Start({"write", path_, memoPath_, std::to_string(kRecords), std::to_string(layout_.recordLength),
                          std::to_string(layout_.dataStart), std::to_string(round), stop, log});
    ASSERT_GT(writer.pid, 0);
    for (int i = 1; i <= 1000; ++i) {
      const int r = static_cast<int>(rng() % kRecords) + 1;
      // Unique over all rounds, e.g. S3-17, so no two saves leave the same state and a chain
      // cannot fork by coincidence. It must fit the 12 bytes of TST:A.
      const std::string tag = "S" + std::to_string(round) + "-" + std::to_string(i);
      SaveDialogue d;
      std::vector<std::string> told;
      bool asked = false, yes = false;
      d.askYesNo = [&](const std::string& title, const std::string& text) {
        EXPECT_EQ(title, "Record Changed");
        EXPECT_NE(text.find("TST:B"), std::string::npos) << text;  // what the application changes
        EXPECT_EQ(text.find("TST:A"), std::string::npos) << text;
        asked = true;
        yes = rng() % 2 == 0;
        return yes;
      };
      d.tell = [&](const std::string& title, const std::string& text) { told.push_back(title + ": " + text); };
      // About three in four attempts save a record, the rest a memo.
      if (rng() % 4 != 0) {
        RecordEdit e = EditOf(r, tag);
        // Half of the edits wait up to 299 microseconds between the snapshot and the save, to give
        // the writer time to step in.
        if (rng() % 2) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300));
        const SaveReport rep = SaveRecordEdit(scan_, e, d);
        switch (rep.end) {
          case SaveEnd::Saved:
            ++saved;
            // landedOn is the record the save found in the file. When it differs from the
            // snapshot, the user must have agreed, and the application's TST:B must survive beside
            // the typed TST:A.
            if (rep.landedOn != e.original) {
              ++merged;
              EXPECT_TRUE(asked && yes);
              EXPECT_EQ(Field(rep.written, kFieldB), Field(rep.landedOn, kFieldB));
            }
            EXPECT_EQ(Field(rep.written, kFieldA), tag);
            // The chain starts from landedOn, not from e.original: those are the bytes this save
            // replaced.
            chains.Add("R" + std::to_string(r), Hex(rep.landedOn), Hex(rep.written));
            break;
          case SaveEnd::Refused:
            ++refused;
            // Only a change of the field typed in stops a save here.
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find("Record Changed: Another program changed record " + std::to_string(r) +
                                   " since it was shown: TST:A is now " + Field(rep.now, kFieldA) + " (you typed " +
                                   tag + "). Nothing was written."),
                      std::string::npos)
                << told[0];
            EXPECT_NE(Field(rep.now, kFieldA), Field(e.original, kFieldA));
            break;
          case SaveEnd::Declined:
            ++declined;
            EXPECT_TRUE(asked && !yes);
            break;
          default: ADD_FAILURE() << "save of record " << r << " ended " << static_cast<int>(rep.end) << ": " << rep.rc;
        }
      } else {
        const std::int32_t p = MemoOf(r);
        std::string old;
        ASSERT_EQ(scan_.ReadMemoChain(p, old), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 1000));
        const MemoSaveReport rep = SaveMemoEdit(scan_, r, p, old, MemoText(tag), d);
        if (rep.end == SaveEnd::Saved) {
          ++memoSaved;
          // A memo is not merged, so a save that went through replaced exactly the text read
          // before.
          chains.Add("M" + std::to_string(r), MemoTag(old), tag);
        } else {
          ++memoRefused;
          ASSERT_EQ(rep.end, SaveEnd::Refused) << rep.rc;
          EXPECT_EQ(told, std::vector<std::string>{"Record Changed: Another program changed the memo of record " +
                                                   std::to_string(r) + " since it was shown. Nothing was written."});
        }
      }
    }
    // The stop file tells the writer to end. Its log is read only after it has exited, when it is
    // complete.
    fixture::WriteFileBytes(stop, "");
    int code = 0;
    Finish(writer, code);
    ASSERT_EQ(code, 0);
    std::ifstream in(log);
    // A log line holds kind, record, from and to. Kind and number joined give the keys used above,
    // such as R7 or M7, so both sides' changes meet in one chain.
    std::string kind, from, to;
    int r = 0;
    while (in >> kind >> r >> from >> to) chains.Add(kind + std::to_string(r), from, to);
  }
  // Every change of both sides is in the chain that leads to the file's bytes.
  EXPECT_TRUE(chains.forked.empty()) << chains.forked.size() << " changes overwrote another, first: " << chains.forked[0];
  std::size_t changes = 0;
  for (int r = 1; r <= kRecords; ++r) {
    std::size_t walked = 0;
    const std::string key = "R" + std::to_string(r);
    EXPECT_EQ(chains.End(key, firstRecord[r], walked), Hex(RecordNow(r))) << key;
    // A change that was overwritten unseen would lie off the path and leave walked short of the
    // number noted. For an untouched record, next[key] makes an empty map and both are 0.
    EXPECT_EQ(walked, chains.next[key].size()) << key;
    changes += walked;
    const std::string mkey = "M" + std::to_string(r);
    std::string text;
    ASSERT_EQ(scan_.ReadMemoChain(MemoOf(r), text), 0);
    // The whole text is rebuilt from its tag, so a mixture of two memos does not match.
    EXPECT_EQ(text, MemoText(MemoTag(text))) << mkey << ": a memo written in part";
    EXPECT_EQ(chains.End(mkey, firstMemo[r], walked), MemoTag(text)) << mkey;
    EXPECT_EQ(walked, chains.next[mkey].size()) << mkey;
    changes += walked;
  }
  // The rounds met every case.
  EXPECT_GT(saved, 1000);
  EXPECT_GT(merged, 0);
  EXPECT_GT(refused, 0);
  EXPECT_GT(declined, 0);
  EXPECT_GT(memoSaved, 100);
  EXPECT_GT(memoRefused, 0);
  // This side makes at most 8 * 1000 changes, so more than 8000 proves that the writer's are in
  // the chains too.
  EXPECT_GT(changes, 8000u);
  std::printf("saved %d (%d onto a changed record), refused %d, declined %d; memos saved %d, refused %d\n", saved,
              merged, refused, declined, memoSaved, memoRefused);
}

TEST_F(BesideTheApplication, ALockHeldByAnotherProgramStopsTheSaveWithinAboutTwoSeconds) {
  OpenScan();
  const std::string before = fixture::ReadFileBytes(path_);
  const std::string memoBefore = fixture::ReadFileBytes(memoPath_);
  const std::int64_t at = layout_.dataStart + 2 * layout_.recordLength;  // record 3
  Child holder = Start({"hold", path_, std::to_string(at), std::to_string(layout_.recordLength), "10"});
  // Waiting for "ready" makes sure the lock is held before the clock starts.
  ASSERT_EQ(ReadLine(holder), "ready");
  // The lock covers bytes 256 to 511 counted from the start of record 3's memo block, so the save
  // has to respect a lock that begins inside the memo.
  Child memoHolder = Start({"hold", memoPath_, std::to_string(MemoBlockOffset(MemoOf(3)) + 256), "256", "10"});
  ASSERT_EQ(ReadLine(memoHolder), "ready");

  std::vector<std::string> told;
  SaveDialogue d;
  d.tell = [&](const std::string& title, const std::string& text) { told.push_back(title + ": " + text); };
  auto started = std::chrono::steady_clock::now();
  const SaveReport rep = SaveRecordEdit(scan_, EditOf(3, "MINE"), d);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(rep.end, SaveEnd::Locked);
  // The lower bound shows that the save kept trying instead of giving up at once; the upper one
  // leaves room for a slow machine.
  EXPECT_GE(seconds, 1.5);
  EXPECT_LT(seconds, 3.5);
  EXPECT_EQ(told, std::vector<std::string>{"Record Locked: Another program holds record 3. Nothing was written; try again."});

  told.clear();
  std::string old;
  // Reading is expected to work while the lock is held; only the save is stopped.
  ASSERT_EQ(scan_.ReadMemoChain(MemoOf(3), old), 0);
  started = std::chrono::steady_clock::now();
  EXPECT_EQ(SaveMemoEdit(scan_, 3, MemoOf(3), old, MemoText("MINE"), d).end, SaveEnd::Locked);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 3.5);
  EXPECT_EQ(told.size(), 1u);
  // The other records are free.
  EXPECT_EQ(SaveRecordEdit(scan_, EditOf(4, "MINE"), d).end, SaveEnd::Saved);

  // The old file with record 4 alone taken from the new one. Equality then shows that the header
  // and the other records, the locked one included, kept their bytes.
  std::string expected = before;
  const std::size_t four = static_cast<std::size_t>(layout_.dataStart + 3 * layout_.recordLength);
  expected.replace(four, layout_.recordLength, fixture::ReadFileBytes(path_).substr(four, layout_.recordLength));
  EXPECT_EQ(fixture::ReadFileBytes(path_), expected) << "only record 4 was written";
  EXPECT_EQ(fixture::ReadFileBytes(memoPath_), memoBefore);
  ::kill(holder.pid, SIGTERM);
  ::kill(memoHolder.pid, SIGTERM);
  // The exit codes are not checked, as the holders were ended by a signal; Finish is called to
  // reap them and close their pipes.
  int code = 0;
  Finish(holder, code);
  Finish(memoHolder, code);
}

TEST_F(BesideTheApplication, AReadWriteScanLeavesEveryLockToTheApplicationAndKeepsASecondScanOut) {
  OpenScan();
  scan_.SelectOrder(0);
  Child probe = Start({"probe", path_, std::to_string(kRecords), std::to_string(layout_.recordLength),
                       std::to_string(layout_.dataStart)});
  int code = -1;
  const std::string out = Finish(probe, code, std::chrono::seconds(30));
  EXPECT_EQ(code, 0) << out;
  // The whole output is compared, so the refused second scan must be the only thing the probe
  // reports while this scan is open.
  EXPECT_EQ(out, "scan refused\n");
  // The memo file: the application's locks on it are granted too.
  Child memoProbe = Start({"hold", memoPath_, "0", "0", "0"});
  EXPECT_EQ(ReadLine(memoProbe), "ready");
  Finish(memoProbe, code);
  EXPECT_EQ(code, 0);

  // Closed, the next read-write scan (another process) is let in.
  scan_.Close();
  Child again = Start({"probe", path_, "1", std::to_string(layout_.recordLength), std::to_string(layout_.dataStart)});
  // Empty output now stands for success: the line about the refused scan is gone.
  EXPECT_EQ(Finish(again, code, std::chrono::seconds(30)), "");
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace vsk
