// File > Export on a real scanner: the file written equals vskdump's output
// for the same options (an SQLite database read back table by table), a
// cancel in the progress window leaves no file (and an existing database as it
// was), and a target folder that cannot be written is reported.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <set>

#include "runtime/codepage.h"
#include "runtime/globals.h"
#include "runtime/ui/procedure.h"
#include "scanner/ui/newscn2.h"
#include "shell/commands.h"
#include "shell/exportwindows.h"
#include "shell/frame.h"
#include "shell/startup.h"
#include "tests/shell/shelltest.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/dump_run.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/pgserver.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/sqlite_rows.h"
#include "tools/vskdump/dump.h"

namespace vsk::testing {
namespace {

// The exit code is checked with EXPECT, so a failed run is reported but the caller still goes on
// with whatever output came back. Runs that write a database are made for that effect alone, and
// their returned text is dropped.
std::string VskdumpOutput(std::vector<std::string> args) {
  const Result r = Dump(std::move(args));
  EXPECT_EQ(r.code, 0);
  return r.out;
}

// Looks at one folder only, not below it. A set makes two snapshots comparable whatever order the
// directory is walked in, so a leftover temporary file shows up as an inequality.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Everything a database holds, read back through SQLite: each table's and
// index's declaration, then each table's rows in order, value by value with
// its type.
std::vector<std::string> DatabaseContent(const std::string& path) {
  SqliteRows db(path);
  std::vector<std::string> content = db.Rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
  // These results are spliced into the next query as table names, so this call needs the bare
  // name, not a value marked with its type as in the row query below.
  for (const std::string& name : db.Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", false)) {
    content.push_back("table " + name);
    // Ordering by rowid gives the rows in the order they were inserted, so an export in key order
    // is checked for its sequence too, not just for its set of records.
    for (std::string& row : db.Rows("SELECT * FROM \"" + name + "\" ORDER BY rowid")) content.push_back(std::move(row));
  }
  return content;
}

// What the form is told: the format, deleted records, memo, dates as text.
struct FormAnswer {
  // The tests fill this by position: format, deleted records, memo, ISO dates, target, SQLite. So
  // {false, true, false, false, csv} is a CSV with deleted records, no memo and numeric dates. A
  // new member must go at the end or those lists change meaning.
  bool jsonl = false;
  bool all = false;
  bool memo = true;
  bool iso = false;
  std::string target;
  bool sqlite = false;
};

class ExportTest : public ShellTest {
 protected:
  // Four records are written, one of them deleted, so an export gives 3 records without the
  // deleted ones and 4 with them. The counts expected in the tests below rest on this.
  void SetUp() override {
    ShellTest::SetUp();
    shell::ResetWindows();  // the real scanner, with its Export item
    program = shell::Program::Start();
    ASSERT_NE(program, nullptr);
    frame = program->frame();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    // Customers with a memo, a date and a time by their pictures, a deleted
    // record, a CP1252 name and a key by name.
    spec.fields = {fixture::Long("CUS:ID"), fixture::String("CUS:NAME", 12), fixture::Long("CUS:SINCE"),
                   fixture::Long("CUS:AT"), fixture::Decimal("CUS:BAL", 7, 2)};
    // Picture numbers count from one: field 2 (CUS:SINCE) takes "@D2" and field 3 (CUS:AT) takes
    // "@T4". Without them both are plain numbers and the ISO option would have nothing to mark
    // them as a date and a time.
    spec.fields[2].picNum = 1;
    spec.fields[3].picNum = 2;
    spec.pictures = {"@D2", "@T4"};
    spec.filePrefix = spec.recordPrefix = "CUS";
    // The field number in the key also counts from one, so {2} is CUS:NAME. Its width of 12 is the
    // key length given to the key file below; change one and the other must follow.
    spec.keys = {{"CUS:BY_NAME", {2}}};
    spec.memoName = "NOTES";
    fixture::MemoFileBuilder memos(' ');
    // The memo is added before the rows are built because the first row stores the number returned
    // here. The other rows have no memo.
    const std::int32_t m1 = memos.Add("first memo\nsecond line");
    memos.Write(work_->File("CUST.MEM"));
    // The names are chosen for quoting and encoding: a comma, a double quote, and two bytes above
    // 0x7F.
    spec.rows = {fixture::Row{1, "SMITH, JOHN", 74105, 5862731, "-12.50"}.Memo(m1),
                 fixture::Row{2, "ADAMS", 0, 0, "0"}.Deleted(),
                 fixture::Row{3, "H\xE9L\xE8NE", 80000, 1, "99999.99"},
                 fixture::Row{4, "BA\"KER", 4, 8640000, "1"}};
    path = work_->File("CUST.DAT");
    fixture::WriteDataFile(path, spec);
    fixture::KeyFileSpec key;
    key.keyLength = 12;
    // The entries are derived from the finished rows and key description, so the spec has to be
    // complete before this. The 1 is the same key number that the tests pass to --key.
    key.entries = fixture::KeyEntriesFor(spec, 1);
    fixture::WriteKeyFile(work_->File("CUST.K01"), key);
  }
  void TearDown() override {
    // The hold is not tied to any fixture object, so it would outlast a test that set it. Clearing
    // it here covers tests that stop early at a failed assertion as well.
    shell::SetExportsStartHeld(false);
    // The frame was obtained from the program, so it is closed while the program still exists; the
    // pointer must not be used after the reset.
    frame->close();
    program.reset();
    ShellTest::TearDown();
  }

  // Gives null unless exactly one scanner is found in the frame, so a file that did not open and a
  // second window both stop the test at the caller's assertion.
  NewScn2* OpenScanner() {
    shell::StartOpenCommand(path, true);
    Pump(50);
    auto scanners = frame->mdiArea()->findChildren<NewScn2*>();
    return scanners.size() == 1 ? scanners.front() : nullptr;
  }

  // Builds the handler that answers the export form when it appears. The answers are captured by
  // value because callers pass temporaries that are gone by then; the order string is written
  // through a pointer and has to outlive the form.
  static std::function<void(QWidget*)> Fill(const FormAnswer& a, QString* order = nullptr) {
    return [a, order](QWidget* w) {
      ASSERT_EQ(w->objectName(), "Export");
      // SQLite is looked at first, so the jsonl flag has no effect when both are set.
      Find<QRadioButton>(w, a.sqlite ? "?SQLITE" : a.jsonl ? "?JSONL" : "?CSV")->setChecked(true);
      Find<QCheckBox>(w, "?ALL")->setChecked(a.all);
      Find<QCheckBox>(w, "?MEMO")->setChecked(a.memo);
      Find<QRadioButton>(w, a.iso ? "?DATESISO" : "?DATESNUMBER")->setChecked(true);
      // Read before OK is clicked, while the form is still open to be asked.
      if (order) *order = Find<QLabel>(w, "?ORDER")->text();
      Find<QLineEdit>(w, "?TARGET")->setText(QString::fromStdString(a.target));
      Find<QPushButton>(w, "?OK")->click();
    };
  }

  // Pumps events until that many messages have been recorded in total since the last reset, not
  // that many more. It gives up after 300 rounds without failing, so each caller checks the count
  // itself afterwards.
  void WaitForMessage(std::size_t count = 1) {
    for (int i = 0; i < 300 && presenter.shown.size() < count; ++i) Pump(10);
  }

  // Message boxes are recorded here instead of being shown, and answered from what a test queued
  // with Answer. Tests check the exact number recorded, so a message too many fails as surely as a
  // missing one.
  RecordingPresenter presenter;
  std::unique_ptr<shell::Program> program;
  shell::Main* frame = nullptr;
  fixture::DataFileSpec spec;
  std::string path;
};

TEST_F(ExportTest, TheFileWrittenIsVskdumpsOutputForTheSameOptions) {
  NewScn2* s = OpenScanner();
  ASSERT_NE(s, nullptr);
  struct Case {
    const char* what;
    FormAnswer form;
    std::vector<std::string> args;
    // Index in the scanner's order list: 0 is record order, 1 is CUS:BY_NAME.
    int key;
    int written;
  };
  const std::string csv = work_->File("out.csv"), jsonl = work_->File("out.jsonl");
  // The form answers and the vskdump arguments of a case must describe the same export. An option
  // changed on one side only makes the byte comparison fail.
  const std::vector<Case> cases = {
      {"csv, record order, dates as numbers", {false, false, true, false, csv}, {"--csv"}, 0, 3},
      {"csv with deleted records, without the memo", {false, true, false, false, csv}, {"--all", "--no-memo"}, 0, 4},
      {"json lines in key order", {true, false, true, false, jsonl}, {"--jsonl", "--key", "1"}, 1, 3},
      {"dates and times as text by their pictures", {true, true, true, true, jsonl}, {"--jsonl", "--all", "--dates", "iso"}, 0, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto* order = s->findChild<QComboBox*>("?LIST3");
    ASSERT_NE(order, nullptr);
    order->setCurrentIndex(k.key);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand. The grid's order is then checked, since the export is expected to
    // follow it.
    emit order->activated(k.key);
    Pump(20);
    ASSERT_EQ(s->grid().order(), k.key);
    presenter.Reset();
    std::filesystem::remove(k.form.target);  // a new file each time: nothing to ask
    ModalAnswers answers;
    QString orderText;
    // Queued before the menu item is triggered, so that the handler is waiting when the form
    // opens.
    answers.Add(Fill(k.form, &orderText));
    frame->activateWindow();
    frame->mdiArea()->setActiveSubWindow(frame->mdiArea()->subWindowList().front());
    frame->menuAction("?EXPORT")->trigger();
    WaitForMessage();
    EXPECT_EQ(orderText, k.key == 0 ? "Order: record order" : "Order: CUS:BY_NAME");
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].title, "Export");
    EXPECT_EQ(presenter.shown[0].text, shell::ExportDoneText(k.written, k.form.target));
    std::vector<std::string> args = k.args;
    // The data file goes last, after all the options.
    args.push_back(path);
    EXPECT_EQ(fixture::ReadFileBytes(k.form.target), VskdumpOutput(args));
    EXPECT_EQ(answers.unexpected(), 0);
  }
  // The ISO case really wrote text: the date picture marked the field.
  EXPECT_NE(fixture::ReadFileBytes(jsonl).find("\"CUS:SINCE\":\"2003-11-19\""), std::string::npos);
}

// The scanner's code page reaches the export: the CP1252 name is written in
// UTF-8 as that page reads it, as vskdump writes it with the same page.
TEST_F(ExportTest, TheExportReadsTextInTheScannersCodePage) {
  const CodePage before = GLO::CODEPAGE;
  GLO::CODEPAGE = CodePage::CP1252;
  NewScn2* s = OpenScanner();
  // The global page is put back as soon as the scanner is open. The export then runs with the
  // global at its old value, so the page can only come from the scanner, and a failed assertion
  // below cannot leave the global changed for later tests.
  GLO::CODEPAGE = before;
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->grid().codePage(), CodePage::CP1252);
  const std::string csv = work_->File("page.csv");
  ModalAnswers answers;
  answers.Add(Fill({false, false, true, false, csv}));
  frame->activateWindow();
  frame->mdiArea()->setActiveSubWindow(frame->mdiArea()->subWindowList().front());
  frame->menuAction("?EXPORT")->trigger();
  WaitForMessage();
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].text, shell::ExportDoneText(3, csv));
  const std::string written = fixture::ReadFileBytes(csv);
  // Byte E9 in CP1252 is U+00E9, which is C3 A9 in UTF-8; E8 becomes C3 A8 in the same way.
  EXPECT_NE(written.find("H\xC3\xA9L\xC3\xA8NE"), std::string::npos) << written;
  EXPECT_EQ(written, VskdumpOutput({"--csv", "--codepage", "CP1252", path}));
  EXPECT_EQ(answers.unexpected(), 0);
}

TEST_F(ExportTest, TheGridMenuItemExportsAndACancelLeavesNoFile) {
  NewScn2* s = OpenScanner();
  ASSERT_NE(s, nullptr);
  QAction* item = nullptr;
  for (QAction* a : s->gridMenu()->actions())
    if (a->objectName() == "?POPEXPORT") item = a;
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "&Export...");
  // Taken before the export starts, so it holds just the fixture's files; both the count during
  // the run and the comparison at the end are measured against it.
  const std::set<std::string> before = Names(work_->path());
  // An export of a few records could be finished before the progress window is answered. Holding
  // its start keeps it cancellable.
  shell::SetExportsStartHeld(true);
  ModalAnswers answers;
  answers.Add(Fill({false, false, true, false, work_->File("held.csv")}));
  bool sawProgress = false;
  // The second dialog expected, after the form. It captures by reference, which works because the
  // locals it uses live until the end of the test.
  answers.Add([&](QWidget* w) {
    auto* progress = qobject_cast<QProgressDialog*>(w);
    ASSERT_NE(progress, nullptr);
    sawProgress = progress->objectName() == "?PROGRESS" && progress->windowTitle() == "Export";
    // The temporary file is there while the export runs.
    EXPECT_EQ(Names(work_->path()).size(), before.size() + 1);
    // The cancel button is the only push button a QProgressDialog has by default, so the first one
    // found is the right one.
    progress->findChild<QPushButton*>()->click();
  });
  item->trigger();
  WaitForMessage();
  EXPECT_TRUE(sawProgress);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].text, "The export was cancelled; " + work_->File("held.csv") + " was not written.");
  // Equal sets mean that neither the target nor the temporary file is left.
  EXPECT_EQ(Names(work_->path()), before);
  EXPECT_EQ(answers.unexpected(), 0);
}

// An existing CSV or JSON lines file is replaced only when the user says so:
// No (the default) keeps the form open and the file as it was; Yes writes it.
TEST_F(ExportTest, AnExistingTextFileIsReplacedOnlyWhenTheUserSaysSo) {
  NewScn2* s = OpenScanner();
  ASSERT_NE(s, nullptr);
  for (const bool jsonl : {false, true}) {
    SCOPED_TRACE(jsonl ? "JSON lines" : "CSV");
    const std::string target = work_->File(jsonl ? "old.jsonl" : "old.csv");
    fixture::WriteFileBytes(target, "kept\n");
    presenter.Reset();
    ModalAnswers answers;
    // Starts false so that a handler that never ran, or returned early at its assertion, fails the
    // check after the export.
    bool stayedOpen = false;
    answers.Add([&](QWidget* w) {
      Find<QRadioButton>(w, jsonl ? "?JSONL" : "?CSV")->setChecked(true);
      auto* name = Find<QLineEdit>(w, "?TARGET");
      // The typed path has to replace whatever the field already holds; without the selection it
      // would be inserted into it.
      name->selectAll();
      QTest::keyClicks(name, QString::fromStdString(target));
      QTest::keyClick(name, Qt::Key_Return);  // asked; No, the default
      ASSERT_EQ(presenter.shown.size(), 1u);
      EXPECT_EQ(presenter.shown[0].title, "Export");
      EXPECT_EQ(presenter.shown[0].text, target + " exists. Replace it?");
      EXPECT_EQ(presenter.shown[0].buttons, Buttons::YesNo);
      EXPECT_EQ(presenter.shown[0].defaultButton, Button::No);
      stayedOpen = w->isVisible();
      EXPECT_EQ(fixture::ReadFileBytes(target), "kept\n");
      // Queued only now, because the first question had to meet an empty queue and fall to the
      // default. The second Return asks again and gets this Yes.
      presenter.Answer(Button::Yes);
      QTest::keyClick(name, Qt::Key_Return);
    });
    frame->mdiArea()->setActiveSubWindow(frame->mdiArea()->subWindowList().front());
    frame->menuAction("?EXPORT")->trigger();
    WaitForMessage(3);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(presenter.shown.size(), 3u);  // asked twice, then done
    EXPECT_EQ(presenter.shown[1].text, target + " exists. Replace it?");
    EXPECT_EQ(presenter.shown[2].text, shell::ExportDoneText(3, target));
    // The handler never touches the date choice, yet the output matches --dates iso: this also
    // pins the form's default to dates as text.
    EXPECT_EQ(fixture::ReadFileBytes(target), VskdumpOutput({jsonl ? "--jsonl" : "--csv", "--dates", "iso", path}));
  }
}

TEST_F(ExportTest, AFolderThatCannotBeWrittenIsReported) {
  NewScn2* s = OpenScanner();
  ASSERT_NE(s, nullptr);
  // None of the three nested folders exists, so the export cannot create its file and must name
  // the folder, not only the target.
  const std::string target = work_->File("no/such/folder/out.csv");
  ModalAnswers answers;
  answers.Add(Fill({false, false, true, false, target}));
  frame->mdiArea()->setActiveSubWindow(frame->mdiArea()->subWindowList().front());
  frame->menuAction("?EXPORT")->trigger();
  WaitForMessage();
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].text, "The export to " + target + " failed: cannot write in the folder " +
                                         work_->File("no/such/folder") + ": No such file or directory. Nothing was written.");
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(ExportTest, TheDatabaseWrittenIsVskdumpsForTheSameOptions) {
  NewScn2* s = OpenScanner();
  ASSERT_NE(s, nullptr);
  // An existing database is added to (Yes), replaced (No) or left alone
  // (Cancel, the default) as vskdump's --append and --replace do.
  struct Case {
    const char* what;
    FormAnswer form;
    std::vector<std::string> args;  // after --sqlite DB
    int key;
    bool existing;                  // the target is a database already (vskdump's of the same file)
    Button answer;                  // to the question then
    const char* existingArg;
    int written;
  };
  const std::string db = work_->File("out.db"), ref = work_->File("ref.db");
  const std::vector<Case> cases = {
      {"a new database, record order, dates as numbers", {false, false, true, false, db, true}, {}, 0, false,
       Button::None, nullptr, 3},
      // The key names no deleted record.
      {"key order, deleted records, dates as text", {false, true, true, true, db, true},
       {"--all", "--key", "1", "--dates", "iso"}, 1, false, Button::None, nullptr, 3},
      {"without the memo, added to a database", {false, false, false, false, db, true}, {"--no-memo"}, 0, true,
       Button::Yes, "--append", 3},
      {"replacing a database", {false, true, true, false, db, true}, {"--all"}, 0, true, Button::No, "--replace", 4},
      {"a database left alone", {false, true, true, false, db, true}, {"--all"}, 0, true, Button::Cancel, nullptr, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Both databases start from the same state in every case: absent, or written by the same
    // vskdump run. Any difference at the end then comes from the export under test.
    std::filesystem::remove(db);
    std::filesystem::remove(ref);
    if (k.existing) {
      VskdumpOutput({"--sqlite", db, path});
      VskdumpOutput({"--sqlite", ref, path});
    }
    auto* order = s->findChild<QComboBox*>("?LIST3");
    ASSERT_NE(order, nullptr);
    order->setCurrentIndex(k.key);
    emit order->activated(k.key);
    Pump(20);
    presenter.Reset();
    // An answer is queued only when a question is expected.
    if (k.existing) presenter.Answer(k.answer);
    ModalAnswers answers;
    answers.Add(Fill(k.form));
    frame->activateWindow();
    frame->mdiArea()->setActiveSubWindow(frame->mdiArea()->subWindowList().front());
    frame->menuAction("?EXPORT")->trigger();
    // One message for the question if the database exists, one for the result unless cancelled: a
    // new database gives 1, Yes or No gives 2, Cancel gives 1.
    const std::size_t messages = (k.existing ? 1u : 0u) + (k.answer == Button::Cancel ? 0u : 1u);
    WaitForMessage(messages);
    // Gives a surplus message time to arrive before the exact count is checked.
    Pump(20);
    ASSERT_EQ(presenter.shown.size(), messages);
    if (k.existing) {
      EXPECT_EQ(presenter.shown[0].buttons, Buttons::YesNoCancel);
      EXPECT_EQ(presenter.shown[0].defaultButton, Button::Cancel);
      EXPECT_NE(presenter.shown[0].text.find(db + " exists."), std::string::npos);
    }
    if (k.answer != Button::Cancel) {
      const std::string& done = presenter.shown.back().text;
      // Only the first line is the count; a note about the table's name may follow it. With no
      // line break, find gives npos and the whole text is compared.
      EXPECT_EQ(done.substr(0, done.find('\n')), shell::ExportDoneText(k.written, db));
      // The table added beside the first takes a name of its own, and the message says so.
      if (k.answer == Button::Yes) {
        EXPECT_NE(done.find("the table is named CUST_2."), std::string::npos) << done;
      }
      std::vector<std::string> args = {"--sqlite", ref};
      if (k.existingArg) args.push_back(k.existingArg);
      args.insert(args.end(), k.args.begin(), k.args.end());
      args.push_back(path);
      VskdumpOutput(args);
    }
    // Compared by content because two SQLite files holding the same data need not be equal byte
    // for byte.
    EXPECT_EQ(DatabaseContent(db), DatabaseContent(ref));
    if (k.answer == Button::Cancel) {
      // After Cancel neither file was touched since the identical runs that made them, so here the
      // bytes themselves must agree.
      EXPECT_EQ(fixture::ReadFileBytes(db), fixture::ReadFileBytes(ref));
    }
    EXPECT_EQ(answers.unexpected(), 0);
  }
}

TEST_F(ExportTest, ACancelledDatabaseExportLeavesNoFileAndTheOldDatabaseAsItWas) {
  NewScn2* s = OpenScanner();
  ASSERT_NE(s, nullptr);
  const std::string fresh = work_->File("fresh.db"), old = work_->File("old.db");
  VskdumpOutput({"--sqlite", old, path});
  const std::string oldBytes = fixture::ReadFileBytes(old);
  for (const std::string& target : {fresh, old}) {
    SCOPED_TRACE(target);
    const std::set<std::string> before = Names(work_->path());
    presenter.Reset();
    // Used only in the round for the old database; the fresh one does not exist, so nothing is
    // asked there.
    presenter.Answer(Button::No);  // replace the old database
    shell::SetExportsStartHeld(true);
    ModalAnswers answers;
    answers.Add(Fill({false, true, true, false, target, true}));
    answers.Add([&](QWidget* w) {
      auto* progress = qobject_cast<QProgressDialog*>(w);
      ASSERT_NE(progress, nullptr);
      progress->findChild<QPushButton*>()->click();
    });
    frame->mdiArea()->setActiveSubWindow(frame->mdiArea()->subWindowList().front());
    frame->menuAction("?EXPORT")->trigger();
    // The old database brings the replace question before the cancel message, the fresh one only
    // the latter.
    const std::size_t messages = target == old ? 2u : 1u;
    WaitForMessage(messages);
    ASSERT_EQ(presenter.shown.size(), messages);
    EXPECT_EQ(presenter.shown.back().text, "The export was cancelled; " + target + " was not written.");
    EXPECT_EQ(Names(work_->path()), before);
    EXPECT_EQ(answers.unexpected(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(fresh));
  // Replacing was agreed to before the cancel, so this shows that the old file is not altered
  // until an export completes.
  EXPECT_EQ(fixture::ReadFileBytes(old), oldBytes);
}

// PostgreSQL in the form: the connection typed, the password masked and
// kept nowhere, Test says where it connects, and the table written is
// vskdump --postgres's for the same options; a table there already is refused
// as the form's choice says.
TEST_F(ExportTest, APostgresExportIsVskdumpsTableAndThePasswordIsKeptNowhere) {
  fixture::PgServer server;
  if (!server.running()) GTEST_SKIP() << server.skipReason();
  // The form writes to one database and vskdump to the other, run for run, so both should go
  // through the same states.
  const std::string gui = server.NewDatabase("gui"), ref = server.NewDatabase("ref");
  NewScn2* s = OpenScanner();
  ASSERT_NE(s, nullptr);
  const QString secret = "pw-never-kept";
  auto fill = [&](const std::string& conninfo, int existing, bool test) {
    // The inner handler copies its values because it runs after fill has returned, when references
    // to fill's parameters would dangle.
    return [=, this](QWidget* w) {
      ASSERT_EQ(w->objectName(), "Export");
      QTest::mouseClick(Find<QRadioButton>(w, "?POSTGRES"), Qt::LeftButton);
      ASSERT_FALSE(Find<QLineEdit>(w, "?TARGET")->isVisible()) << "no file for a server";
      auto* conn = Find<QLineEdit>(w, "?CONNINFO");
      ASSERT_TRUE(conn->isVisible());
      conn->clear();
      QTest::keyClicks(conn, QString::fromStdString(conninfo));
      auto* password = Find<QLineEdit>(w, "?PASSWORD");
      password->clear();
      QTest::keyClicks(password, secret);
      EXPECT_EQ(password->echoMode(), QLineEdit::Password);
      EXPECT_NE(password->displayText(), secret);
      Find<QComboBox>(w, "?EXISTING")->setCurrentIndex(existing);
      Find<QCheckBox>(w, "?ALL")->setChecked(true);
      Find<QRadioButton>(w, "?DATESISO")->setChecked(true);
      if (test) {
        QTest::mouseClick(Find<QPushButton>(w, "?TEST"), Qt::LeftButton);
        // The connection test reports before OK is clicked, which is why the first run expects two
        // messages in all.
        EXPECT_EQ(presenter.shown.size(), 1u);
      }
      QTest::mouseClick(Find<QPushButton>(w, "?OK"), Qt::LeftButton);
    };
  };
  // Refuse, beside, replace: the table is there from the second run on; the
  // last run refuses it.
  const std::vector<int> runs = {0, 1, 2, 0};
  for (std::size_t run = 0; run < runs.size(); ++run) {
    const int existing = runs[run];
    SCOPED_TRACE(run);
    presenter.Reset();
    ModalAnswers answers;
    answers.Add(fill(gui, existing, run == 0));
    frame->mdiArea()->setActiveSubWindow(frame->mdiArea()->subWindowList().front());
    frame->menuAction("?EXPORT")->trigger();
    const std::size_t messages = run == 0 ? 2u : 1u;
    WaitForMessage(messages);
    Pump(20);
    ASSERT_EQ(presenter.shown.size(), messages);
    if (run == 0) {
      EXPECT_EQ(presenter.shown[0].text, "Connected to database gui on the local server.");
    }
    const std::string& said = presenter.shown.back().text;
    EXPECT_EQ(said.find(secret.toStdString()), std::string::npos);
    EXPECT_EQ(said.find(server.socketDir()), std::string::npos) << "the connection string is not shown";
    std::vector<std::string> args = {"--postgres", ref, "--all", "--dates", "iso", "--jobs", "1"};
    if (existing == 1) args.push_back("--append");
    if (existing == 2) args.push_back("--replace");
    if (run == 3) {
      EXPECT_EQ(said, "The export to database gui on the local server failed: a table CUST is in schema public "
                      "already (the form can add a table beside it or replace it). Nothing was written.");
      // The refused run wrote nothing, so vskdump is not run for it either and the reference
      // database stays in step.
      continue;
    }
    if (existing == 0) {
      EXPECT_EQ(said.substr(0, said.find('\n')), shell::ExportDoneText(4, "database gui on the local server"));
    } else if (existing == 1) {
      EXPECT_NE(said.find("the table is named CUST_2."), std::string::npos) << said;
    }
    args.push_back(path);
    VskdumpOutput(args);
    EXPECT_EQ(answers.unexpected(), 0);
  }
  // The first run made CUST, the second CUST_2 beside it, the third replaced CUST.
  for (const std::string table : {"CUST", "CUST_2"}) {
    // PostgreSQL promises no row order without ORDER BY, and the rows are compared in sequence.
    const std::string all = "SELECT * FROM \"" + table + "\" ORDER BY 1";
    std::vector<fixture::PgRow> a = fixture::PgQuery(gui, all), b = fixture::PgQuery(ref, all);
    // Four rows, as deleted records are included. For CUST this also shows that the third run
    // replaced the table instead of adding to it, which would give 8.
    EXPECT_EQ(a.size(), 4u) << table;
    EXPECT_EQ(a, b) << table;
  }
  // Asks the catalogue for the column's type, since a date stored as text could read the same. The
  // inner double quotes keep CUST in capitals; regclass would fold an unquoted name to lower case.
  EXPECT_EQ(fixture::PgValue(gui, "SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
                                  "'\"CUST\"'::regclass AND attname = 'SINCE'"),
            "date");
  EXPECT_EQ(IniText().find(secret.toStdString()), std::string::npos) << "never in the settings";
}

// The singular is used for 1 alone, so 0 takes the plural, and 999 is the last count without a
// separator.
TEST(ExportTextTest, TheCountIsWrittenInGroupsOfThree) {
  EXPECT_EQ(shell::ExportDoneText(1, "/t/a.csv"), "1 record written to /t/a.csv.");
  EXPECT_EQ(shell::ExportDoneText(0, "a.csv"), "0 records written to a.csv.");
  EXPECT_EQ(shell::ExportDoneText(999, "a.csv"), "999 records written to a.csv.");
  EXPECT_EQ(shell::ExportDoneText(941177, "a.csv"), "941,177 records written to a.csv.");
  EXPECT_EQ(shell::ExportDoneText(1000000, "a.csv"), "1,000,000 records written to a.csv.");
}

}  // namespace
}  // namespace vsk::testing
