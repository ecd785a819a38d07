// The scanner window on real widgets (offscreen): the load and its silent
// failures, the progress window and its Cancel, the two tabs, the grid driven
// by its keys, wheel, scroll bar and buttons, the Sort By list, the columns,
// what a scan leaves in the settings file and the dictionary, the placement
// rules, and the Open command's hook.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QAbstractButton>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "dict_holder.h"
#include "dictionary/ui/browselist.h"
#include "dictionary/ui/pckedt.h"
#include "dictionary/dictionary.h"
#include "format/listing.h"
#include "format/paths.h"
#include "scanner/filter.h"
#include "scanner/ui/findwindows.h"
#include "scanner/ui/loadingwindow.h"
#include "scanner/ui/newscn2.h"
#include "scanner_fixture.h"
#include "runtime/binfile.h"
#include "runtime/errors.h"
#include "runtime/datetime.h"
#include "runtime/storage/keyedtable.h"
#include "runtime/profile.h"
#include "runtime/ui/dialogunits.h"
#include "runtime/ui/placement.h"
#include "runtime/ui/procedure.h"
#include "runtime/globals.h"
#include "runtime/fixedtext.h"
#include "runtime/threads.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/qt_env.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/samples.h"
#include "tests/support/tempdir.h"

namespace vsk::scantest {
namespace {

QApplication& App() { return testing::OffscreenApp("scanner_uitests"); }

void Pump(int ms = 30) { testing::PumpEvents(ms); }

// Runs `answer` once on the first modal window (or the progress window) that
// shows while it lives; the poll runs inside the window's own event loop.
class OnModal {
 public:
  explicit OnModal(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || !w->isVisible() || done_) return;
      done_ = true;
      timer_.stop();
      answer_(w);
    });
    timer_.start();
  }
  bool done() const { return done_; }

 private:
  std::function<void(QWidget*)> answer_;
  QTimer timer_;
  bool done_ = false;
};

std::string Trimmed(const QString& s) { return s.trimmed().toStdString(); }

class ScannerWindowTest : public ::testing::Test {
 protected:
  ScannerWindowTest() : dict(dictionaryDir.path()) {}

  void SetUp() override {
    App();
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    SetStorageBusyTimeout(100);
    SetDictionary(&dict.get());
    frame = std::make_unique<QMainWindow>();
    area = new QMdiArea;
    frame->setCentralWidget(area);
    frame->resize(1400, 900);
    frame->show();
    ui::SetFrame(frame.get(), area);
    LoadingWindow::SetTimerInterval(1);
  }

  void TearDown() override {
    ui::CloseAllProcedures();
    Pump(10);
    EXPECT_EQ(NewScn2::Running(), 0);
    // Every scanner gave its use of the dictionary's tables back.
    for (const char* table : {"Qrxfil40", "Qrxfld40", "Qrxkey40", "CLAVIEW"}) EXPECT_EQ(dict.Uses(table), 0) << table;
    ui::SetFrame(nullptr, nullptr);
    frame.reset();
    SetDictionary(nullptr);
    LoadingWindow::SetTimerInterval(120);
  }

  std::string Write(const std::string& name, const fixture::DataFileSpec& spec) {
    const std::string path = files.File(name);
    fixture::WriteDataFile(path, spec);
    return path;
  }

  // Key file k beside the data file, with small pages so that a few entries
  // take several leaves and levels (node: entries per page above the leaves).
  fixture::KeyFileLayout WriteKey(const std::string& path, const fixture::DataFileSpec& spec, int k, int leaf,
                                  int node = 3) {
    fixture::KeyFileSpec key;
    const fixture::Layout layout = fixture::LayOut(spec);
    key.keyLength = 0;
    for (int f : spec.keys[static_cast<std::size_t>(k) - 1].fields) key.keyLength += layout.lengths[f - 1];
    key.entries = fixture::KeyEntriesFor(spec, k);
    key.leafCapacity = leaf;
    key.nodeCapacity = node;
    key.reversePages = true;
    char ext[8];
    std::snprintf(ext, sizeof ext, ".K%02d", k);
    return fixture::WriteKeyFile(path.substr(0, path.rfind('.')) + ext, key);
  }

  NewScn2* Scan(const std::string& path, bool readOnly = false, CodePage codePage = CodePage::CP437) {
    NewScn2* s = NewScn2::Start(path, readOnly, codePage);
    Pump();
    return s;
  }

  static void Close(NewScn2* s) {
    s->findChild<QPushButton*>("?CLOSE")->click();
    Pump();
  }

  template <class W>
  static W* Get(NewScn2* s, const char* name) {
    W* w = s->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static QTableView* List(NewScn2* s) { return Get<QTableView>(s, "?LIST"); }
  static QScrollBar* Bar(NewScn2* s) { return Get<QScrollBar>(s, "?LIST:SCROLLBAR"); }
  static int Thumb(NewScn2* s) { return Bar(s)->value(); }
  // In record order the thumb stands in proportion to the page's first record
  // among the n - p first records a page can start at.
  static int ThumbAt(int first, int n, int p) { return ((first - 1) * 100 + (n - p) / 2) / (n - p); }

  // What the list shows: a column's texts, blanks trimmed (column 0 is the label).
  static std::vector<std::string> Column(NewScn2* s, int column) {
    QAbstractItemModel* m = List(s)->model();
    std::vector<std::string> out;
    for (int r = 0; r < m->rowCount(); ++r) out.push_back(Trimmed(m->index(r, column).data().toString()));
    return out;
  }
  static std::vector<std::string> Labels(NewScn2* s) { return Column(s, 0); }
  static std::vector<std::string> Row(NewScn2* s, int row) {
    QAbstractItemModel* m = List(s)->model();
    std::vector<std::string> out;
    for (int c = 1; c < m->columnCount(); ++c) {
      if (!List(s)->isColumnHidden(c)) out.push_back(Trimmed(m->index(row - 1, c).data().toString()));
    }
    return out;
  }
  static std::vector<std::string> Headers(NewScn2* s) {
    QAbstractItemModel* m = List(s)->model();
    std::vector<std::string> out;
    for (int c = 1; c < m->columnCount(); ++c) {
      if (!List(s)->isColumnHidden(c)) out.push_back(Trimmed(m->headerData(c, Qt::Horizontal).toString()));
    }
    return out;
  }
  // The highlighted row, from 1; 0 when none.
  static int Selected(NewScn2* s) {
    const QModelIndexList rows = List(s)->selectionModel()->selectedRows();
    if (rows.size() != 1) return 0;
    EXPECT_EQ(List(s)->currentIndex().row(), rows.front().row());
    return rows.front().row() + 1;
  }
  static void Key(NewScn2* s, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(List(s), static_cast<Qt::Key>(key), mods);
    Pump(10);
  }
  static void ClickCell(NewScn2* s, int row, int column) {
    QTableView* list = List(s);
    const QRect r = list->visualRect(list->model()->index(row - 1, column));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    Pump(10);
  }
  static std::string Labels(int from, int to) { return Range(from, to, ""); }
  static std::string Range(int from, int to, const char* mark) {
    std::string out;
    for (int i = from; i <= to; ++i) out += (out.empty() ? "" : ",") + std::to_string(i) + mark;
    return out;
  }
  static std::string Joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& x : v) out += (out.empty() ? "" : ",") + x;
    return out;
  }

  std::string StatusText() const { return frame->statusBar()->currentMessage().toStdString(); }
  int OpenScanners() const { return static_cast<int>(ui::FindProcedures("NewScn2").size()); }

  // True when the file can be opened read-write with others denied writing:
  // no scan holds it any more.
  static bool Free(const std::string& path) {
    BinFile f(16);
    const bool ok = f.Open(path, Access::ReadWriteDenyWrite) == 0;
    f.Close();
    return ok;
  }

  fixture::TempDir files;
  fixture::TempDir dictionaryDir;
  fixture::TempDir config;
  testing::RecordingPresenter presenter;
  DictionaryHolder dict;
  std::unique_ptr<QMainWindow> frame;
  QMdiArea* area = nullptr;
};

// --- Loading --------------------------------------------------------------------

TEST_F(ScannerWindowTest, FailedLoadsEndWithoutWindowWithAMessageNamingFileAndReason) {
  fixture::DataFileSpec empty = NumberedFile(0);
  // A head cut short: the file ends inside its field descriptors.
  const std::string cut = Write("CUT.DAT", NumberedFile(3));
  std::filesystem::resize_file(cut, 60);
  const std::string locked = Write("LOCKED.DAT", NumberedFile(3));
  BinFile holder(16);  // another program writing the file
  ASSERT_EQ(holder.Open(locked, Access::ReadWriteDenyWrite), 0);
  fixture::WriteFileBytes(files.File("TEXT.DAT"), std::string(200, 'x'));
  fixture::DataFileSpec dbase = NumberedFile(3);
  dbase.signature = "XY";  // no data file's signature, and not named .DAT
  struct Case {
    const char* what;
    std::string path;
    const char* reason;  // part of the message and of the status-bar line
  };
  const std::vector<Case> cases = {
      {"a .DBF path", Write("ORDERS.DBF", dbase), "not a .DAT data file"},
      {"a missing file", files.File("NOSUCH.DAT"), "cannot be opened"},
      {"not a data file", files.File("TEXT.DAT"), "not a Clarion data file"},
      {"a head cut short", cut, "cannot be read"},
      {"no records", Write("EMPTY.DAT", empty), "holds no records"},
      {"in use by another program", locked, "in use by another program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frame->statusBar()->clearMessage();
    presenter.Reset();
    EXPECT_EQ(Scan(c.path), nullptr);
    EXPECT_EQ(OpenScanners(), 0);
    EXPECT_TRUE(area->subWindowList().isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_EQ(presenter.shown.size(), 1u);
    const MessageSpec& m = presenter.shown[0];
    EXPECT_EQ(m.title, "File Not Scanned");
    EXPECT_EQ(m.icon, Icon::Warning);
    EXPECT_EQ(m.buttons, Buttons::Ok);
    EXPECT_EQ(m.text.rfind(ShortName(c.path) + ": ", 0), 0u) << m.text;
    EXPECT_NE(m.text.find(c.reason), std::string::npos) << m.text;
    EXPECT_NE(m.text.find(c.path), std::string::npos) << m.text;
    const std::string status = StatusText();
    EXPECT_NE(status.find(ShortName(c.path)), std::string::npos) << status;
    EXPECT_NE(status.find(c.reason), std::string::npos) << status;
    EXPECT_EQ(dict.Uses("Qrxfld40"), 0);
    EXPECT_EQ(NewScn2::Running(), 0);
    if (c.path != files.File("NOSUCH.DAT") && c.path != locked) {
      EXPECT_TRUE(Free(c.path));
    }
  }
  holder.Close();
  EXPECT_TRUE(Free(locked));
}

TEST_F(ScannerWindowTest, AMissingMemoFileIsNamedAndTheRecordsStillShow) {
  fixture::DataFileSpec withMemo = NumberedFile(3);
  withMemo.memoName = "NOTES";
  withMemo.rows[0].Memo(1);
  NewScn2* s = Scan(Write("MEMO.DAT", withMemo));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].title, "Memo File Missing");
  EXPECT_EQ(presenter.shown[0].text, "The memo file MEMO.MEM is missing, so memos cannot be shown or edited.");
  EXPECT_EQ(Labels(s), (std::vector<std::string>{"1", "2", "3"}));
}

// A close the system reports as failed (a network file system can lose
// written bytes so) is told to the user, naming the file and the reason.
TEST_F(ScannerWindowTest, AFailedCloseOfTheDataFileIsReported) {
  const std::string path = Write("SHUT.DAT", NumberedFile(2));
  NewScn2* s = Scan(path);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(presenter.shown.empty());
  s->file().data().FailNextCloses(1);
  Close(s);
  EXPECT_EQ(OpenScanners(), 0);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].title, "Close");
  EXPECT_EQ(presenter.shown[0].text, "SHUT.DAT could not be closed properly (" + path +
                                         ": closing failed: Input/output error). Check that the changes saved in "
                                         "it are there.");
  EXPECT_TRUE(Free(path));
}

TEST_F(ScannerWindowTest, AnOwnedAndEncryptedSampleShowsItsPlainTwinsRows) {
  VSK_REQUIRE_SAMPLES();
  NewScn2* plain = Scan(fixture::CopyInto(fixture::SamplePath("TEST3.DAT"), files, "TEST3.DAT"));
  ASSERT_NE(plain, nullptr);
  NewScn2* owned = Scan(fixture::CopyInto(fixture::SamplePath("TEST1.DAT"), files, "TEST1.DAT"));
  ASSERT_NE(owned, nullptr);
  EXPECT_TRUE(presenter.shown.empty());
  ASSERT_GE(List(owned)->model()->rowCount(), 3);
  for (int r = 1; r <= List(owned)->model()->rowCount(); ++r) EXPECT_EQ(Row(owned, r), Row(plain, r)) << r;
  EXPECT_EQ(Row(owned, 3)[0], "255");
  EXPECT_EQ(Get<QLabel>(owned, "?PROTECTION")->text().toStdString(), "owned, encrypted");
}

TEST_F(ScannerWindowTest, ASecondReadWriteScanOfAFileIsRefusedAsOpenHereWhileReadOnlyScansGoAlongside) {
  const std::string path = Write("SHARED.DAT", NumberedFile(3));
  NewScn2* first = Scan(path);
  ASSERT_NE(first, nullptr);
  // The same file by another spelling of its path.
  std::filesystem::create_directories(files.File("sub"));
  EXPECT_EQ(Scan(files.File("sub/../SHARED.DAT")), nullptr);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_NE(presenter.shown[0].text.find("SHARED.DAT: the file is already open in this program"), std::string::npos)
      << presenter.shown[0].text;
  EXPECT_EQ(presenter.shown[0].text.find("another program"), std::string::npos) << presenter.shown[0].text;
  EXPECT_NE(StatusText().find("already open in this program"), std::string::npos) << StatusText();
  EXPECT_EQ(OpenScanners(), 1);

  // Each scanner owns its files: a read-only scan opens beside it and shows
  // the same records; closing one leaves the other working.
  presenter.Reset();
  NewScn2* second = Scan(path, true);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_EQ(OpenScanners(), 2);
  EXPECT_EQ(Joined(Labels(second)), "1,2,3");
  Close(first);
  EXPECT_EQ(OpenScanners(), 1);
  Key(second, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Joined(Labels(second)), "1,2,3");
  EXPECT_EQ(Selected(second), 3);
  // With the read-write scan gone, the file opens read-write again.
  NewScn2* third = Scan(path);
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(ScannerWindowTest, ProgressWindowShowsTheFileAndCancelAsksBeforeItEndsTheScan) {
  const std::string path = Write("SLOW.DAT", NumberedFile(3));
  LoadingWindow::SetTimerInterval(60000);  // only Cancel ends this load
  std::string title, fileName, percent;
  int thermometer = -1, imagesShown = -1;
  presenter.Answer(Button::Ok);
  OnModal cancel([&](QWidget* w) {
    // The load has run by the time the poll gets a turn.
    Pump(20);
    title = w->windowTitle().toStdString();
    fileName = w->findChild<QLabel*>("?PWFILENAME")->text().toStdString();
    percent = w->findChild<QLabel*>("?PWPERCCOMP")->text().toStdString();
    thermometer = w->findChild<QProgressBar*>("?PROGRESS:THERMOMETER")->value();
    imagesShown = 0;
    for (int k = 1; k <= 16; ++k) {
      if (w->findChild<QLabel*>(QString("?IMAGE%1").arg(k))->isVisibleTo(w)) ++imagesShown;
    }
    w->findChild<QPushButton*>("?PROGRESS:CANCEL")->click();
  });
  EXPECT_EQ(Scan(path), nullptr);
  ASSERT_TRUE(cancel.done());
  EXPECT_EQ(title, "Loading File");
  EXPECT_EQ(fileName, "Loading SLOW.DAT");
  EXPECT_EQ(percent, "0% Completed");
  EXPECT_EQ(thermometer, 0);
  EXPECT_EQ(imagesShown, 1);  // one frame of the animation at a time
  ASSERT_EQ(presenter.Numbers(), std::vector<int>{27});
  EXPECT_EQ(presenter.shown[0].title, "Cancel Request");
  EXPECT_EQ(presenter.shown[0].text, "Are you certain you want to stop loading " + path + "?");
  EXPECT_EQ(OpenScanners(), 0);
  EXPECT_NE(StatusText().find("cancelled"), std::string::npos);
  EXPECT_EQ(dict.Uses("Qrxfld40"), 0);
  EXPECT_TRUE(Free(path));
}

TEST_F(ScannerWindowTest, CancelAnsweredNoLetsTheLoadFinish) {
  const std::string path = Write("GOON.DAT", NumberedFile(3));
  LoadingWindow::SetTimerInterval(300);
  presenter.Answer(Button::Cancel);
  OnModal cancel([](QWidget* w) { w->findChild<QPushButton*>("?PROGRESS:CANCEL")->click(); });
  NewScn2* s = Scan(path);
  ASSERT_TRUE(cancel.done());
  EXPECT_EQ(presenter.Numbers(), std::vector<int>{27});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Joined(Labels(s)), "1,2,3");
}

// --- The two tabs -----------------------------------------------------------------

// ANSW1.DAT's two arrays of 566 elements: one column each, the elements
// joined, the whole text in the cell's tool tip; plain cells have none.
TEST_F(ScannerWindowTest, DimensionedFieldsShowTheirElementsAndTheWholeTextAsToolTip) {
  VSK_REQUIRE_SAMPLES();
  NewScn2* s = Scan(fixture::CopyInto(fixture::SamplePath("ANSW1.DAT"), files, "ANSW1.DAT"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Headers(s), (std::vector<std::string>{"NUM_REG", "NUM_TEST", "QUEST", "NUM_Q", "ANSWER"}));
  QAbstractItemModel* m = List(s)->model();
  ASSERT_GE(m->rowCount(), 1);
  EXPECT_EQ(Trimmed(m->index(0, 4).data().toString()).rfind("1, 2, 3, 4, 5, ", 0), 0u);
  const QString tip = m->index(0, 4).data(Qt::ToolTipRole).toString();
  EXPECT_TRUE(tip.contains(QStringLiteral("1, 2, 3, 4, 5, ")));
  EXPECT_TRUE(tip.contains(QStringLiteral(", 564, 0, 0, ")));  // the 398 filled elements, then the rest
  EXPECT_EQ(tip.count(QLatin1Char(',')), 565);
  EXPECT_TRUE(m->index(0, 3).data(Qt::ToolTipRole).toString().isEmpty());
}


// A text longer than a cell and a numeric array: the cell shows its first 49
// characters and "…", the tool tip and Ctrl+C give the whole value, and the
// array's column reads from the left.
TEST_F(ScannerWindowTest, ACutCellShowsItsCutAndGivesItsWholeValue) {
  const std::string address = "Flat 12, The Old Rope Works, 145 Long Harbour Road, Upper Marsh, Essex";  // 70
  fixture::DataFileSpec spec;
  spec.fields = {fixture::Long("CUT:ID"), fixture::String("CUT:ADDRESS", 80), fixture::Dim(fixture::Short("CUT:Q"), {30}),
                 fixture::Real("CUT:RATE")};
  std::vector<fixture::Value> q;
  for (int i = 1; i <= 30; ++i) q.push_back(fixture::Value(i));
  spec.rows = {fixture::Row{1, address, fixture::Value::List(q), 0.001},
               fixture::Row{2, "SHORT", fixture::Value::List(std::vector<fixture::Value>(30, fixture::Value(7))), 2.5}};
  NewScn2* s = Scan(Write("CUT.DAT", spec));
  ASSERT_NE(s, nullptr);
  QAbstractItemModel* m = List(s)->model();
  const QString shown = m->index(0, 2).data().toString();
  EXPECT_EQ(shown, QString::fromStdString(address.substr(0, 49)) + QStringLiteral("\u2026"));
  EXPECT_EQ(m->index(0, 2).data(Qt::ToolTipRole).toString(),
            QStringLiteral("<p>%1</p>").arg(QString::fromStdString(address).toHtmlEscaped()));
  EXPECT_EQ(Trimmed(m->index(1, 2).data().toString()), "SHORT");
  EXPECT_TRUE(m->index(1, 2).data(Qt::ToolTipRole).toString().isEmpty()) << "a whole value needs no tip";

  const QString elements = m->index(0, 3).data().toString();
  EXPECT_TRUE(elements.startsWith("1, 2, 3, 4, 5, ")) << elements.toStdString();
  EXPECT_TRUE(elements.endsWith(QStringLiteral("\u2026"))) << elements.toStdString();
  EXPECT_TRUE(m->index(0, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
  // A REAL rounded by its picture gives its stored value in the tip; one the
  // picture shows exactly needs none.
  EXPECT_EQ(Trimmed(m->index(0, 4).data().toString()), "0.00");
  EXPECT_EQ(m->index(0, 4).data(Qt::ToolTipRole).toString(), "<p>0.001</p>");
  EXPECT_EQ(Trimmed(m->index(1, 4).data().toString()), "2.50");
  EXPECT_TRUE(m->index(1, 4).data(Qt::ToolTipRole).toString().isEmpty());
  std::string joined;
  for (int i = 1; i <= 30; ++i) joined += (i > 1 ? ", " : "") + std::to_string(i);

  // Ctrl+C on a cut cell copies the whole value, on one row and on a range.
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  QTableView* list = List(s);
  list->setFocus();
  list->setCurrentIndex(m->index(0, 2));
  QApplication::clipboard()->clear();
  Key(s, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), address);
  list->setCurrentIndex(m->index(0, 3));
  Key(s, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), joined);
  Key(s, Qt::Key_Down, Qt::ShiftModifier);
  Key(s, Qt::Key_C, Qt::ControlModifier);
  const std::string range = QApplication::clipboard()->text().toStdString();
  EXPECT_NE(range.find("\t" + address + "\t" + joined + "\t"), std::string::npos) << range;
}

// What the File Structure tab shows of a file: its header facts beside their
// prompts, as the labels hold them, and the listing's lines (blanks trimmed).
struct StructureTab {
  std::string name, size, recordLength, active, deleted, time, date;
  std::vector<std::string> listing;
  std::string protection = "none";
};

class StructureTabTest : public ScannerWindowTest {
 protected:
  static void ExpectStructureTab(NewScn2* s, const StructureTab& tab) {
    auto* sheet = Get<QTabWidget>(s, "?SHEET1");
    EXPECT_EQ(sheet->tabText(0), "File Data");
    EXPECT_EQ(sheet->tabText(1), "File Structure");
    sheet->setCurrentIndex(1);
    Pump(10);
    struct Fact {
      const char* control;
      const char* prompt;
      const char* label;
      const std::string& text;
    };
    for (const Fact& f : std::vector<Fact>{
             {"?SHORTNAME", "?PROMPT1", "File Name", tab.name},
             {"?FILSIZE", "?PROMPT7", "File Size", tab.size},
             {"?CFH:RECLEN", "?PROMPT4", "Record Length", tab.recordLength},
             {"?ACTIVERECORDS", "?PROMPT2", "Active Records", tab.active},
             {"?CFH:NUMDELS", "?PROMPT3", "Deleted Records", tab.deleted},
             {"?CFH:CHGTIME", "?PROMPT5", "Change Time", tab.time},
             {"?CFH:CHGDATE", "?PROMPT6", "Date", tab.date},
             {"?PROTECTION", "?PROMPTPROTECTION", "Protection", tab.protection},
         }) {
      SCOPED_TRACE(f.control);
      EXPECT_EQ(Get<QLabel>(s, f.control)->text().toStdString(), f.text);
      EXPECT_EQ(Get<QLabel>(s, f.prompt)->text().toStdString(), f.label);
    }
    auto* listing = Get<QTreeWidget>(s, "?LIST2");
    EXPECT_EQ(listing->headerItem()->text(0), "File Structure");
    // Fixed pitch on any machine: a narrow and a wide letter take the same room.
    const QFontMetricsF pitch(listing->font());
    EXPECT_EQ(pitch.horizontalAdvance(QLatin1Char('i')), pitch.horizontalAdvance(QLatin1Char('W')))
        << listing->font().family().toStdString();
    ASSERT_EQ(listing->topLevelItemCount(), static_cast<int>(tab.listing.size()));
    for (int i = 0; i < listing->topLevelItemCount(); ++i) {
      const QString line = listing->topLevelItem(i)->text(0);
      EXPECT_EQ(line.size(), 70);
      EXPECT_EQ(Trimmed(line), tab.listing[static_cast<std::size_t>(i)]);
    }
  }
};

TEST_F(StructureTabTest, ShowsTheSampleHeaderFactsAndListing) {
  VSK_REQUIRE_SAMPLES();
  const std::string path = fixture::CopyInto(fixture::SamplePath("adv3.dat"), files, "adv3.dat");
  fixture::CopyInto(fixture::SamplePath("adv3.mem"), files, "adv3.mem");
  NewScn2* s = Scan(path);
  ASSERT_NE(s, nullptr);
  ExpectStructureTab(s, {"adv3.dat      ",
                         "          558",
                         "        44",
                         "         4",
                         "         0",
                         "2:00PM",
                         "10/22/07",
                         fixture::kAdv3Listing});
  // The memo file opened with the data file, and the sort choices are the keys.
  auto* sortBy = Get<QComboBox>(s, "?LIST3");
  ASSERT_EQ(sortBy->count(), 4);
  EXPECT_EQ(sortBy->itemText(0), "Record #");
  EXPECT_EQ(sortBy->itemText(3), "TES:COMP");
  EXPECT_EQ(sortBy->currentIndex(), 0);
  EXPECT_EQ(Joined(Labels(s)), "1,2,3,4");
  EXPECT_EQ(s->windowTitle().toStdString(), "adv3.dat    ");
}

// The same tab over a file the fixture writers make, with deleted records, a
// composite key and a memo: every fact comes from the file, none from the sample.
TEST_F(StructureTabTest, ShowsTheHeaderFactsAndListingOfAWrittenFile) {
  fixture::MemoFileBuilder memos;
  fixture::DataFileSpec spec;
  spec.fields = {fixture::Long("TST:ID"), fixture::String("TST:NAME", 12), fixture::Decimal("TST:AMT", 7, 2),
                 fixture::Short("TST:N")};
  spec.keys = {{"TST:BY_ID", {1}}, {"TST:COMP", {4, 2}}};
  spec.memoName = "NOTES";
  spec.changeTime = 8634001;  // 11:59 PM
  spec.changeDate = 80357;    // 31 December 2020
  for (int i = 1; i <= 6; ++i) {
    fixture::Row row{i, "NAME" + std::to_string(i), "1.50", i};
    if (i == 2 || i == 5) row.Deleted();
    if (i == 3) row.Memo(memos.Add("a memo"));
    spec.rows.push_back(row);
  }
  const std::string path = Write("Mixed.Dat", spec);
  memos.Write(files.File("Mixed.Mem"));
  NewScn2* s = Scan(path);
  ASSERT_NE(s, nullptr);
  const fixture::Layout layout = fixture::LayOut(spec);
  auto right = [](long long v, int width) {
    std::string t = std::to_string(v);
    return std::string(static_cast<std::size_t>(width) - t.size(), ' ') + t;
  };
  ExpectStructureTab(s, {"Mixed.Dat     ",
                         right(fixture::FileSize(path), 13),
                         right(layout.recordLength, 10),
                         right(4, 10),
                         right(2, 10),
                         "11:59PM",
                         "12/31/20",
                         {
                             "TST:ID              long",
                             "TST:NAME            string(12)",
                             "TST:AMT             decimal(9,2)",
                             "TST:N               short",
                             "Key     TST:BY_ID           (TST:ID)",
                             "Key     TST:COMP            (TST:N,TST:NAME)",
                         }});
  EXPECT_EQ(Get<QComboBox>(s, "?LIST3")->count(), 3);
}

TEST_F(ScannerWindowTest, ControlsCarryTheirTextsAndToolTips) {
  NewScn2* s = Scan(Write("TIPS.DAT", NumberedFile(2)));
  ASSERT_NE(s, nullptr);
  struct Tip {
    const char* control;
    const char* text;
    const char* tip;
  };
  for (const Tip& t : std::vector<Tip>{
           {"?CHANGE", "Open", "Change the Highlighted Record"},
           {"?FIELDLEFT", "", "Move the Selected Field to the Left"},
           {"?FIELDRIGHT", "", "Move the Selected Field to the Right"},
           {"?LEFT10", "", "Scroll 10 Fields to the Left"},
           {"?RIGHT10", "", "Scroll 10 Fields to the Right"},
           {"?FORMAT", "Format", "Changes Format for all fields"},
           {"?CLOSE", "Close", "Closes Current Window"},
           {"?HELP", "Help", "Display Help Contents"},
       }) {
    SCOPED_TRACE(t.control);
    auto* b = Get<QPushButton>(s, t.control);
    EXPECT_EQ(b->text().toStdString(), t.text);
    EXPECT_EQ(b->toolTip().toStdString(), t.tip);
  }
  EXPECT_EQ(Get<QLabel>(s, "?PROMPT8")->text(), "S&ort By");
  EXPECT_EQ(s->helpTopic(), "~Scanning_the_File");
  // The label column and the field columns as the column set-up gives them.
  EXPECT_EQ(List(s)->model()->headerData(0, Qt::Horizontal).toString(), "Del. Rec #");
  EXPECT_EQ(Headers(s), (std::vector<std::string>{"ID", "NAME"}));
  // The label column fits its header and the labels.
  EXPECT_GT(List(s)->columnWidth(0), QFontMetrics(List(s)->horizontalHeader()->font()).horizontalAdvance("Del. Rec #"));
  // Fitted to the widest texts: a LONG under "@N9", ten characters of a STRING(10).
  const QFontMetrics cells(List(s)->font());
  EXPECT_GT(List(s)->columnWidth(1), cells.horizontalAdvance("-2,147,483,648"));
  EXPECT_GT(List(s)->columnWidth(2), cells.horizontalAdvance("5555555555"));
  EXPECT_TRUE(List(s)->model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
              Qt::AlignRight);
  EXPECT_TRUE(List(s)->model()->index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
  EXPECT_EQ(Row(s, 1), (std::vector<std::string>{"1", "NAME1"}));
}

TEST_F(ScannerWindowTest, ReadOnlyScanSaysSoInItsTitle) {
  const std::string path = Write("RO.DAT", NumberedFile(2));
  NewScn2* s = Scan(path, true);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->windowTitle().toStdString(), "RO.DAT       Read Only!");
  EXPECT_EQ(s->container()->windowTitle(), s->windowTitle());
  EXPECT_EQ(s->file().access(), Access::ReadOnlyDenyNone);
  EXPECT_TRUE(Free(path));  // nothing denied to others
  NewScn2* rw = Scan(path);
  ASSERT_NE(rw, nullptr);
  EXPECT_EQ(rw->windowTitle().toStdString(), "RO.DAT      ");
}

TEST_F(ScannerWindowTest, ResizingGrowsSheetAndListsAndMovesChangeCloseAndHelp) {
  NewScn2* s = Scan(Write("SIZE.DAT", NumberedFile(50)));
  ASSERT_NE(s, nullptr);
  auto at = [s](const char* name) { return s->findChild<QWidget*>(name)->mapTo(s, QPoint(0, 0)); };
  auto size = [s](const char* name) { return s->findChild<QWidget*>(name)->size(); };
  Get<QTabWidget>(s, "?SHEET1")->setCurrentIndex(1);
  Pump(5);
  const QSize listing0 = size("?LIST2");
  Get<QTabWidget>(s, "?SHEET1")->setCurrentIndex(0);
  Pump(5);
  const QSize window0 = s->size(), sheet0 = size("?SHEET1"), list0 = size("?LIST");
  const QPoint change0 = at("?CHANGE"), close0 = at("?CLOSE"), help0 = at("?HELP"), format0 = at("?FORMAT"),
               sort0 = at("?LIST3");
  const int rows0 = s->grid().pageSize();

  s->container()->resize(s->container()->size() + QSize(120, 90));
  Pump(10);
  const QSize d = s->size() - window0;
  ASSERT_EQ(d, QSize(120, 90));
  EXPECT_EQ(size("?SHEET1"), sheet0 + d);
  EXPECT_EQ(size("?LIST"), list0 + d);
  EXPECT_EQ(at("?CHANGE"), change0 + QPoint(d.width(), d.height()));
  EXPECT_EQ(at("?CLOSE"), close0 + QPoint(d.width(), d.height()));
  EXPECT_EQ(at("?HELP"), help0 + QPoint(d.width(), d.height()));
  EXPECT_EQ(size("?CHANGE"), s->findChild<QWidget*>("?CLOSE")->size());
  EXPECT_EQ(at("?FORMAT"), format0);
  EXPECT_EQ(at("?LIST3"), sort0);
  // The page is the rows that fit, so a taller grid holds more of them.
  EXPECT_GT(s->grid().pageSize(), rows0);
  EXPECT_EQ(static_cast<int>(Labels(s).size()), s->grid().pageSize());
  EXPECT_EQ(List(s)->verticalScrollBar()->value(), 0);
  Get<QTabWidget>(s, "?SHEET1")->setCurrentIndex(1);
  Pump(5);
  EXPECT_EQ(size("?LIST2"), listing0 + d);

  // Never smaller than 200 x 120 dialog units.
  s->container()->resize(20, 20);
  Pump(10);
  EXPECT_GE(s->width(), ui::DluToPixelsX(200));
  EXPECT_GE(s->height(), ui::DluToPixelsY(120));
}

// --- The grid -------------------------------------------------------------------

TEST_F(ScannerWindowTest, FewerRecordsThanAPageShowsThemAllWithTheThumbAtTheTop) {
  fixture::DataFileSpec spec = NumberedFile(4);
  spec.rows[1].Deleted();
  NewScn2* s = Scan(Write("FEW.DAT", spec));
  ASSERT_NE(s, nullptr);
  ASSERT_GT(s->grid().pageSize(), 4);
  EXPECT_EQ(Joined(Labels(s)), "1,2*,3,4");  // deleted records too, marked
  EXPECT_EQ(Row(s, 2), (std::vector<std::string>{"2", "NAME2"}));
  EXPECT_EQ(Thumb(s), 0);
  EXPECT_EQ(Selected(s), 1);
  // Paging inside a file that fits changes nothing but the selection.
  EXPECT_EQ(Get<QLabel>(s, "?RECORDPOS")->text(), "Record 1 of 4");
  Key(s, Qt::Key_Down);
  EXPECT_EQ(Get<QLabel>(s, "?RECORDPOS")->text(), "Record 2 of 4 (deleted)");
  Key(s, Qt::Key_PageDown);
  EXPECT_EQ(Joined(Labels(s)), "1,2*,3,4");
  EXPECT_EQ(Selected(s), 4);
  EXPECT_EQ(Get<QLabel>(s, "?RECORDPOS")->text(), "Record 4 of 4");
  Key(s, Qt::Key_Down);
  EXPECT_EQ(Selected(s), 4);
  EXPECT_EQ(Joined(Labels(s)), "1,2*,3,4");
}

TEST_F(ScannerWindowTest, KeysPageThroughTheFileOnePageOfRowsAtATime) {
  const int n = 100;
  NewScn2* s = Scan(Write("MANY.DAT", NumberedFile(n)));
  ASSERT_NE(s, nullptr);
  const int p = s->grid().pageSize();
  ASSERT_GE(p, 4);
  ASSERT_LT(3 * p, n);
  EXPECT_EQ(Joined(Labels(s)), Labels(1, p));
  EXPECT_EQ(Thumb(s), 0);  // record order: the thumb at the first record
  EXPECT_EQ(Selected(s), 1);

  // Down moves the highlight; at the last row it fetches the next record.
  for (int i = 1; i < p; ++i) Key(s, Qt::Key_Down);
  EXPECT_EQ(Selected(s), p);
  EXPECT_EQ(Joined(Labels(s)), Labels(1, p));
  Key(s, Qt::Key_Down);
  EXPECT_EQ(Joined(Labels(s)), Labels(2, p + 1));
  EXPECT_EQ(Selected(s), p);
  Key(s, Qt::Key_PageDown);
  EXPECT_EQ(Joined(Labels(s)), Labels(p + 2, 2 * p + 1));
  EXPECT_EQ(Thumb(s), ThumbAt(p + 2, n, p));
  Key(s, Qt::Key_PageUp);
  EXPECT_EQ(Joined(Labels(s)), Labels(2, p + 1));
  Key(s, Qt::Key_PageUp);  // the top comes before a whole page
  EXPECT_EQ(Joined(Labels(s)), Labels(1, p));
  EXPECT_EQ(Thumb(s), 0);
  EXPECT_EQ(Selected(s), 1);  // the highlight went back a page's worth of records

  // Ctrl+End: the last page, its last row; Page Down and Down there add nothing.
  Key(s, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Joined(Labels(s)), Labels(n - p + 1, n));
  EXPECT_EQ(Selected(s), p);
  EXPECT_EQ(Thumb(s), 100);
  Key(s, Qt::Key_Up);
  Key(s, Qt::Key_Up);
  Key(s, Qt::Key_PageDown);
  EXPECT_EQ(Joined(Labels(s)), Labels(n - p + 1, n));
  EXPECT_EQ(Selected(s), p);
  EXPECT_EQ(Thumb(s), 100);
  Key(s, Qt::Key_Down);
  EXPECT_EQ(Joined(Labels(s)), Labels(n - p + 1, n));
  EXPECT_EQ(Selected(s), p);
  EXPECT_EQ(Thumb(s), 100);

  // Ctrl+Home: the first page, its first row.
  Key(s, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(Joined(Labels(s)), Labels(1, p));
  EXPECT_EQ(Selected(s), 1);
  EXPECT_EQ(Thumb(s), 0);
  Key(s, Qt::Key_Up);
  EXPECT_EQ(Joined(Labels(s)), Labels(1, p));
  EXPECT_EQ(Thumb(s), 0);
}

TEST_F(ScannerWindowTest, WheelAndScrollBarDriveTheGridAndTheThumbOnlyShowsIt) {
  const int n = 100;
  NewScn2* s = Scan(Write("WHEEL.DAT", NumberedFile(n)));
  ASSERT_NE(s, nullptr);
  const int p = s->grid().pageSize();
  ASSERT_GE(p, 4);
  QScrollBar* bar = Bar(s);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);

  auto wheel = [&](int delta) {
    QWidget* vp = List(s)->viewport();
    const QPoint at = vp->rect().center();
    QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(vp, &e);
    Pump(10);
  };
  const int lines = QApplication::wheelScrollLines();
  ASSERT_LT(lines, p);
  wheel(-120);
  EXPECT_EQ(Selected(s), 1 + lines);
  EXPECT_EQ(Joined(Labels(s)), Labels(1, p));
  wheel(120);
  EXPECT_EQ(Selected(s), 1);

  auto click = [&](QStyle::SubControl part) {
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = Qt::Vertical;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.subControls = QStyle::SC_All;
    const QRect r = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
    ASSERT_TRUE(r.isValid());
    QTest::mouseClick(bar, Qt::LeftButton, {}, r.center());
    Pump(10);
  };
  // The page area below the thumb: page down.
  click(QStyle::SC_ScrollBarAddPage);
  EXPECT_EQ(Joined(Labels(s)), Labels(p + 1, 2 * p));
  EXPECT_EQ(bar->value(), ThumbAt(p + 1, n, p));
  // The arrow above: one row up, fetching the record before the page.
  ClickCell(s, 1, 1);
  click(QStyle::SC_ScrollBarSubLine);
  EXPECT_EQ(Joined(Labels(s)), Labels(p, 2 * p - 1));
  EXPECT_EQ(Selected(s), 1);
  // Dragging the thumb to the bottom: the last page.
  bar->setSliderDown(true);
  bar->setSliderPosition(100);
  bar->setSliderDown(false);
  Pump(10);
  EXPECT_EQ(Joined(Labels(s)), Labels(n - p + 1, n));
  EXPECT_EQ(bar->value(), 100);
  // The page area above the thumb twice: back one page, then one more.
  click(QStyle::SC_ScrollBarSubPage);
  EXPECT_EQ(Joined(Labels(s)), Labels(n - 2 * p + 1, n - p));
  EXPECT_EQ(bar->value(), ThumbAt(n - 2 * p + 1, n, p));
  // In record order a drag that ends in the middle goes to that part of the file.
  bar->setSliderDown(true);
  bar->setSliderPosition(60);
  bar->setSliderDown(false);
  Pump(10);
  const int first = 1 + ((n - p) * 60 + 50) / 100;
  EXPECT_EQ(Joined(Labels(s)), Labels(first, first + p - 1));
  EXPECT_EQ(bar->value(), ThumbAt(first, n, p));
  EXPECT_NEAR(bar->value(), 60, 1);
  EXPECT_EQ(Get<QLabel>(s, "?RECORDPOS")->text().toStdString(), "Record " + std::to_string(first) + " of " + std::to_string(n));
}

TEST_F(ScannerWindowTest, RecordsTheFileDoesNotHoldShowAsUnreadableRows) {
  fixture::DataFileSpec spec = NumberedFile(3);
  spec.numRecs = 5;  // the header counts two records more than the file has
  NewScn2* s = Scan(Write("SHORT.DAT", spec));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Joined(Labels(s)), "1,2,3,4?,5?");
  EXPECT_EQ(Row(s, 3), (std::vector<std::string>{"3", "NAME3"}));
  EXPECT_EQ(Row(s, 4), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(Row(s, 5), (std::vector<std::string>{"", ""}));
}

TEST_F(ScannerWindowTest, SortByWalksAKeyAcrossLeavesBothWaysAndBackToRecordOrder) {
  // Names in an order other than the records', one record deleted, a key on
  // the name with two entries per leaf: the pages of rows cross many leaves.
  const int n = 60;
  fixture::DataFileSpec spec;
  spec.fields = {fixture::Long("TST:ID"), fixture::String("TST:NAME", 6)};
  spec.keys = {{"TST:BY_NAME", {2}}};
  for (int i = 1; i <= n; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "N%03d", (i * 37) % n);
    fixture::Row row{fixture::Value(i), fixture::Value(name)};
    if (i == 5) row.Deleted();
    spec.rows.push_back(row);
  }
  std::vector<std::string> keyOrder;  // the record numbers in key order
  for (const fixture::KeyFileEntry& e : fixture::KeyEntriesFor(spec, 1)) keyOrder.push_back(std::to_string(e.record));
  ASSERT_EQ(keyOrder.size(), static_cast<std::size_t>(n - 1));
  auto keySlice = [&](int from, int count) {
    return Joined(std::vector<std::string>(keyOrder.begin() + from, keyOrder.begin() + from + count));
  };

  // The leaves right under the root, and under three levels of nodes.
  struct Tree {
    const char* file;
    int node;    // entries per page above the leaves
    int levels;  // of the key file, the root included
  };
  for (const Tree& tree : {Tree{"KEYED2.DAT", 40, 2}, Tree{"KEYED5.DAT", 3, 5}}) {
    SCOPED_TRACE(tree.file);
    const std::string path = Write(tree.file, spec);
    ASSERT_EQ(WriteKey(path, spec, 1, 2, tree.node).levels, tree.levels);
    NewScn2* s = Scan(path);
    ASSERT_NE(s, nullptr);
    const int p = s->grid().pageSize();
    ASSERT_LT(2 * p, n - 1);
    auto* sortBy = Get<QComboBox>(s, "?LIST3");
    ASSERT_EQ(sortBy->count(), 2);
    EXPECT_EQ(sortBy->itemText(1), "TST:BY_NAME");
    QTest::keyClick(sortBy, Qt::Key_Down);  // choose the key
    Pump(10);
    EXPECT_EQ(sortBy->currentIndex(), 1);
    EXPECT_EQ(Joined(Labels(s)), keySlice(0, p));
    EXPECT_EQ(Trimmed(List(s)->model()->index(0, 2).data().toString()), "N000");
    EXPECT_EQ(Thumb(s), 50);

    // Forwards row by row across the page's end, then a page.
    for (int i = 1; i <= p + 2; ++i) Key(s, Qt::Key_Down);
    EXPECT_EQ(Joined(Labels(s)), keySlice(3, p));
    Key(s, Qt::Key_PageDown);
    EXPECT_EQ(Joined(Labels(s)), keySlice(3 + p, p));
    // The end, then backwards row by row and by pages.
    Key(s, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Joined(Labels(s)), keySlice(n - 1 - p, p));
    EXPECT_EQ(Thumb(s), 100);
    for (int i = 1; i <= p + 2; ++i) Key(s, Qt::Key_Up);
    EXPECT_EQ(Joined(Labels(s)), keySlice(n - 1 - p - 3, p));
    Key(s, Qt::Key_PageUp);
    EXPECT_EQ(Joined(Labels(s)), keySlice(n - 1 - 2 * p - 3, p));
    Key(s, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Joined(Labels(s)), keySlice(0, p));

    // Back to record order: every record again, the deleted one included.
    QTest::keyClick(sortBy, Qt::Key_Up);
    Pump(10);
    EXPECT_EQ(sortBy->currentIndex(), 0);
    std::string first = Range(1, 4, "") + ",5*";
    if (p > 5) first += "," + Range(6, p, "");
    EXPECT_EQ(Joined(Labels(s)), first);
    EXPECT_EQ(Thumb(s), 0);  // record order: in proportion, at the top
    EXPECT_TRUE(presenter.shown.empty());
    Close(s);
  }
}

TEST_F(ScannerWindowTest, AMissingKeyFileSilentlyKeepsRecordOrder) {
  fixture::DataFileSpec spec = NumberedFile(5);
  spec.keys = {{"TST:BY_ID", {1}}};
  NewScn2* s = Scan(Write("NOKEY.DAT", spec));  // no .K01 beside it
  ASSERT_NE(s, nullptr);
  auto* sortBy = Get<QComboBox>(s, "?LIST3");
  ASSERT_EQ(sortBy->count(), 2);
  Key(s, Qt::Key_Down);
  Key(s, Qt::Key_Down);
  QTest::keyClick(sortBy, Qt::Key_Down);
  Pump(10);
  EXPECT_EQ(sortBy->currentIndex(), 0);
  EXPECT_EQ(Joined(Labels(s)), "1,2,3,4,5");
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_NE(StatusText().find("NOKEY.K01"), std::string::npos) << StatusText();
}

// --- Columns --------------------------------------------------------------------

TEST_F(ScannerWindowTest, TwentyFiveFieldsPageTenFieldsAtATime) {
  NewScn2* s = Scan(Write("WIDE.DAT", WideFile(25, 3)));
  ASSERT_NE(s, nullptr);
  auto* left10 = Get<QPushButton>(s, "?LEFT10");
  auto* right10 = Get<QPushButton>(s, "?RIGHT10");
  std::vector<std::string> first;
  for (int f = 1; f <= 20; ++f) first.push_back((f < 10 ? "F0" : "F") + std::to_string(f));
  EXPECT_EQ(Headers(s), first);
  EXPECT_FALSE(left10->isEnabled());
  EXPECT_TRUE(right10->isEnabled());

  right10->click();
  Pump(10);
  std::vector<std::string> second;
  for (int f = 11; f <= 25; ++f) second.push_back("F" + std::to_string(f));
  EXPECT_EQ(Headers(s), second);
  EXPECT_EQ(Row(s, 2).front(), "r2f11");
  EXPECT_EQ(Row(s, 2).back(), "r2f25");
  EXPECT_TRUE(List(s)->isColumnHidden(16));  // the columns after the last field
  EXPECT_TRUE(left10->isEnabled());
  EXPECT_FALSE(right10->isEnabled());

  left10->click();
  Pump(10);
  EXPECT_EQ(Headers(s), first);
  EXPECT_FALSE(left10->isEnabled());
  EXPECT_TRUE(right10->isEnabled());
}

TEST_F(ScannerWindowTest, AHiddenFieldTakesNoColumnAndTheCellsStayUnderTheirHeaders) {
  const std::string path = Write("HIDE.DAT", WideFile(5, 2));
  NewScn2* s = Scan(path);
  ASSERT_NE(s, nullptr);
  const std::int32_t datnumb = dict.FileNumber("HIDE", "TST");
  ASSERT_GT(datnumb, 0);
  dict.SetShown(datnumb, 3, false);
  Close(s);
  s = Scan(path);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Headers(s), (std::vector<std::string>{"F01", "F02", "F04", "F05"}));
  EXPECT_EQ(Row(s, 1), (std::vector<std::string>{"r1f1", "r1f2", "r1f4", "r1f5"}));
  EXPECT_TRUE(List(s)->isColumnHidden(5));
}

TEST_F(ScannerWindowTest, FieldMovesAreRefusedAtTheEdgesAndStoreTheNewPlacesAndWidths) {
  const std::string path = Write("MOVE.DAT", WideFile(3, 2));
  NewScn2* s = Scan(path);
  ASSERT_NE(s, nullptr);
  const std::int32_t datnumb = dict.FileNumber("MOVE", "TST");
  auto* left = Get<QPushButton>(s, "?FIELDLEFT");
  auto* right = Get<QPushButton>(s, "?FIELDRIGHT");
  ClickCell(s, 1, 1);  // the first field's column
  EXPECT_FALSE(left->isEnabled());
  EXPECT_TRUE(right->isEnabled());
  ClickCell(s, 1, 3);  // the last field's column
  EXPECT_TRUE(left->isEnabled());
  EXPECT_FALSE(right->isEnabled());

  const int fitted = List(s)->columnWidth(1);  // F01 as the grid fitted it
  List(s)->horizontalHeader()->resizeSection(2, ui::DluToPixelsX(50));  // the user widens F02
  ClickCell(s, 2, 1);
  right->click();
  Pump(10);
  EXPECT_EQ(Headers(s), (std::vector<std::string>{"F02", "F01", "F03"}));
  EXPECT_EQ(Row(s, 2), (std::vector<std::string>{"r2f2", "r2f1", "r2f3"}));
  EXPECT_EQ(List(s)->currentIndex().column(), 2);  // the selection went with the field
  EXPECT_EQ(Selected(s), 2);
  // Each field keeps the width of the column it was shown in.
  EXPECT_EQ(List(s)->columnWidth(1), ui::DluToPixelsX(50));
  EXPECT_EQ(List(s)->columnWidth(2), fitted);
  const std::vector<FieldDef> defs = dict.Fields(datnumb);
  ASSERT_EQ(defs.size(), 3u);
  EXPECT_EQ(defs[0].SEQNUMB, 2);
  EXPECT_EQ(defs[1].SEQNUMB, 1);
  EXPECT_EQ(defs[2].SEQNUMB, 3);
  EXPECT_EQ(DefinitionNumber(defs[0].FLDCHOI), 0);  // never sized by the user
  EXPECT_EQ(DefinitionNumber(defs[1].FLDCHOI), 50);

  // The next scan of the file shows the new order.
  Close(s);
  s = Scan(path);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Headers(s), (std::vector<std::string>{"F02", "F01", "F03"}));
}

// Columns the user has not sized show every value whole in the grid's font,
// with no blanks around it; a width the user sets survives every column
// command.
TEST_F(ScannerWindowTest, ColumnsFitTheirWidestTextsAndKeepTheWidthsTheUserSets) {
  fixture::DataFileSpec spec;
  spec.fields = {fixture::Long("TST:COUNT"), fixture::Decimal("TST:AMOUNT", 9, 2), fixture::Long("TST:WHEN"),
                 fixture::String("TST:CODE", 10), fixture::Real("TST:PRICE")};
  spec.rows = {fixture::Row{222222222, "-333333333.33", 74105, "5555555555", 34.08},
               fixture::Row{-2147483647 - 1, "999999999.99", DateSerial(12, 31, 1999), "WWWWWWWWWW", -1234567890123.25},
               fixture::Row{7, "0.10", 0, "x", 0.5}};
  spec.keys = {{"TST:BY_CODE", {4}}};
  const std::string path = Write("FIT.DAT", spec);
  WriteKey(path, spec, 1, 4);
  // A date picture on the third field, and an old default width (40) stored for the first.
  {
    NewScn2* s = Scan(path);
    ASSERT_NE(s, nullptr);
    const std::int32_t datnumb = dict.FileNumber("FIT", "TST");
    ASSERT_GT(datnumb, 0);
    dict.SetPicture(datnumb, 3, "@D1");
    dict.SetWidth(datnumb, 1, "40");
    Close(s);
  }

  NewScn2* s = Scan(path);
  ASSERT_NE(s, nullptr);
  QTableView* list = List(s);
  const QFontMetrics cells(list->font());
  const QFontMetrics heads(list->horizontalHeader()->font());
  // The pictures in use: @N9, @N-11.2, @D1, @S10 and @N11.2.
  const std::vector<std::vector<std::string>> shown = {
      {"222,222,222", "-333,333,333.33", "11/19/03", "5555555555", "34.08"},
      {"-2,147,483,648", "999,999,999.99", "12/31/99", "WWWWWWWWWW", "-1,234,567,890,123.25"},
      {"7", "0.10", "", "x", "0.50"}};
  const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
  for (int r = 0; r < 3; ++r) {
    std::vector<std::string> row = Row(s, r + 1);
    row.resize(5);
    EXPECT_EQ(row, shown[static_cast<std::size_t>(r)]);
    for (int c = 1; c <= 5; ++c) {
      const QString text = list->model()->index(r, c).data().toString();
      EXPECT_EQ(text, text.trimmed()) << "no blanks around the value";
      // Capitals take more room than a field's characters are fitted for.
      if (c == 4 && r == 1) continue;
      EXPECT_LE(cells.horizontalAdvance(text) + margin, list->columnWidth(c)) << text.toStdString();
    }
  }
  for (int c = 1; c <= 5; ++c) {
    const QString header = list->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_LE(heads.horizontalAdvance(header), list->columnWidth(c)) << header.toStdString();
  }

  // The user narrows the amount and widens the code: kept through a move,
  // Format, another order and a page rebuilt.
  QHeaderView* header = list->horizontalHeader();
  header->resizeSection(2, ui::DluToPixelsX(30));
  header->resizeSection(4, ui::DluToPixelsX(90));
  const int fittedCount = list->columnWidth(1);
  auto widthOf = [&](const std::string& name) {
    const std::vector<std::string> names = Headers(s);
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : list->columnWidth(static_cast<int>(at - names.begin()) + 1);
  };
  auto expectKept = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(widthOf("AMOUNT"), ui::DluToPixelsX(30));
    EXPECT_EQ(widthOf("CODE"), ui::DluToPixelsX(90));
    EXPECT_EQ(widthOf("COUNT"), fittedCount);
  };
  ClickCell(s, 1, 2);
  Get<QPushButton>(s, "?FIELDRIGHT")->click();
  Pump(10);
  EXPECT_EQ(Headers(s)[2], "AMOUNT");
  expectKept("a move right");
  Get<QPushButton>(s, "?FIELDLEFT")->click();
  Pump(10);
  expectKept("a move left");
  {
    OnModal fieldList([](QWidget* w) { w->close(); });
    Get<QPushButton>(s, "?FORMAT")->click();
    Pump(10);
    EXPECT_TRUE(fieldList.done());
  }
  expectKept("Format");
  auto* sortBy = Get<QComboBox>(s, "?LIST3");
  QTest::keyClick(sortBy, Qt::Key_Down);
  Pump(10);
  ASSERT_EQ(sortBy->currentIndex(), 1);
  expectKept("the key's order");
  Key(s, Qt::Key_End, Qt::ControlModifier);
  expectKept("the last page");
}

TEST_F(ScannerWindowTest, ALongFileNameIsShownWholeInTheHeaderFacts) {
  const std::string name = "A_RATHER_LONG_NAME_OF_A_FILE.DAT";
  NewScn2* s = Scan(Write(name, NumberedFile(2)));
  ASSERT_NE(s, nullptr);
  Get<QTabWidget>(s, "?SHEET1")->setCurrentIndex(1);
  Pump(10);
  auto* value = Get<QLabel>(s, "?SHORTNAME");
  EXPECT_EQ(value->text().toStdString(), name);
  EXPECT_GE(value->width(), value->fontMetrics().horizontalAdvance(value->text()));
  auto* listing = Get<QTreeWidget>(s, "?LIST2");
  EXPECT_GE(listing->geometry().left(), value->geometry().right()) << "the listing starts after the name";
}

TEST_F(ScannerWindowTest, ReopeningAFileRestoresItsColumnWidthsAndFormat) {
  const std::string path = Write("KEEP.DAT", NumberedFile(3));
  NewScn2* s = Scan(path);
  ASSERT_NE(s, nullptr);
  QHeaderView* header = List(s)->horizontalHeader();
  header->resizeSection(0, ui::DluToPixelsX(55));
  header->resizeSection(2, ui::DluToPixelsX(77));
  const int fittedId = List(s)->columnWidth(1);
  const std::int32_t datnumb = dict.FileNumber("KEEP", "TST");
  ASSERT_GT(datnumb, 0);
  Close(s);
  EXPECT_EQ(OpenScanners(), 0);
  EXPECT_EQ(AppProfile().Get("FileNames", "KEEP.DATPath"), path);
  const std::string list = AppProfile().Get("FileNames", "KEEP.DATList");
  const std::string idColumn = std::to_string(ui::PixelsToDluX(fittedId)) + "R(2)|M~ID~@s50@";
  EXPECT_EQ(list.rfind("55L(2)|M~Del. Rec #~@s10@" + idColumn + "77L(2)|M~NAME~@s50@", 0), 0u) << list;

  s = Scan(path);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(List(s)->columnWidth(0), ui::DluToPixelsX(55));
  EXPECT_EQ(List(s)->columnWidth(1), fittedId);  // fitted again
  EXPECT_EQ(List(s)->columnWidth(2), ui::DluToPixelsX(77));
  EXPECT_EQ(DefinitionNumber(dict.Fields(datnumb)[0].FLDCHOI), 0);  // never sized by the user
  EXPECT_EQ(DefinitionNumber(dict.Fields(datnumb)[1].FLDCHOI), 77);
}

TEST_F(ScannerWindowTest, FormatAndTheListingsFieldFormReloadTheColumnsFromTheDictionary) {
  fixture::DataFileSpec spec = WideFile(3, 2);
  spec.keys = {{"TST:BY_F01", {1}}};
  NewScn2* s = Scan(Write("FMT.DAT", spec));
  ASSERT_NE(s, nullptr);
  const std::int32_t datnumb = dict.FileNumber("FMT", "TST");
  ASSERT_GT(datnumb, 0);

  // The field list window; a description changed meanwhile shows when it closes.
  std::string fieldList;
  OnModal list([&](QWidget* w) {
    fieldList = w->windowTitle().toStdString();
    dict.SetDescription(datnumb, 2, "Second:Column");
    w->close();
  });
  Get<QPushButton>(s, "?FORMAT")->click();
  Pump(10);
  ASSERT_TRUE(list.done());
  EXPECT_EQ(fieldList, "Fields");
  EXPECT_EQ(Headers(s), (std::vector<std::string>{"F01", "Column", "F03"}));

  // Enter on a field's line of the listing: its definition form, where a new
  // description and picture show in the grid at once.
  auto* sheet = Get<QTabWidget>(s, "?SHEET1");
  sheet->setCurrentIndex(1);
  Pump(5);
  auto* listing = Get<QTreeWidget>(s, "?LIST2");
  std::string form;
  std::string name;
  OnModal change([&](QWidget* w) {
    form = w->windowTitle().toStdString();
    name = Trimmed(w->findChild<QLineEdit*>("?FIE:FLDNAME")->text());
    auto* desc = w->findChild<QLineEdit*>("?FIE:FLDDESC");
    desc->selectAll();
    QTest::keyClicks(desc, "First");
    auto* picture = w->findChild<QLineEdit*>("?FIE:PICTURE");
    picture->selectAll();
    QTest::keyClicks(picture, "@s2");
    w->findChild<QPushButton*>("?OK")->click();
  });
  listing->setFocus();
  listing->setCurrentItem(listing->topLevelItem(0));
  QTest::keyClick(listing, Qt::Key_Return);
  Pump(10);
  ASSERT_TRUE(change.done());
  EXPECT_EQ(form.rfind("Structure FMT.DAT", 0), 0u) << form;
  EXPECT_EQ(name, "TST:F01");
  EXPECT_EQ(Headers(s), (std::vector<std::string>{"First", "Column", "F03"}));
  // The new picture shows the first two characters of the field.
  EXPECT_EQ(Row(s, 1), (std::vector<std::string>{"r1", "r1f2", "r1f3"}));

  // A key's line names no field: no form, nothing changes.
  ASSERT_EQ(listing->topLevelItemCount(), 4);
  OnModal none([](QWidget* w) { w->close(); });
  listing->setCurrentItem(listing->topLevelItem(3));
  QTest::keyClick(listing, Qt::Key_Return);
  Pump(30);
  EXPECT_FALSE(none.done());
  EXPECT_EQ(Headers(s), (std::vector<std::string>{"First", "Column", "F03"}));
  EXPECT_TRUE(presenter.shown.empty());
}

// --- Change -----------------------------------------------------------------------

TEST_F(ScannerWindowTest, EnterEditsTheHighlightedRecordAndThePageShowsTheFileAfterwards) {
  const std::string path = Write("EDIT.DAT", NumberedFile(3));
  NewScn2* s = Scan(path);
  ASSERT_NE(s, nullptr);
  Key(s, Qt::Key_Down);
  std::string shown;
  OnModal form([&](QWidget* w) {
    auto* name = w->findChild<QLineEdit*>("?EDITDATA02");
    ASSERT_NE(name, nullptr);
    shown = name->text().toStdString();
    name->selectAll();
    QTest::keyClicks(name, "CHANGED");
    w->findChild<QPushButton*>("?OK")->click();
  });
  Key(s, Qt::Key_Return);
  ASSERT_TRUE(form.done());
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_EQ(Trimmed(QString::fromStdString(shown)), "NAME2");
  EXPECT_EQ(Row(s, 2), (std::vector<std::string>{"2", "CHANGED"}));
  EXPECT_EQ(Row(s, 1), (std::vector<std::string>{"1", "NAME1"}));
  EXPECT_EQ(Selected(s), 2);

  // A double click on a row does the same; Cancel leaves the record alone.
  OnModal cancel([](QWidget* w) { w->findChild<QPushButton*>("?CANCEL")->click(); });
  QTableView* list = List(s);
  const QPoint third = list->visualRect(list->model()->index(2, 2)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, third);
  Pump(10);
  ASSERT_TRUE(cancel.done());
  EXPECT_EQ(Row(s, 3), (std::vector<std::string>{"3", "NAME3"}));
}

TEST_F(ScannerWindowTest, TheDataFileFormsKeysTabListsTheScannedFilesKeys) {
  fixture::DataFileSpec spec = NumberedFile(3);
  spec.keys = {{"TST:BY_NAME", {2}}, {"TST:BY_ID", {1}}};
  const std::string path = Write("KEYS.DAT", spec);
  NewScn2* s = Scan(path, true);
  ASSERT_NE(s, nullptr);
  Dictionary& d = dict.get();
  ASSERT_EQ(d.FindFile("KEYS", "TST"), kNoError);
  std::vector<std::vector<QString>> rows;
  OnModal form([&](QWidget* w) {
    auto* tabs = w->findChild<QTabWidget*>("?CURRENTTAB");
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(2);
    Pump(20);
    auto* keys = w->findChild<BrowseList*>("?BROWSE:4");
    ASSERT_NE(keys, nullptr);
    rows = keys->shownRows();
    w->findChild<QPushButton*>("?CANCEL")->click();
  });
  {
    PckEdt edit;
    edit.run(kChangeRequest);
  }
  ASSERT_TRUE(form.done());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].toStdString(), "BY_NAME");
  EXPECT_EQ(rows[1][0].toStdString(), "BY_ID");
}

// --- The grid's pop-up menu -------------------------------------------------------

TEST_F(ScannerWindowTest, GridPopUpMenuOffersChangeAndCopyWithTheirShortcuts) {
  const std::string path = Write("MENU.DAT", NumberedFile(3));
  NewScn2* s = Scan(path);
  ASSERT_NE(s, nullptr);
  QTableView* list = List(s);
  auto menuItems = [](QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) {
      out.push_back(a->text().toStdString() + "|" + a->shortcut().toString(QKeySequence::PortableText).toStdString() +
                    (a->isEnabled() ? "" : "|off"));
    }
    return out;
  };

  // A right click on the third row highlights it and shows the menu there.
  const QPoint third = list->visualRect(list->model()->index(2, 2)).center();
  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, third);
  QContextMenuEvent click(QContextMenuEvent::Mouse, third, list->viewport()->mapToGlobal(third));
  QApplication::sendEvent(list->viewport(), &click);
  Pump(10);
  QMenu* menu = s->gridMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(menuItems(menu), (std::vector<std::string>{"&Change|Return", "C&opy|Ctrl+C", "&Find...|Ctrl+F",
                                                       "Find &Next|F3", "Find Pre&vious|Shift+F3", "&Go To...|Ctrl+G", "&Undo Change|Alt+Backspace", "&Redo Change|", "&History...|", "F&ilter...|Ctrl+Shift+F", "&Sort by This Column|", "Code &Page|"}));
  EXPECT_EQ(Selected(s), 3);

  // Copy puts the cell under the cursor on the clipboard, as the grid shows it.
  QApplication::clipboard()->clear();
  menu->findChild<QAction*>("?POPCOPY")->trigger();
  menu->hide();
  Pump(10);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "NAME3");
  // Its shortcut does the same from the grid.
  Key(s, Qt::Key_Up);
  QApplication::clipboard()->clear();
  Key(s, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "NAME2");

  // Change opens the record form over the highlighted record.
  std::string shown;
  OnModal form([&](QWidget* w) {
    if (auto* name = w->findChild<QLineEdit*>("?EDITDATA02")) shown = Trimmed(name->text());
    w->findChild<QPushButton*>("?CANCEL")->click();
  });
  menu->findChild<QAction*>("?POPCHANGE")->trigger();
  Pump(10);
  ASSERT_TRUE(form.done());
  EXPECT_EQ(shown, "NAME2");

  // The menu key opens it at the highlighted cell; with no cell under the
  // cursor, Copy cannot act and shows disabled.
  list->selectionModel()->clearCurrentIndex();
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), list->mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(list, &key);
  Pump(10);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(menuItems(menu), (std::vector<std::string>{"&Change|Return", "C&opy|Ctrl+C|off", "&Find...|Ctrl+F",
                                                       "Find &Next|F3", "Find Pre&vious|Shift+F3", "&Go To...|Ctrl+G", "&Undo Change|Alt+Backspace", "&Redo Change|", "&History...|", "F&ilter...|Ctrl+Shift+F", "&Sort by This Column|", "Code &Page|"}));
  menu->hide();

  // Another window's item goes into the same menu by one call, after the others.
  bool acted = false;
  s->addGridMenuItem("?POPTEST", "&Test", QKeySequence(Qt::CTRL | Qt::Key_T), [] { return true; },
                     [&] { acted = true; });
  QApplication::sendEvent(list, &key);
  Pump(10);
  EXPECT_EQ(menuItems(menu).back(), "&Test|Ctrl+T");
  menu->hide();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  list->setFocus();
  Pump(10);
  ASSERT_TRUE(list->hasFocus());
  Key(s, Qt::Key_T, Qt::ControlModifier);
  EXPECT_TRUE(acted);
}

TEST_F(ScannerWindowTest, CopyPutsARangeOfRowsAcrossPagesOnTheClipboard) {
  NewScn2* s = Scan(Write("COPY.DAT", NumberedFile(60)));
  ASSERT_NE(s, nullptr);
  const int p = s->grid().pageSize();
  ASSERT_GE(p, 3);
  // Shortcuts act in the active window.
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  for (int i = 1; i < p; ++i) Key(s, Qt::Key_Down);
  ASSERT_EQ(Selected(s), p);
  // One cell: as today.
  QApplication::clipboard()->clear();
  Key(s, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Trimmed(QApplication::clipboard()->text()), std::to_string(p));
  // Shift with Page Down and Up: three rows from the first page's last row,
  // two of them on the next page.
  Key(s, Qt::Key_PageDown, Qt::ShiftModifier);
  for (int i = 0; i < p - 2; ++i) Key(s, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(Labels(s).front(), std::to_string(p + 1));
  EXPECT_EQ(Selected(s), 0);  // two rows marked
  EXPECT_EQ(List(s)->selectionModel()->selectedRows().size(), 2);
  EXPECT_EQ(List(s)->currentIndex().row(), 1);
  QApplication::clipboard()->clear();
  Key(s, Qt::Key_C, Qt::ControlModifier);
  std::string want = "Del. Rec #\tID\tNAME\n";
  for (int r = p; r <= p + 2; ++r) want += std::to_string(r) + "\t" + std::to_string(r) + "\tNAME" + std::to_string(r) + "\n";
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), want);
  // A move without Shift leaves one row selected again.
  Key(s, Qt::Key_Up);
  EXPECT_EQ(List(s)->selectionModel()->selectedRows().size(), 1);
  QApplication::clipboard()->clear();
  Key(s, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Trimmed(QApplication::clipboard()->text()), std::to_string(p + 1));
  // Shift and a click extend to the row clicked.
  ClickCell(s, 1, 0);
  QTableView* list = List(s);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                    list->visualRect(list->model()->index(3, 2)).center());
  Pump(10);
  EXPECT_EQ(List(s)->selectionModel()->selectedRows().size(), 4);
}

// --- Placement and the Open command ------------------------------------------------

TEST_F(ScannerWindowTest, OnlyAScannerThatOpenedAloneWritesTheSharedPlacement) {
  const std::string a = Write("A.DAT", NumberedFile(2));
  const std::string b = Write("B.DAT", NumberedFile(2));
  NewScn2* first = nullptr;
  NewScn2* second = nullptr;
  ui::StartThread([&] { first = NewScn2::Start(a, false); });
  ui::StartThread([&] { second = NewScn2::Start(b, false); });
  Pump();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(NewScn2::Running(), 2);
  const int firstThread = first->instanceNumber();
  const int secondThread = second->instanceNumber();
  EXPECT_NE(firstThread, secondThread);
  first->container()->setGeometry(30, 20, 700, 420);
  second->container()->setGeometry(60, 50, 650, 400);
  Pump(10);

  Close(second);
  EXPECT_TRUE(ui::HasPlacement(AppProfile(), "FilScn" + std::to_string(secondThread)));
  EXPECT_FALSE(ui::HasPlacement(AppProfile(), "NewScn2"));
  const QRect firstAtClose = first->container()->geometry();
  Close(first);
  EXPECT_TRUE(ui::HasPlacement(AppProfile(), "FilScn" + std::to_string(firstThread)));
  EXPECT_TRUE(ui::HasPlacement(AppProfile(), "NewScn2"));

  // A scanner on a thread without a section of its own opens where the first one was.
  NewScn2* third = nullptr;
  ui::StartThread([&] { ui::StartThread([&] { ui::StartThread([&] { third = NewScn2::Start(a, false); }); }); });
  Pump();
  ASSERT_NE(third, nullptr);
  ASSERT_GT(third->instanceNumber(), std::max(firstThread, secondThread));
  const QRect r = third->container()->geometry();
  EXPECT_NEAR(r.x(), firstAtClose.x(), 3);
  EXPECT_NEAR(r.y(), firstAtClose.y(), 3);
  EXPECT_NEAR(r.width(), firstAtClose.width(), 3);
  EXPECT_NEAR(r.height(), firstAtClose.height(), 3);
}

TEST_F(ScannerWindowTest, NewScannersOpenInsideTheWorkspaceOffTheOthersCorners) {
  const std::string a = Write("A.DAT", NumberedFile(2));
  const QRect workspace = area->viewport()->rect();
  std::vector<NewScn2*> scanners;
  for (int i = 0; i < 3; ++i) {
    NewScn2* s = nullptr;
    ui::StartThread([&] { s = NewScn2::Start(a, true); });
    Pump();
    ASSERT_NE(s, nullptr);
    scanners.push_back(s);
  }
  std::vector<QPoint> corners;
  for (NewScn2* s : scanners) {
    const QRect g = s->container()->geometry();
    EXPECT_TRUE(workspace.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
    for (const QPoint& c : corners) EXPECT_GE((g.topLeft() - c).manhattanLength(), 16);
    corners.push_back(g.topLeft());
  }
  EXPECT_LT(corners[0].x(), corners[1].x());
  EXPECT_LT(corners[1].y(), corners[2].y());

  // A stored placement that lies outside the workspace is moved in.
  for (NewScn2* s : scanners) Close(s);
  ui::WritePlacement(AppProfile(), "NewScn2", false, 3000, 2500, 440, 240);
  for (int thread = 2; thread < 10; ++thread)
    ui::WritePlacement(AppProfile(), "FilScn" + std::to_string(thread), false, 3000, 2500, 440, 240);
  NewScn2* moved = nullptr;
  ui::StartThread([&] { moved = NewScn2::Start(a, true); });
  Pump();
  ASSERT_NE(moved, nullptr);
  const QRect g = moved->container()->geometry();
  EXPECT_TRUE(workspace.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
  EXPECT_EQ(g.size(), ui::DluToPixels(QRect(0, 0, 440, 240)).size());
}

TEST_F(ScannerWindowTest, StartRunsTheScannerInTheFrameForTheOpenCommand) {
  const std::string path = Write("HOOK.DAT", NumberedFile(2));
  NewScn2::Start(path, true);
  Pump();
  const std::vector<ui::WindowProcedure*> open = ui::FindProcedures("NewScn2");
  ASSERT_EQ(open.size(), 1u);
  auto* s = static_cast<NewScn2*>(open.front());
  EXPECT_EQ(s->path(), path);
  EXPECT_TRUE(s->readOnly());
  ASSERT_NE(s->subWindow(), nullptr);
  EXPECT_EQ(s->subWindow()->mdiArea(), area);
  // A file that does not load leaves no window behind.
  NewScn2::Start(files.File("GONE.DAT"), false);
  Pump();
  EXPECT_EQ(ui::FindProcedures("NewScn2").size(), 1u);
}

// --- Go to and find ----------------------------------------------------------------

// 300 records whose names sort against their numbers, with a key on the name:
// in key order record 300 comes first and record 1 last.
fixture::DataFileSpec ReversedNames(int n) {
  fixture::DataFileSpec spec;
  spec.fields = {fixture::Long("TST:ID"), fixture::String("TST:NAME", 8), fixture::String("TST:CITY", 6)};
  spec.keys = {{"TST:BY_NAME", {2}}};
  for (int i = 1; i <= n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%04d", n + 1 - i);
    fixture::Row row{fixture::Value(i), fixture::Value(name), fixture::Value(i % 50 == 0 ? "Paris" : "Rome")};
    spec.rows.push_back(row);
  }
  return spec;
}

class FindWindowTest : public ScannerWindowTest {
 protected:
  void TearDown() override {
    SetScanJobSlice(50);
    ScannerWindowTest::TearDown();
  }
  // Presses keys on the grid; `answer` fills in the form that opens.
  void Command(NewScn2* s, int key, Qt::KeyboardModifiers mods, std::function<void(QWidget*)> answer) {
    OnModal form(std::move(answer));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    Key(s, key, mods);
    Pump(20);
    EXPECT_TRUE(form.done());
  }
  // Fills in the number and presses OK; a window left open (a number that
  // names no record) is noted and cancelled.
  void GoTo(NewScn2* s, const QString& number) {
    stayedOpen = false;
    Command(s, Qt::Key_G, Qt::ControlModifier, [this, number](QWidget* w) {
      ASSERT_EQ(w->objectName(), "GoToRecord");
      auto* entry = w->findChild<QLineEdit*>("?RECNUMBER");
      entry->setText(number);
      w->findChild<QPushButton*>("?OK")->click();
      if (w->isVisible()) {
        stayedOpen = true;
        EXPECT_TRUE(entry->hasSelectedText()) << "the number is ready to be typed again";
        w->findChild<QPushButton*>("?CANCEL")->click();
      }
    });
  }
  // The Find window filled in and OK pressed; a window left open (nothing
  // found) is noted with what it says, and cancelled.
  void Find(NewScn2* s, const QString& text, const QString& field, bool backward = false) {
    stayedOpen = false;
    findStatus.clear();
    Command(s, Qt::Key_F, Qt::ControlModifier, [=, this](QWidget* w) {
      ASSERT_EQ(w->objectName(), "FindRecord");
      w->findChild<QLineEdit*>("?FINDTEXT")->setText(text);
      auto* fields = w->findChild<QComboBox*>("?FINDFIELD");
      fields->setCurrentIndex(fields->findText(field));
      ASSERT_GE(fields->currentIndex(), 0) << field.toStdString();
      w->findChild<QAbstractButton*>(backward ? "?BACKWARD" : "?FORWARD")->click();
      w->findChild<QPushButton*>("?OK")->click();
      if (w->isVisible()) {
        stayedOpen = true;
        findStatus = w->findChild<QLabel*>("?FINDSTATUS")->text().toStdString();
        w->findChild<QPushButton*>("?CANCEL")->click();
      }
    });
  }
  bool stayedOpen = false;
  std::string findStatus;
  // A key on the grid of the active frame, where the window's shortcuts work.
  void Press(NewScn2* s, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    Key(s, key, mods);
  }
  std::string Highlighted(NewScn2* s) {
    const int row = Selected(s);
    return row == 0 ? "" : Labels(s)[static_cast<std::size_t>(row) - 1];
  }
  std::string LastMessage() const { return presenter.shown.empty() ? "" : presenter.shown.back().text; }
};

TEST_F(FindWindowTest, GoToARecordInRecordOrderAndInKeyOrder) {
  const fixture::DataFileSpec spec = ReversedNames(300);
  const std::string path = Write("PEOPLE.DAT", spec);
  WriteKey(path, spec, 1, 4, 4);
  NewScn2* s = Scan(path);
  ASSERT_NE(s, nullptr);
  const int p = s->grid().pageSize();
  GoTo(s, "250");
  EXPECT_EQ(Labels(s).front(), "250");
  EXPECT_EQ(Highlighted(s), "250");
  GoTo(s, " 300 ");
  EXPECT_EQ(Labels(s).back(), "300");  // the last page, filled from before
  EXPECT_EQ(Highlighted(s), "300");

  // Numbers outside 1..300 and other texts: a message, and the page stays.
  struct Bad { const char* typed; const char* message; };
  const Bad bad[] = {
      {"0", "There is no record 0: the file holds records 1 to 300."},
      {"301", "There is no record 301: the file holds records 1 to 300."},
      {"12x", "\"12x\" is not a record number."},
  };
  for (const Bad& b : bad) {
    presenter.Reset();
    GoTo(s, b.typed);
    EXPECT_EQ(LastMessage(), b.message);
    EXPECT_TRUE(stayedOpen) << "the window stays open to retype: " << b.typed;
    EXPECT_EQ(Highlighted(s), "300");
  }

  // Key order: the record's place in the key, found by walking the key in
  // slices under the progress window.
  SetScanJobSlice(0);
  QTest::keyClick(Get<QComboBox>(s, "?LIST3"), Qt::Key_Down);
  Pump(10);
  GoTo(s, "250");
  EXPECT_EQ(Labels(s).front(), "250");
  EXPECT_EQ(Labels(s)[1], "249");
  EXPECT_EQ(Highlighted(s), "250");
  GoTo(s, "1");
  EXPECT_EQ(Labels(s).back(), "1");
  EXPECT_EQ(Selected(s), p);
  Key(s, Qt::Key_PageUp);  // the grid pages on from there
  EXPECT_EQ(Labels(s).back(), std::to_string(1 + p));

  // Cancel on the progress window leaves the page as it was.
  const std::vector<std::string> before = Labels(s);
  // Cancel as soon as the progress window shows.
  struct CancelOnShow : QObject {
    bool cancelled = false;
    bool eventFilter(QObject* o, QEvent* e) override {
      auto* w = qobject_cast<QWidget*>(o);
      if (e->type() == QEvent::Show && w && w->objectName() == "?PROGRESS" && !cancelled) {
        cancelled = true;
        if (auto* b = w->findChild<QPushButton*>()) b->click();
      }
      return false;
    }
  } cancel;
  App().installEventFilter(&cancel);
  GoTo(s, "2");
  App().removeEventFilter(&cancel);
  EXPECT_TRUE(cancel.cancelled);
  EXPECT_EQ(Labels(s), before);
}

TEST_F(FindWindowTest, FindForwardAndBackInOneFieldAndInAll) {
  const fixture::DataFileSpec spec = ReversedNames(300);
  NewScn2* s = Scan(Write("PEOPLE.DAT", spec));
  ASSERT_NE(s, nullptr);
  // One field, without regard to case: every fiftieth record lives in Paris.
  Find(s, "paris", "CITY");
  EXPECT_EQ(Highlighted(s), "50");
  EXPECT_EQ(Labels(s).front(), "50");
  Press(s, Qt::Key_F3);
  EXPECT_EQ(Highlighted(s), "100");
  Press(s, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(Highlighted(s), "50");
  // A match on the last row, then none after it.
  Find(s, "N0001", "NAME");
  EXPECT_EQ(Highlighted(s), "300");
  EXPECT_EQ(Labels(s).back(), "300");
  Press(s, Qt::Key_F3);
  EXPECT_EQ(StatusText(), "Not found");
  EXPECT_EQ(Highlighted(s), "300");
  // All shown fields, backward: "299" is record 299's id (and no name or city).
  Find(s, "299", "All shown fields", true);
  EXPECT_EQ(Highlighted(s), "299");
  // None at all.
  frame->statusBar()->clearMessage();
  Find(s, "Oslo", "All shown fields");
  EXPECT_EQ(StatusText(), "Not found");
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(findStatus, "Not found") << "said in the Find window too";
  EXPECT_EQ(Highlighted(s), "299");
  // A character the file's code page cannot hold is refused with a message.
  presenter.Reset();
  Find(s, QString::fromUtf8("\u20AC"), "All shown fields");
  EXPECT_EQ(LastMessage(), "Find: the character \"\u20AC\" is not in this file's code page (CP437).");
}

// --- The file's code page -----------------------------------------------------------

TEST_F(ScannerWindowTest, TheFilesCodePageShowsInTheGridAndTheEditFormAndWritesBack) {
  struct Case {
    CodePage cp;
    std::string bytes;  // record 2's name on disk
    const char* shown;  // as the grid and the form show it
    const char* typed;  // a new name typed in the form
    std::string written;
  };
  const Case cases[] = {
      {CodePage::CP1252, "H\xC9L\xC8NE", "H\u00C9L\u00C8NE", "Zo\u00EB \u0152uvre", "Zo\xEB \x8Cuvre"},
      {CodePage::CP866, "\x8F\xE0\xA8\xA2\xA5\xE2", "\u041F\u0440\u0438\u0432\u0435\u0442", "\u0401\u043B\u043A\u0430",
       "\xF0\xAB\xAA\xA0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CodePageName(c.cp));
    fixture::DataFileSpec spec;
    spec.fields = {fixture::Long("TST:ID"), fixture::String("TST:NAME", 12)};
    spec.rows = {fixture::Row{fixture::Value(1), fixture::Value("ANNA")}, fixture::Row{fixture::Value(2), fixture::Value(c.bytes)}};
    const std::string path = Write(CodePageName(c.cp) + ".DAT", spec);
    const std::string original = fixture::ReadFileBytes(path);
    NewScn2* s = Scan(path, false, c.cp);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Row(s, 2), (std::vector<std::string>{"2", c.shown}));
    // The choice is kept in the file's dictionary entry for its next scan.
    EXPECT_EQ(dict.get().LastCodePage(CodePageName(c.cp) + ".DAT"), CodePageName(c.cp));

    // The form shows the same letters; OK without a change writes nothing new.
    Key(s, Qt::Key_Down);
    std::string inForm;
    {
      OnModal form([&](QWidget* w) {
        inForm = w->findChild<QLineEdit*>("?EDITDATA02")->text().toStdString();
        w->findChild<QPushButton*>("?OK")->click();
      });
      Key(s, Qt::Key_Return);
      ASSERT_TRUE(form.done());
    }
    EXPECT_EQ(Trimmed(QString::fromStdString(inForm)), c.shown);
    EXPECT_EQ(fixture::ReadFileBytes(path), original);
    // A new name goes to disk in the code page's bytes, and nothing else changes.
    {
      OnModal form([&](QWidget* w) {
        auto* name = w->findChild<QLineEdit*>("?EDITDATA02");
        name->selectAll();
        name->insert(QString::fromUtf8(c.typed));  // key clicks carry ASCII only
        w->findChild<QPushButton*>("?OK")->click();
      });
      Key(s, Qt::Key_Return);
      ASSERT_TRUE(form.done());
    }
    EXPECT_TRUE(presenter.shown.empty());
    std::string expected = original;
    const std::size_t at = original.find(c.bytes);
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, 12, Pad(c.written, 12));
    EXPECT_EQ(fixture::ReadFileBytes(path), expected);
    EXPECT_EQ(Row(s, 2), (std::vector<std::string>{"2", c.typed}));
    Close(s);
  }
}

// The code page is changed in the open scanner: the grid shows the file's
// bytes again in the code page chosen, the menu checks it, and the dictionary
// keeps it for the file's next scan.
TEST_F(ScannerWindowTest, TheCodePageChangesInTheOpenScannerAndIsKept) {
  fixture::DataFileSpec spec;
  spec.fields = {fixture::Long("TST:ID"), fixture::String("TST:NAME", 12)};
  spec.rows = {fixture::Row{fixture::Value(1), fixture::Value("ANNA")},
               fixture::Row{fixture::Value(2), fixture::Value("\x8F\xE0\xA8\xA2\xA5\xE2")}};
  const std::string path = Write("CYRIL.DAT", spec);
  const std::string original = fixture::ReadFileBytes(path);
  NewScn2* s = Scan(path, false, CodePage::CP437);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Row(s, 2), (std::vector<std::string>{"2", "\u00C5\u03B1\u00BF\u00F3\u00D1\u0393"}));
  auto* pages = s->gridMenu()->findChild<QMenu*>("?POPCODEPAGE");
  ASSERT_NE(pages, nullptr);
  emit pages->aboutToShow();
  EXPECT_TRUE(pages->findChild<QAction*>("?POPCODEPAGE:CP437")->isChecked());
  pages->findChild<QAction*>("?POPCODEPAGE:CP866")->trigger();
  Pump(10);
  EXPECT_EQ(Row(s, 2), (std::vector<std::string>{"2", "\u041F\u0440\u0438\u0432\u0435\u0442"}));
  EXPECT_EQ(dict.get().LastCodePage("CYRIL.DAT"), "CP866");
  emit pages->aboutToShow();
  EXPECT_TRUE(pages->findChild<QAction*>("?POPCODEPAGE:CP866")->isChecked());
  EXPECT_FALSE(pages->findChild<QAction*>("?POPCODEPAGE:CP437")->isChecked());
  // The form, opened from the grid, reads the record in the new code page.
  Key(s, Qt::Key_Down);
  std::string inForm;
  {
    OnModal form([&](QWidget* w) {
      inForm = w->findChild<QLineEdit*>("?EDITDATA02")->text().toStdString();
      w->findChild<QPushButton*>("?CANCEL")->click();
    });
    Key(s, Qt::Key_Return);
    ASSERT_TRUE(form.done());
  }
  EXPECT_EQ(Trimmed(QString::fromStdString(inForm)), "\u041F\u0440\u0438\u0432\u0435\u0442");
  EXPECT_EQ(fixture::ReadFileBytes(path), original);  // a change of reading writes nothing
  EXPECT_TRUE(presenter.shown.empty());
  Close(s);
}

// --- Filter and sort ------------------------------------------------------------

// The filter line typed into as a user does: two conditions joined by AND,
// Apply, the grid over the matches; a click on a header sorts by its column
// and a second one descending; Clear shows every record again.
TEST_F(ScannerWindowTest, TheFilterLineAndSortingByAColumnsHeader) {
  fixture::DataFileSpec spec;
  spec.fields = {fixture::Long("TST:ID"), fixture::String("TST:NAME", 8)};
  for (int i = 1; i <= 30; ++i) {
    fixture::Row row{fixture::Value((i * 7) % 31), fixture::Value("N" + std::to_string(i % 4))};
    spec.rows.push_back(row);
  }
  NewScn2* s = Scan(Write("VIEWS.DAT", spec));
  ASSERT_NE(s, nullptr);
  // The window's shortcuts work in the active frame.
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  Key(s, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  QWidget* bar = s->findChild<QWidget*>("?FILTERBAR");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  // NAME equals n1 (case ignored)...
  auto* field = Get<QComboBox>(s, "?FILTERFIELD1");
  field->setCurrentIndex(field->findText("NAME"));
  Get<QComboBox>(s, "?FILTEROP1")->setCurrentIndex(static_cast<int>(FilterOp::Equals));
  QTest::keyClicks(Get<QLineEdit>(s, "?FILTERVALUE1"), "n1");
  // ...and ID less than 15.
  Get<QPushButton>(s, "?FILTERADD")->click();
  auto* second = Get<QComboBox>(s, "?FILTERFIELD2");
  second->setCurrentIndex(second->findText("ID"));
  Get<QComboBox>(s, "?FILTEROP2")->setCurrentIndex(static_cast<int>(FilterOp::Less));
  QTest::keyClicks(Get<QLineEdit>(s, "?FILTERVALUE2"), "15");
  QTest::keyClick(Get<QLineEdit>(s, "?FILTERVALUE2"), Qt::Key_Return);
  Pump();
  std::vector<std::string> expect;
  for (int i = 1; i <= 30; ++i)
    if (i % 4 == 1 && (i * 7) % 31 < 15) expect.push_back(std::to_string(i));
  ASSERT_FALSE(expect.empty());
  EXPECT_EQ(Labels(s), expect);
  EXPECT_EQ(Get<QLabel>(s, "?RECORDPOS")->text().toStdString(),
            "Record " + expect.front() + " of 30 \u2014 " + std::to_string(expect.size()) + " match");
  // The ID column's header: ascending, then descending.
  QHeaderView* header = List(s)->horizontalHeader();
  const int idSection = 1;
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(idSection) + 5, header->height() / 2));
  Pump();
  std::vector<std::string> ids = Column(s, 1);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a) < std::stoi(b);
  }));
  EXPECT_EQ(ids.size(), expect.size());
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorSection(), idSection);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(idSection) + 5, header->height() / 2));
  Pump();
  ids = Column(s, 1);
  EXPECT_TRUE(std::is_sorted(ids.rbegin(), ids.rend(), [](const std::string& a, const std::string& b) {
    return std::stoi(a) < std::stoi(b);
  }));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  // Clear: every record, still sorted by ID descending.
  Get<QPushButton>(s, "?FILTERCLEAR")->click();
  Pump();
  ids = Column(s, 1);
  EXPECT_EQ(ids.front(), "30");
  EXPECT_EQ(Get<QLabel>(s, "?RECORDPOS")->text().toStdString().find("match"), std::string::npos);
  // The label column's header returns to record order, at the same record.
  const std::string at = Labels(s)[static_cast<std::size_t>(Selected(s)) - 1];
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(5, header->height() / 2));
  Pump();
  const std::vector<std::string> labels = Labels(s);
  for (std::size_t i = 1; i < labels.size(); ++i) EXPECT_EQ(std::stoi(labels[i]), std::stoi(labels[i - 1]) + 1);
  EXPECT_EQ(Labels(s)[static_cast<std::size_t>(Selected(s)) - 1], at);
  EXPECT_FALSE(header->isSortIndicatorShown());
  Close(s);
}

// --- Beside the application ---------------------------------------------------------

// Another program's change of the file raises the bar; Reload shows the file
// as it is now and keeps the record and the order; the scanner's own save
// raises nothing.
TEST_F(ScannerWindowTest, AChangeByAnotherProgramRaisesTheBarAndReloadKeepsTheRecord) {
  const fixture::DataFileSpec spec = NumberedFile(40);
  const std::string path = Write("WATCHED.DAT", spec);
  NewScn2* s = Scan(path);
  ASSERT_NE(s, nullptr);
  auto* bar = s->findChild<QWidget*>("?CHANGEDBAR");
  ASSERT_NE(bar, nullptr);
  for (int i = 0; i < 4; ++i) QTest::keyClick(List(s), Qt::Key_Down);
  Pump();
  ASSERT_EQ(s->grid().row(s->grid().selected()).position.record, 5);
  Pump(2300);
  EXPECT_FALSE(bar->isVisible()) << "nothing changed";

  // The scanner's own save of record 5.
  OnModal form([](QWidget* w) {
    auto* name = w->findChild<QLineEdit*>("?EDITDATA02");
    ASSERT_NE(name, nullptr);
    name->selectAll();
    QTest::keyClicks(name, "MINE");
    w->findChild<QPushButton*>("?OK")->click();
  });
  Get<QPushButton>(s, "?CHANGE")->click();
  Pump();
  EXPECT_TRUE(form.done());
  EXPECT_EQ(Row(s, s->grid().selected())[1], "MINE");
  Pump(2300);
  EXPECT_FALSE(bar->isVisible()) << "the scanner's own save";

  // Another program changes record 5 and adds a deletion to the header's count.
  const fixture::Layout l = fixture::LayOut(spec);
  std::string bytes = fixture::ReadFileBytes(path);
  bytes.replace(static_cast<std::size_t>(l.dataStart + 4 * l.recordLength + 5 + 4), 10, "THEIRS    ");
  fixture::WriteFileBytes(path, bytes);
  QElapsedTimer clock;
  clock.start();
  while (!bar->isVisible() && clock.elapsed() < 3000) Pump(20);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_LT(clock.elapsed(), 2600);
  EXPECT_EQ(Get<QLabel>(s, "?CHANGEDTEXT")->text(), "The file was changed by another program.");
  Get<QPushButton>(s, "?RELOAD")->click();
  Pump();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(s->grid().row(s->grid().selected()).position.record, 5);
  EXPECT_EQ(Row(s, s->grid().selected())[1], "THEIRS");
  EXPECT_EQ(s->grid().order(), 0);
  Close(s);
}

// Reload in key order: the order stays, and so does the record, with the
// header's new counts.
TEST_F(ScannerWindowTest, ReloadKeepsTheKeyOrderAndTheRecord) {
  fixture::DataFileSpec spec;
  spec.fields = {fixture::Long("TST:ID"), fixture::String("TST:NAME", 6)};
  spec.keys = {{"TST:BY_NAME", {2}}};
  for (int i = 1; i <= 30; ++i) {
    fixture::Row row;
    row.values = {fixture::Value(i), fixture::Value("N" + std::to_string(100 - i))};
    spec.rows.push_back(row);
  }
  const std::string path = Write("KEYWATCH.DAT", spec);
  WriteKey(path, spec, 1, 4);
  NewScn2* s = Scan(path);
  ASSERT_NE(s, nullptr);
  QTest::keyClick(Get<QComboBox>(s, "?LIST3"), Qt::Key_Down);  // the key: record 30 first
  Pump(10);
  List(s)->setFocus();
  for (int i = 0; i < 2; ++i) QTest::keyClick(List(s), Qt::Key_Down);
  Pump();
  ASSERT_EQ(s->grid().order(), 1);
  ASSERT_EQ(s->grid().row(s->grid().selected()).position.record, 28);
  // Another program deletes a record: the header's deleted count changes.
  std::string bytes = fixture::ReadFileBytes(path);
  bytes[9] = 1;  // NUMDELS
  fixture::WriteFileBytes(path, bytes);
  auto* bar = s->findChild<QWidget*>("?CHANGEDBAR");
  QElapsedTimer clock;
  clock.start();
  while (!bar->isVisible() && clock.elapsed() < 3000) Pump(20);
  ASSERT_TRUE(bar->isVisible());
  Get<QPushButton>(s, "?RELOAD")->click();
  Pump();
  EXPECT_EQ(s->grid().order(), 1);
  EXPECT_EQ(Get<QComboBox>(s, "?LIST3")->currentIndex(), 1);
  EXPECT_EQ(s->grid().row(s->grid().selected()).position.record, 28);
  EXPECT_EQ(Trimmed(Get<QLabel>(s, "?CFH:NUMDELS")->text()), "1");
  Close(s);
}

TEST_F(ScannerWindowTest, ACompressedFileShowsItsStructureAndNoRecords) {
  fixture::DataFileSpec spec = NumberedFile(3);
  spec.attributes = kAttrCompressed | kAttrReadOnly;
  NewScn2* s = Scan(Write("PACKED.DAT", spec));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->grid().rowCount(), 0);
  auto* note = s->findChild<QLabel*>("?COMPRESSEDNOTE");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), "The file's records are compressed; they cannot be shown or exported.");
  EXPECT_EQ(Get<QLabel>(s, "?ATTRIBUTES")->text(), "compressed, read only");
  const std::vector<std::string> listing = BuildListing(s->file().head);
  EXPECT_EQ(Get<QTreeWidget>(s, "?LIST2")->topLevelItemCount(), static_cast<int>(listing.size()));
  EXPECT_FALSE(listing.empty());
  EXPECT_NE(StatusText().find("PACKED.DAT: the file's records are compressed"), std::string::npos) << StatusText();
  Close(s);
}

// --- Undo of saved changes -------------------------------------------------------

// A change saved through the form is taken back with Alt+Backspace and saved
// again with Redo; the History window lists it and undoes it too.
TEST_F(ScannerWindowTest, UndoRedoAndHistoryOfASavedChange) {
  const std::string path = Write("UNDO.DAT", NumberedFile(3));
  const std::string before = fixture::ReadFileBytes(path);
  NewScn2* s = Scan(path);
  ASSERT_NE(s, nullptr);
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  Key(s, Qt::Key_Down);
  OnModal form([&](QWidget* w) {
    auto* name = w->findChild<QLineEdit*>("?EDITDATA02");
    name->selectAll();
    QTest::keyClicks(name, "CHANGED");
    w->findChild<QPushButton*>("?OK")->click();
  });
  Key(s, Qt::Key_Return);
  ASSERT_TRUE(form.done());
  const std::string changed = fixture::ReadFileBytes(path);
  ASSERT_NE(changed, before);
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  Key(s, Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_EQ(fixture::ReadFileBytes(path), before);
  EXPECT_EQ(Row(s, 2), (std::vector<std::string>{"2", "NAME2"}));
  s->redoChange();
  Pump();
  EXPECT_EQ(fixture::ReadFileBytes(path), changed);
  EXPECT_EQ(Row(s, 2), (std::vector<std::string>{"2", "CHANGED"}));
  // History: one change, saved; Undo there takes it back.
  int rows = -1;
  QString state;
  OnModal history([&](QWidget* w) {
    auto* list = w->findChild<QTreeWidget*>("?HISTORYLIST");
    rows = list->topLevelItemCount();
    w->findChild<QPushButton*>("?HISTORYUNDO")->click();
    state = list->topLevelItem(0)->text(4);
    QTest::keyClick(w, Qt::Key_Escape);
  });
  s->showHistory();
  ASSERT_TRUE(history.done());
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(state, "undone");
  EXPECT_EQ(fixture::ReadFileBytes(path), before);
  EXPECT_TRUE(presenter.shown.empty());
  Close(s);
}

}  // namespace
}  // namespace vsk::scantest
