// The start-up and the frame: the first start creating the dictionary storage,
// the default open mode, the frame's menus and tool bar, its right-hand
// buttons, Exit closing every window first, a file on the command line, and
// the "Invalid Key" repair path.
#include <signal.h>
#include <sqlite3.h>

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>

#include "shell/commandline.h"
#include "shell/commands.h"
#include "runtime/storage/keyedtable.h"
#include "runtime/messages.h"
#include "runtime/ui/dialogunits.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/placement.h"
#include "shell/startup.h"
#include "tests/shell/shelltest.h"
#include "tests/support/recording_presenter.h"

namespace vsk::testing {
namespace {

using shell::Main;
using shell::Program;

// Reads the names of one kind of schema object ("table" or "index") straight from the database
// file, past the program's own storage layer. The read-only open does not create a missing file;
// it fails, the list stays empty, and a caller looking for a name in it fails its expectation.
std::vector<std::string> SqlNames(const std::string& db, const char* type) {
  std::vector<std::string> names;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return names;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h, "SELECT name FROM sqlite_schema WHERE type = ?1 ORDER BY name", -1, &st, nullptr);
  // SQLITE_STATIC makes SQLite keep the pointer without copying, so type must stay valid until the
  // statement is finalized.
  sqlite3_bind_text(st, 1, type, -1, SQLITE_STATIC);
  while (sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(h);
  return names;
}

// Changes the database behind the program's back. A failed ASSERT_EQ leaves this helper, not the
// test that called it, so the test would carry on with an unchanged file.
void Sql(const std::string& db, const char* sql) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
  sqlite3_close(h);
}

class StartupTest : public ShellTest {
 protected:
  // Computed on demand because work_ exists only between SetUp and TearDown.
  std::string Db() const { return StoragePath(work_->path()); }
};

TEST_F(StartupTest, AFirstStartCreatesTheStorageWithoutAMessage) {
  ASSERT_FALSE(std::filesystem::exists(Db()));
  RecordingPresenter presenter;
  auto program = Program::Start();
  ASSERT_NE(program, nullptr);
  Main* frame = program->frame();
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->windowTitle(), "Veskor 2.2");
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_TRUE(presenter.stops.empty());
  EXPECT_TRUE(std::filesystem::exists(Db()));
  // The status bar names the dictionary in use.
  auto* where = Find<QLabel>(frame->statusBar(), "?DICTIONARY");
  ASSERT_NE(where, nullptr);
  EXPECT_EQ(where->text().toStdString(), "Dictionary: " + Db());
  // A note in the status bar is not cut by that name: the name steps aside
  // while the note shows, and comes back after it.
  frame->statusBar()->showMessage(QString(200, QLatin1Char('n')), 10000);
  EXPECT_TRUE(where->isHidden());
  frame->statusBar()->clearMessage();
  EXPECT_FALSE(where->isHidden());
  const auto tables = SqlNames(Db(), "table");
  EXPECT_NE(std::find(tables.begin(), tables.end(), "Qrxfil40"), tables.end());
  const auto indexes = SqlNames(Db(), "index");
  for (const char* key : {"DAT_KEY1", "DAT_KEY2", "DAT_KEY3", "DAT_KEY4"}) {
    EXPECT_NE(std::find(indexes.begin(), indexes.end(), key), indexes.end()) << key;
  }
  // The frame holds its use of the table until it closes.
  EXPECT_EQ(program->dictionary().Uses(program->dictionary().Qrxfil40), 1);
  EXPECT_TRUE(program->dictionary().Qrxfil40.IsOpen());
  EXPECT_EQ(GLO::READONLY, 0);
  frame->close();
  // The use count must fall from 1 to 0 at the close itself: program is still alive here, so its
  // destructor cannot be what released the table.
  EXPECT_EQ(program->dictionary().Uses(program->dictionary().Qrxfil40), 0);
  EXPECT_FALSE(program->dictionary().Qrxfil40.IsOpen());
  EXPECT_FALSE(Ini("Main", "XPosit").empty());
  EXPECT_FALSE(Ini("Main", "Maximize").empty());
}

// The frame's first size fits the screen it opens on, its status bar in
// sight, even where the frame's definition is larger than the screen: a font
// two and a half times as large, as a desktop at scale 2 gives.
TEST_F(StartupTest, TheFirstFrameFitsTheScreen) {
  RecordingPresenter presenter;
  const QFont before = QApplication::font();
  QFont large = before;
  // pointSizeF is not positive for a font whose size was set in pixels; 9 points then stand in,
  // which gives 9 * 2.5 = 22.5.
  large.setPointSizeF((before.pointSizeF() > 0 ? before.pointSizeF() : 9) * 2.5);
  QApplication::setFont(large);
  // The application font is shared by the whole test process. The destructor puts it back even
  // when an ASSERT leaves the test early, and since restore is declared before program, the frame
  // is gone by the time the font changes back.
  struct Restore {
    QFont font;
    ~Restore() { QApplication::setFont(font); }
  } restore{before};
  auto program = Program::Start();
  ASSERT_NE(program, nullptr);
  Main* frame = program->frame();
  const QRect screen = frame->screen()->availableGeometry();
  // Guards the premise of the test: on a screen wide enough for the 520 x 330 dialog units, the
  // frame would fit without being shrunk and the checks below would prove nothing.
  ASSERT_GT(ui::DluToPixels(QSize(520, 330)).width(), screen.width()) << "the definition is larger than the screen";
  EXPECT_TRUE(screen.contains(frame->frameGeometry()))
      << frame->frameGeometry().width() << "x" << frame->frameGeometry().height() << " on " << screen.width() << "x"
      << screen.height();
  // The bar's corner is mapped into the frame's own coordinates because frame->rect() starts at
  // (0, 0) whatever the frame's place on the screen.
  const QRect bar(frame->statusBar()->mapTo(frame, QPoint(0, 0)), frame->statusBar()->size());
  EXPECT_TRUE(frame->rect().contains(bar));
  frame->close();
}

// The program removes an export's temporary when a signal ends it (the
// clean-up itself: tests/runtime/tempfiles_test.cpp), so it installs the
// clean-up as it starts; a file past the size limit fails its write.
TEST_F(StartupTest, AStartInstallsTheTemporariesCleanUp) {
  // Signal dispositions outlive a Program, so an earlier test in the same process may have left
  // handlers installed. Going back to the defaults first makes the checks below depend on this
  // start alone.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) ::signal(sig, SIG_DFL);
  RecordingPresenter presenter;
  auto program = Program::Start();
  ASSERT_NE(program, nullptr);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // With a null new action, sigaction just reports the current disposition and changes nothing.
    struct sigaction sa {};
    ::sigaction(sig, nullptr, &sa);
    EXPECT_NE(sa.sa_handler, SIG_DFL) << sig;
    EXPECT_NE(sa.sa_handler, SIG_IGN) << sig;
  }
  struct sigaction xfsz {};
  ::sigaction(SIGXFSZ, nullptr, &xfsz);
  // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit returns an
  // error (EFBIG) that the writer can handle.
  EXPECT_EQ(xfsz.sa_handler, SIG_IGN);
  program->frame()->close();
}

TEST_F(StartupTest, TheDefaultOpenModeComesFromTheSettings) {
  struct Case {
    const char* stored;
    int expect;
  } cases[] = {{nullptr, 0}, {"1", 1}, {"0", 0}, {"yes", 0}, {"2", 2}};
  // The order matters: the case without a stored value must come first, because what Put stores
  // stays in the test's settings for the later rounds. A word such as "yes" reads as 0, while "2"
  // is kept as 2 and not reduced to 1.
  for (const Case& c : cases) {
    if (c.stored) AppProfile().Put("Options", "ReadOnly", c.stored);
    // No case expects 7, so a start that failed to set either global would show up in every round.
    GLO::READONLY = GLO::READOPT = 7;
    RecordingPresenter presenter;
    auto program = Program::Start();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(GLO::READONLY, c.expect) << (c.stored ? c.stored : "(none)");
    EXPECT_EQ(GLO::READOPT, c.expect);
  }
}

// One expected menu item. A null control stands for a separator, and a null status asks just for
// some non-empty status text. Empty keys mean that the action must have no shortcut of its own,
// even if its text shows one after the tab.
struct MenuRow {
  const char* menu;
  const char* text;
  const char* control;
  const char* status;
  const char* keys = "";  // the item's shortcuts as the menu shows them
};

TEST_F(StartupTest, TheFramesMenusAreAsDefined) {
  RecordingPresenter presenter;
  auto program = Program::Start();
  ASSERT_NE(program, nullptr);
  Main* frame = program->frame();
  // Menus and their status texts.
  std::vector<std::pair<std::string, std::string>> menus;
  for (QAction* a : frame->menuBar()->actions()) menus.emplace_back(a->text().toStdString(), a->statusTip().toStdString());
  EXPECT_EQ(menus, (std::vector<std::pair<std::string, std::string>>{{"&File", "Open, Pick & Exit"},
                                                                     {"&Edit", "Edit Text"},
                                                                     {"&Window", "Arrange windows"},
                                                                     {"&Help", "Windows Help"}}));
  const MenuRow rows[] = {
      {"&File", "&Open", "?OPEN", "Open a Data File", "Ctrl+O"},
      {"&File", "Pic&k", "?PICK", "Pick a Data File"},
      {"&File", "", nullptr, nullptr},
      {"&File", "Reopen &Last Session", "?REOPEN", "Open the files that were open when the program last ended"},
      {"&File", "Clear &Recent Files", "?CLEARRECENT", "Empty the list of files opened last"},
      {"&File", "", nullptr, nullptr},
      {"&File", "&Export...", "?EXPORT", "Export the scanned file to CSV or JSON lines"},
      {"&File", "&Close\tCtrl+W", "?CLOSEWINDOW", "Close the active window"},
      {"&File", "&Settings", "?SETTINGS", ""},
      {"&File", "", nullptr, nullptr},
      {"&File", "E&xit", "?EXIT", "Exit this application"},
      {"&Edit", "&Undo\tCtrl-Z", "?UNDO", "Reverses last edit"},
      {"&Edit", "Cu&t\tCtrl-X", "?CUT", "Remove item to Windows Clipboard"},
      {"&Edit", "&Copy\tCtrl-C", "?COPY", "Copy item to Windows Clipboard"},
      {"&Edit", "&Paste\tCtrl-V", "?PASTE", "Paste contents of Windows Clipboard"},
      {"&Edit", "De&lete\tDel", "?DELETE", "Erases selected text"},
      {"&Edit", "", nullptr, nullptr},
      {"&Edit", "&Find...\tCtrl-F", "?FIND", "Find a value in the scanned file"},
      {"&Edit", "Find &Next\tF3", "?FINDNEXT", "Find the next record with the value"},
      {"&Edit", "Find Pre&vious\tShift-F3", "?FINDPREVIOUS", "Find the previous record with the value"},
      {"&Edit", "&Go To...\tCtrl-G", "?GOTO", "Go to a record by its number"},
      {"&Edit", "F&ilter...\tCtrl+Shift+F", "?FILTER", "Show only the records that meet conditions"},
      {"&Edit", "&Sort by Column", "?SORTCOLUMN", "Order the rows by the selected column (again: descending)"},
      {"&Edit", "", nullptr, nullptr},
      {"&Edit", "Undo C&hange\tAlt+Backspace", "?UNDOCHANGE", "Take back the last saved change of the file"},
      {"&Edit", "Redo Chan&ge", "?REDOCHANGE", "Save again the change taken back last"},
      {"&Edit", "Histor&y...", "?HISTORY", "List the saved changes of the file, to undo any of them"},
      {"&Window", "T&ile", "?TILE", "Make all open windows visible"},
      {"&Window", "&Cascade", "?CASCADE", "Stack all open windows"},
      {"&Window", "&Arrange Icons", "?ARRANGE", "Align all window icons"},
      {"&Help", "&Contents", "?HELPINDEX", "View the contents of the help file"},
      {"&Help", "&Search for Help On...", "?HELPSEARCH", "Search for help on a subject"},
      {"&Help", "&How to Use Help", "?HELPONHELP", "How to use Windows Help"},
      {"&Help", "&About QRX", "?ABOUT", nullptr},
  };
  // The visible actions are grouped by menu title. Hidden ones are left out so that they do not
  // shift the positions the rows are compared with.
  std::map<std::string, std::vector<QAction*>> items;
  for (QAction* m : frame->menuBar()->actions()) {
    for (QAction* a : m->menu()->actions()) {
      if (a->isVisible()) items[m->text().toStdString()].push_back(a);
    }
  }
  // Counts the rows used so far in each menu, which is also the position of the next item to
  // compare: "&Open" is matched with item 0 of "&File", "Pic&k" with item 1 and the first
  // separator with item 2.
  std::map<std::string, std::size_t> next;
  for (const MenuRow& r : rows) {
    auto& list = items[r.menu];
    std::size_t i = next[r.menu]++;
    // A menu with too few items must stop the test here, before list[i] reads past the end.
    ASSERT_LT(i, list.size()) << r.menu << " " << r.text;
    QAction* a = list[i];
    if (!r.control) {
      EXPECT_TRUE(a->isSeparator()) << r.menu << " item " << i;
      continue;
    }
    EXPECT_EQ(a->text().toStdString(), r.text);
    EXPECT_EQ(a->objectName().toStdString(), r.control);
    if (r.status) EXPECT_EQ(a->statusTip().toStdString(), r.status) << r.control;
    else EXPECT_FALSE(a->statusTip().isEmpty()) << r.control;  // the maker's line
    // The text controls keep their own keys; the menu names them in the item's text.
    EXPECT_EQ(QKeySequence::listToString(a->shortcuts(), QKeySequence::PortableText).toStdString(), r.keys)
        << r.control;
  }
  // The loop above finds missing or changed items but not extra ones. Comparing the sizes does:
  // "&Window" has three rows, so a fourth visible item there fails.
  for (const auto& [menu, list] : items) EXPECT_EQ(list.size(), next[menu]) << menu;
}

TEST_F(StartupTest, TheToolBarHasIconButtonsWithTheirTipsAndStatusTexts) {
  RecordingPresenter presenter;
  auto program = Program::Start();
  ASSERT_NE(program, nullptr);
  Main* frame = program->frame();
  struct Tool {
    const char* control;
    const char* status;
    const char* tip;
  } tools[] = {{"?OPENBUTTON", "Open a Data File", "Open a Data File"},
               {"?PICKBUTTON", "Pick a Data File", "Pick a Data File"},
               {"?VSKOPTS", "Startup Options", "Startup Options"},
               {"?HELPBUTTON", "Help Contents", "Help Contents"},
               {"?BUTTON5", "Exit the Application", "Exit"}};
  // Starting at -1 lets the first button stand at x = 0; after that each button must begin
  // strictly to the right of the one before it.
  int lastX = -1;
  for (const Tool& t : tools) {
    QToolButton* b = frame->toolButton(t.control);
    ASSERT_NE(b, nullptr) << t.control;
    EXPECT_EQ(b->toolTip().toStdString(), t.tip);
    // The status text is read from the action behind the button and the tip from the button
    // itself, since the two can differ: "?BUTTON5" has "Exit the Application" and "Exit".
    EXPECT_EQ(b->defaultAction()->statusTip().toStdString(), t.status);
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(b->icon().isNull()) << t.control;
    EXPECT_GT(b->x(), lastX) << t.control << " left to right";
    lastX = b->x();
  }
}

TEST_F(StartupTest, HelpContentsAndExitKeepTheirDistanceToTheRightEdge) {
  RecordingPresenter presenter;
  auto program = Program::Start();
  ASSERT_NE(program, nullptr);
  Main* frame = program->frame();
  frame->resize(700, 500);
  Pump();
  auto x = [frame](const char* c) { return frame->toolButton(c)->geometry(); };
  const QRect help = x("?HELPBUTTON"), exit = x("?BUTTON5"), open = x("?OPENBUTTON"), opts = x("?VSKOPTS");
  // The frame grows from 700 to 900 pixels, so buttons tied to the right edge must move by exactly
  // 200 and those on the left not at all. Pump runs after each resize so that pending layout work
  // is done before the positions are read.
  frame->resize(900, 500);
  Pump();
  EXPECT_EQ(x("?HELPBUTTON"), help.translated(200, 0));
  EXPECT_EQ(x("?BUTTON5"), exit.translated(200, 0));
  EXPECT_EQ(x("?OPENBUTTON"), open);
  EXPECT_EQ(x("?VSKOPTS"), opts);
}

TEST_F(StartupTest, ExitClosesEveryOtherWindowFirstAndEachSavesItsPlacement) {
  RecordingPresenter presenter;
  auto program = Program::Start();
  ASSERT_NE(program, nullptr);
  Main* frame = program->frame();
  shell::StartSetupOptions();
  shell::StartAbout();
  ASSERT_EQ(ui::OpenProcedures().size(), 2u);
  // Both windows get a known place. The settings hold it in dialog units, so the expected XPosit
  // below is 60 pixels put through the same conversion.
  for (ui::WindowProcedure* p : ui::OpenProcedures()) p->subWindow()->move(60, 40);
  // No Pump follows, so the menu's Exit has to finish its closing inside trigger(), unlike the
  // tool bar's button, which posts it.
  frame->menuAction("?EXIT")->trigger();
  EXPECT_FALSE(frame->isVisible());
  EXPECT_TRUE(ui::OpenProcedures().empty());
  EXPECT_EQ(Ini("Vskopt", "XPosit"), std::to_string(ui::PixelsToDluX(60)));
  EXPECT_EQ(Ini("About", "XPosit"), std::to_string(ui::PixelsToDluX(60)));
  EXPECT_FALSE(Ini("Main", "Width").empty());
  EXPECT_EQ(frame->response(), kCancelled);
}

TEST_F(StartupTest, TheExitButtonPostsTheCloseAndTheFrameReopensWhereItWas) {
  RecordingPresenter presenter;
  QRect where;
  {
    // The inner block destroys the first program before the second one starts, so the new frame
    // can learn its place from the settings alone.
    auto program = Program::Start();
    ASSERT_NE(program, nullptr);
    Main* frame = program->frame();
    frame->setGeometry(90, 70, 640, 420);
    where = frame->geometry();
    frame->toolButton("?BUTTON5")->click();
    EXPECT_TRUE(frame->isVisible());  // posted, not yet handled
    Pump();
    EXPECT_FALSE(frame->isVisible());
  }
  EXPECT_EQ(Ini("Main", "Maximize"), "No");
  auto program = Program::Start();
  ASSERT_NE(program, nullptr);
  const QRect again = program->frame()->geometry();
  // The place goes from pixels to dialog units and back, which can lose a little, hence the
  // tolerance of 3 pixels.
  EXPECT_NEAR(again.x(), where.x(), 3);
  EXPECT_NEAR(again.y(), where.y(), 3);
  EXPECT_NEAR(again.width(), where.width(), 3);
  EXPECT_NEAR(again.height(), where.height(), 3);
}

TEST_F(StartupTest, AFrameClosedMaximisedReopensMaximised) {
  RecordingPresenter presenter;
  QRect normal;
  {
    auto program = Program::Start();
    ASSERT_NE(program, nullptr);
    Main* frame = program->frame();
    frame->setGeometry(90, 70, 640, 420);
    // Taken before the frame is maximised. This is the size that must reach the settings, and the
    // one showNormal must bring back after the restart.
    normal = frame->geometry();
    frame->showMaximized();
    Pump();
    ASSERT_TRUE(frame->isMaximized());
    frame->close();
  }
  EXPECT_EQ(Ini("Main", "Maximize"), "Yes");
  // The saved width is that of the normal frame although the frame was maximised when it closed;
  // saving the maximised size would leave nothing to restore.
  EXPECT_EQ(Ini("Main", "Width"), std::to_string(ui::PixelsToDluX(normal.width())));
  auto program = Program::Start();
  ASSERT_NE(program, nullptr);
  Main* frame = program->frame();
  Pump();
  EXPECT_TRUE(frame->isMaximized());
  frame->showNormal();
  Pump();
  EXPECT_NEAR(frame->width(), normal.width(), 3);
  EXPECT_NEAR(frame->height(), normal.height(), 3);
}

TEST_F(StartupTest, AFileOnTheCommandLineSkipsTheFileDialog) {
  const std::string path = work_->File("CUSTOMER.DAT");
  EXPECT_EQ(shell::ParseCommandLine({}).files, std::vector<std::string>{});
  // Relative to the working directory.
  EXPECT_EQ(shell::ParseCommandLine({"CUSTOMER.DAT"}).files, std::vector<std::string>{path});
  int dialogs = 0;
  // The runner takes the place of the file dialog and returns no file, as a cancelled dialog
  // would. A dialog opened by mistake is therefore counted and does not block the test.
  ui::SetFileDialogRunner([&dialogs](const ui::FileDialogRequest&) {
    ++dialogs;
    return std::optional<std::string>();
  });
  RecordingPresenter presenter;
  // Created before Start so that its timer is already running if the options window opens during
  // the start.
  ModalAnswers answers;
  answers.Add([](QWidget* w) { Find<QPushButton>(w, "?OKBUTTON")->click(); });
  auto program = Program::Start({path});
  ASSERT_NE(program, nullptr);
  Pump(50);
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(answers.titles, std::vector<std::string>{"Scanner Screen Options"});
  ASSERT_EQ(scans_.size(), 1u);
  EXPECT_EQ(scans_[0].path, path);
  EXPECT_FALSE(scans_[0].readOnly);
  EXPECT_EQ(scans_[0].thread, 2);
  EXPECT_EQ(shell::DataFilePath, path);
}

// Several files open one after the other, each after its own options window;
// with --read-only they open read-only with no window at all, even where the
// default open mode is read and write.
TEST_F(StartupTest, SeveralFilesOnTheCommandLineOpenInTurn) {
  const std::string first = work_->File("CUSTOMER.DAT"), second = work_->File("ORDERS.DAT");
  RecordingPresenter presenter;
  {
    ModalAnswers answers;
    // -1 marks an answer that has not run, which keeps it apart from one that ran before the first
    // scan and stored 0.
    int scansWhenAsked[2] = {-1, -1};
    for (int n = 0; n < 2; ++n)
      answers.Add([this, n, &scansWhenAsked](QWidget* w) {
        // Notes how many scans had been requested when this window appeared: 0 for the first file
        // and 1 for the second if they open in turn, but 0 for both if the windows came before the
        // scans.
        scansWhenAsked[n] = static_cast<int>(scans_.size());
        Find<QPushButton>(w, "?OKBUTTON")->click();
      });
    auto program = Program::Start({first, second});
    ASSERT_NE(program, nullptr);
    Pump(50);
    EXPECT_EQ(answers.answered(), 2);
    EXPECT_EQ(scansWhenAsked[0], 0);
    EXPECT_EQ(scansWhenAsked[1], 1);  // the second window came after the first scan
    ASSERT_EQ(scans_.size(), 2u);
    EXPECT_EQ(scans_[0].path, first);
    EXPECT_EQ(scans_[1].path, second);
    EXPECT_FALSE(scans_[1].readOnly);
  }
  // scans_ belongs to the fixture and still holds the two entries of the first run, which would
  // spoil the count and the indexes below.
  scans_.clear();
  {
    // No answer is queued, so a modal window would be rejected, listed in titles and counted as
    // unexpected, which fails the test again in the destructor.
    ModalAnswers answers;
    auto program = Program::Start({first, second}, true);
    ASSERT_NE(program, nullptr);
    Pump(50);
    EXPECT_EQ(answers.titles, std::vector<std::string>{});
    ASSERT_EQ(scans_.size(), 2u);
    EXPECT_TRUE(scans_[0].readOnly);
    EXPECT_TRUE(scans_[1].readOnly);
    EXPECT_EQ(scans_[1].path, second);
  }
  EXPECT_EQ(GLO::READONLY, 0);  // the default open mode is left as it was
}

class InvalidKeyTest : public StartupTest {
 protected:
  // Leaves a storage file that lacks one of its keys. A complete start creates the file first, and
  // the inner block ends that program before the index is dropped, so the next start is the one to
  // find the damage.
  void Damage() {
    {
      RecordingPresenter presenter;
      auto program = Program::Start();
      ASSERT_NE(program, nullptr);
    }
    Sql(Db(), "DROP INDEX DAT_KEY2");
  }
};

TEST_F(InvalidKeyTest, YesRebuildsTheKeyAndTheProgramGoesOn) {
  Damage();
  std::vector<int> ended;
  // The callback stores the exit code where a real program would end, so the test process lives on
  // and can check whether an end was asked for.
  ui::MessageBoxPresenter presenter("Veskor 2.2", [&ended](int c) { ended.push_back(c); });
  SetMessagePresenter(&presenter);
  ModalAnswers answers;
  std::string text;
  answers.Add([&text](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    // The text is copied before the click, because the box may be gone once it has been answered.
    text = box->text().toStdString();
    box->button(QMessageBox::Yes)->click();
  });
  auto program = Program::Start();
  // Taken out before the ASSERT below can leave the test, since the registered pointer refers to a
  // local object.
  SetMessagePresenter(nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(answers.titles, std::vector<std::string>{"Invalid Key"});
  EXPECT_EQ(text, work_->path() + "/VESKOR22/!Qrxfil40 key file is invalid.  Do you want to rebuild the key?");
  EXPECT_TRUE(program->frame()->isVisible());
  EXPECT_TRUE(ended.empty());
  const auto indexes = SqlNames(Db(), "index");
  // Looks in the file itself: the start must have put back the index that Damage dropped, not
  // merely carried on without it.
  EXPECT_NE(std::find(indexes.begin(), indexes.end(), "DAT_KEY2"), indexes.end());
}

TEST_F(InvalidKeyTest, NoEndsTheProgramWithItsFinalMessage) {
  Damage();
  std::vector<int> ended;
  ui::MessageBoxPresenter presenter("Veskor 2.2", [&ended](int c) { ended.push_back(c); });
  SetMessagePresenter(&presenter);
  ModalAnswers answers;
  std::string final;
  // Two boxes are expected in this order: the question, answered with No, and then the final
  // message, which has to be confirmed with Ok before Start can return.
  answers.Add([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::No)->click(); });
  answers.Add([&final](QWidget* w) {
    final = qobject_cast<QMessageBox*>(w)->text().toStdString();
    qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
  });
  auto program = Program::Start();
  SetMessagePresenter(nullptr);
  // Because the callback merely records the code, Start does return here, and it must hand back
  // null and not a program without a usable key.
  EXPECT_EQ(program, nullptr);
  EXPECT_EQ(answers.titles, (std::vector<std::string>{"Invalid Key", "Veskor 2.2"}));
  EXPECT_EQ(final, "Invalid Key!");
  // Comparing the whole list also checks that the end was asked for exactly once.
  EXPECT_EQ(ended, std::vector<int>{ui::kStopExitCode});
}

}  // namespace
}  // namespace vsk::testing
