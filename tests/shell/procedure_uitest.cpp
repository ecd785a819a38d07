// The window procedure base on real widgets: request and response, table uses,
// placement, the list of open windows, tool tips, keys, help and threads.
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "runtime/profile.h"
#include "runtime/ui/dialogunits.h"
#include "runtime/ui/help.h"
#include "runtime/ui/placement.h"
#include "runtime/ui/procedure.h"
#include "shell/startup.h"
#include "tests/shell/shelltest.h"

namespace vsk::testing {
namespace {

using ui::WindowProcedure;

// A small procedure with the usual buttons.
class Proc : public WindowProcedure {
 public:
  // The name serves as window title and is also the profile section in which the tests look up the
  // saved placement. OK and Cancel are wired for clicks here, but Enter and Esc are not: a test
  // that wants those keys calls setOkCancel itself.
  explicit Proc(const char* name = "TestProc", const char* topic = "~Scanning_the_File") : WindowProcedure(name, topic) {
    setWindowTitle(name);
    edit = new QLineEdit;
    edit->setObjectName("?EDIT");
    ok = new QPushButton("OK");
    ok->setObjectName("?OK");
    cancel = new QPushButton("Cancel");
    cancel->setObjectName("?CANCEL");
    help = new QPushButton("Help");
    help->setObjectName("?HELP");
    tipped = new QPushButton("Tipped");
    tipped->setToolTip("Own tip");
    tipped->setStatusTip("Status text");
    untipped = new QPushButton("Untipped");
    untipped->setStatusTip("Becomes the tip");
    check = new QCheckBox("Check");
    check->setStatusTip("not a tip");
    auto* l = new QVBoxLayout(this);
    for (QWidget* w : std::initializer_list<QWidget*>{edit, ok, cancel, help, tipped, untipped, check}) l->addWidget(w);
    connect(ok, &QPushButton::clicked, this, [this] {
      // The response has to be set before closing, because the onClosed callbacks read it then.
      // Cancel sets nothing and relies on the response being kCancelled from the time the window
      // opened.
      setResponse(kCompleted);
      closeWindow();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { closeWindow(); });
    resize(300, 220);
  }
  void opened() override {
    ++openedCount;
    edit->setFocus();
  }
  void refresh() override { ++refreshCount; }
  // Lets a test make the window refuse to close. While allowClose is false, a close request leaves
  // it open.
  bool canClose() override { return allowClose; }

  QLineEdit* edit;
  QPushButton *ok, *cancel, *help, *tipped, *untipped;
  QCheckBox* check;
  int openedCount = 0, refreshCount = 0;
  bool allowClose = true;
};

// Gives each test a shown main window with an MDI area and registers both, so that procedures open
// as subwindows of that area.
class ProcedureTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    frame = new QMainWindow;
    area = new QMdiArea;
    frame->setCentralWidget(area);
    frame->resize(900, 700);
    frame->show();
    ui::SetFrame(frame, area);
  }
  void TearDown() override {
    // The base class cleans up first, while the frame still exists. The registered pointers are
    // then cleared before the frame is deleted, so nothing is left pointing at it. The area is the
    // frame's central widget and is deleted with it.
    ShellTest::TearDown();
    ui::SetFrame(nullptr, nullptr);
    delete frame;
  }
  QMainWindow* frame = nullptr;
  QMdiArea* area = nullptr;
};

TEST_F(ProcedureTest, TakesTheRequestAndReportsItsResponse) {
  std::int32_t response = kNoResponse;
  auto* p = new Proc;
  // The response is copied inside the callback, so nothing has to be read from the window after it
  // has closed.
  p->onClosed([&response, p] { response = p->response(); });
  ASSERT_TRUE(p->open(kChangeRequest));
  EXPECT_EQ(p->request(), kChangeRequest);
  // An open window already counts as cancelled. Closing it by any path that sets no response
  // therefore reports kCancelled.
  EXPECT_EQ(p->response(), kCancelled);
  EXPECT_EQ(p->openedCount, 1);
  EXPECT_EQ(p->refreshCount, 1);
  p->ok->click();
  EXPECT_EQ(response, kCompleted);

  auto* q = new Proc;
  q->onClosed([&response, q] { response = q->response(); });
  ASSERT_TRUE(q->open());
  // open() without an argument stands for a browse request.
  EXPECT_EQ(q->request(), kBrowseRequest);
  q->setResponse(0);  // no response: reported as cancelled
  q->closeWindow();
  EXPECT_EQ(response, kCancelled);
}

TEST_F(ProcedureTest, AcquiresTablesInOrderAndReleasesThemBackwards) {
  std::vector<std::string> log;
  // Builds a table use whose two functions write "+name" and "-name" to the log. The name is
  // captured by value because the functions outlive this call. The "+" is logged even when ok is
  // false, so a failed attempt shows up too.
  auto use = [&log](std::string name, bool ok = true) {
    return ui::TableUse{name, [&log, name, ok] { log.push_back("+" + name); return ok; },
                        [&log, name] { log.push_back("-" + name); }};
  };
  auto* p = new Proc;
  p->useTable(use("CLAVIEW"));
  p->useTable(use("Qrxfil40"));
  ASSERT_TRUE(p->open());
  p->closeWindow();
  EXPECT_EQ(log, (std::vector<std::string>{"+CLAVIEW", "+Qrxfil40", "-Qrxfil40", "-CLAVIEW"}));

  // A table that cannot be opened: the window never opens, what was taken goes back.
  log.clear();
  // A QPointer becomes null when its object is destroyed, which lets the test see that a window
  // that failed to open is disposed of without the caller deleting it.
  QPointer<Proc> q = new Proc("Failing");
  q->useTable(use("CLAVIEW"));
  q->useTable(use("Qrxfld40", false));
  q->useTable(use("Qrxkey40"));
  EXPECT_FALSE(q->open());
  // Qrxfld40 was tried and failed, so it has a "+" but no "-". Qrxkey40 comes after it and is not
  // tried at all. CLAVIEW, the one table really taken, is released.
  EXPECT_EQ(log, (std::vector<std::string>{"+CLAVIEW", "+Qrxfld40", "-CLAVIEW"}));
  EXPECT_TRUE(ui::FindProcedures("Failing").empty());
  // The failed window is checked for destruction after the event loop has run, since Qt carries
  // out deferred deletions there.
  Pump();
  EXPECT_TRUE(q.isNull());
  // A window that did not open must not write a placement, or the next open would restore a
  // position nobody chose.
  EXPECT_EQ(Ini("Failing", "XPosit"), "");
}

TEST_F(ProcedureTest, SavesItsPlacementAndReopensThere) {
  auto* p = new Proc;
  ASSERT_TRUE(p->open());
  p->subWindow()->setGeometry(120, 64, 340, 260);
  // Read back instead of repeating the numbers, so that the comparison uses the geometry the
  // subwindow really took.
  const QRect before = p->subWindow()->geometry();
  p->closeWindow();
  // The profile holds dialog units, not pixels, so the expected strings are converted with the
  // same function before they are compared.
  const QRect dlu = ui::PixelsToDlu(before);
  EXPECT_EQ(Ini("TestProc", "XPosit"), std::to_string(dlu.x()));
  EXPECT_EQ(Ini("TestProc", "YPosit"), std::to_string(dlu.y()));
  EXPECT_EQ(Ini("TestProc", "Width"), std::to_string(dlu.width()));
  EXPECT_EQ(Ini("TestProc", "Height"), std::to_string(dlu.height()));
  EXPECT_EQ(Ini("TestProc", "Maximize"), "No");

  auto* again = new Proc;
  ASSERT_TRUE(again->open());
  const QRect after = again->subWindow()->geometry();
  // Stored in dialog units: back within a unit's rounding.
  EXPECT_NEAR(after.x(), before.x(), 3);
  EXPECT_NEAR(after.y(), before.y(), 3);
  EXPECT_NEAR(after.width(), before.width(), 3);
  EXPECT_NEAR(after.height(), before.height(), 3);
}

TEST_F(ProcedureTest, AMaximisedWindowReopensMaximisedWithItsEarlierSize) {
  auto* p = new Proc;
  ASSERT_TRUE(p->open());
  p->subWindow()->setGeometry(80, 40, 320, 240);
  // Taken before maximising, since the geometry of a maximised subwindow is that of the whole
  // area. The saved Width must come from this rectangle even though the window is closed while
  // maximised.
  const QRect normal = p->subWindow()->geometry();
  p->subWindow()->showMaximized();
  ASSERT_TRUE(p->subWindow()->isMaximized());
  p->closeWindow();
  EXPECT_EQ(Ini("TestProc", "Maximize"), "Yes");
  EXPECT_EQ(Ini("TestProc", "Width"), std::to_string(ui::PixelsToDluX(normal.width())));

  auto* again = new Proc;
  ASSERT_TRUE(again->open());
  EXPECT_TRUE(again->subWindow()->isMaximized());
  // Leaving the maximised state must reveal the earlier size and position, so reopening has to
  // restore them as well as the state.
  again->subWindow()->showNormal();
  EXPECT_NEAR(again->subWindow()->width(), normal.width(), 3);
  EXPECT_NEAR(again->subWindow()->height(), normal.height(), 3);
  EXPECT_NEAR(again->subWindow()->x(), normal.x(), 3);
}

TEST_F(ProcedureTest, AWindowThatCannotBeResizedKeepsItsOwnSize) {
  AppProfile().Put("Fixed", "XPosit", "40");
  AppProfile().Put("Fixed", "YPosit", "30");
  AppProfile().Put("Fixed", "Width", "400");
  AppProfile().Put("Fixed", "Height", "300");
  auto* p = new Proc("Fixed");
  p->setResizable(false);
  ASSERT_TRUE(p->open());
  QMdiSubWindow* sub = p->subWindow();
  // Equal minimum and maximum sizes are what keep the window from being resized. The stored Width
  // and Height are ignored for it, while the stored position is still used.
  EXPECT_EQ(sub->minimumSize(), sub->maximumSize());
  EXPECT_EQ(sub->size(), sub->minimumSize());
  EXPECT_NE(sub->width(), ui::DluToPixelsX(400));
  EXPECT_NEAR(sub->x(), ui::DluToPixelsX(40), 1);
  EXPECT_NEAR(sub->y(), ui::DluToPixelsY(30), 1);
}

TEST_F(ProcedureTest, AnXPositOfZeroRestoresNothing) {
  auto* first = new Proc("Left");
  ASSERT_TRUE(first->open());
  const QPoint defaultPos = first->subWindow()->pos();
  first->closeWindow();
  // These entries are written after the first window has closed, because closing saves its own
  // placement and would overwrite them. An XPosit of 0 counts as nothing stored, so neither the
  // YPosit of 50 nor Maximize "Yes" takes effect.
  AppProfile().Put("Left", "XPosit", "0");
  AppProfile().Put("Left", "YPosit", "50");
  AppProfile().Put("Left", "Maximize", "Yes");
  auto* p = new Proc("Left");
  ASSERT_TRUE(p->open());
  EXPECT_FALSE(p->subWindow()->isMaximized());
  EXPECT_EQ(p->subWindow()->pos(), defaultPos);
}

TEST_F(ProcedureTest, MinimisingHidesTheOtherWindowsAndRestoringShowsThem) {
  auto* scanner = new Proc("NewScn2");
  auto* pick = new Proc("PckLst");
  auto* opts = new Proc("Vskopt");
  for (Proc* p : {scanner, pick, opts}) ASSERT_TRUE(p->open());
  EXPECT_EQ(ui::OpenProcedures().size(), 3u);

  // Minimising one window hides the others, but the minimised one stays visible, otherwise there
  // would be nothing left to restore from.
  scanner->subWindow()->showMinimized();
  EXPECT_FALSE(pick->subWindow()->isVisible());
  EXPECT_FALSE(opts->subWindow()->isVisible());
  EXPECT_TRUE(scanner->subWindow()->isVisible());

  scanner->subWindow()->showNormal();
  EXPECT_TRUE(pick->subWindow()->isVisible());
  EXPECT_TRUE(opts->subWindow()->isVisible());

  scanner->subWindow()->showMinimized();
  // Going straight from minimised to maximised also counts as restoring and must bring the others
  // back.
  scanner->subWindow()->showMaximized();
  EXPECT_TRUE(pick->subWindow()->isVisible());

  // A closed window leaves the list wherever it stands.
  pick->closeWindow();
  auto open = ui::OpenProcedures();
  // The closed window was the middle one of three; the remaining two keep their opening order.
  EXPECT_EQ(open, (std::vector<WindowProcedure*>{scanner, opts}));
}

TEST_F(ProcedureTest, BringForwardRestoresTheRunningWindow) {
  auto* pick = new Proc("PckLst");
  auto* other = new Proc("Other");
  ASSERT_TRUE(pick->open());
  ASSERT_TRUE(other->open());
  pick->subWindow()->showMinimized();
  area->setActiveSubWindow(other->subWindow());
  pick->bringToFront();
  // Three things must hold after bringToFront: the BringForward flag is down, the window is no
  // longer minimised, and it is the active subwindow.
  EXPECT_FALSE(BringForward);
  EXPECT_FALSE(pick->subWindow()->isMinimized());
  EXPECT_EQ(area->activeSubWindow(), pick->subWindow());
}

TEST_F(ProcedureTest, ButtonsGetTheirStatusTextsAsToolTips) {
  auto* p = new Proc;
  // Both calls come before open(), because the status texts they set must be there when opening
  // copies status texts to tool tips. This is how OK ends up with "Save all Changes" as its tip.
  p->setOkCancel(p->ok, p->cancel);
  p->setHelpButton(p->help);
  ASSERT_TRUE(p->open());
  // A tool tip that is already set is kept, and the check box gets none: the copy is for push
  // buttons without a tip of their own.
  EXPECT_EQ(p->tipped->toolTip(), "Own tip");
  EXPECT_EQ(p->untipped->toolTip(), "Becomes the tip");
  EXPECT_EQ(p->check->toolTip(), "");
  EXPECT_EQ(p->ok->statusTip(), "Save all Changes");
  EXPECT_EQ(p->cancel->statusTip(), "Cancel all Changes");
  EXPECT_EQ(p->help->statusTip(), "Display Help Contents");
  EXPECT_EQ(p->ok->toolTip(), "Save all Changes");
}

TEST_F(ProcedureTest, EnterAndEscPressOkAndCancelOnlyWhereTheWindowSaysSo) {
  ModalAnswers answers;
  // Answers are used in the order they are added, one for each runModal() below. The keys go to
  // the edit field, so they have to reach the window from a focused child, as they would for a
  // user.
  answers.Add([](QWidget* w) { QTest::keyClick(Find<QLineEdit>(w, "?EDIT"), Qt::Key_Return); });
  answers.Add([](QWidget* w) { QTest::keyClick(Find<QLineEdit>(w, "?EDIT"), Qt::Key_Escape); });
  bool stillOpen = false;
  answers.Add([&stillOpen](QWidget* w) {
    // Without OK and Cancel keys, Esc leaves the window open.
    QTest::keyClick(Find<QLineEdit>(w, "?EDIT"), Qt::Key_Escape);
    stillOpen = w->isVisible();
    Find<QPushButton>(w, "?OK")->click();
  });
  {
    // A modal form lives on the stack of its caller. runModal() returns the response after the
    // window has closed, and the object can still be read, as openedCount shows.
    Proc form("Form");
    form.setOkCancel(form.ok, form.cancel);
    EXPECT_EQ(form.runModal(), kCompleted);
    EXPECT_EQ(form.openedCount, 1);
  }
  {
    Proc form("Form");
    form.setOkCancel(form.ok, form.cancel);
    EXPECT_EQ(form.runModal(), kCancelled);
  }
  {
    // No setOkCancel this time, so the Esc sent by the third answer does nothing and the form ends
    // by the click on OK, hence kCompleted.
    Proc form("Form");
    EXPECT_EQ(form.runModal(), kCompleted);
    EXPECT_TRUE(stillOpen);
  }
  EXPECT_EQ(answers.unexpected(), 0);
  EXPECT_EQ(answers.titles, (std::vector<std::string>{"Form", "Form", "Form"}));
  EXPECT_FALSE(Ini("Form", "XPosit").empty());  // a modal window keeps its placement too
}

TEST_F(ProcedureTest, F1AndTheHelpButtonShowTheWindowsTopic) {
  // The source has to be set before any help is asked for, since the help window takes its topics
  // from it.
  ui::SetHelpSource(shell::kHelpSource);
  auto* p = new Proc("NewScn2", "~Scanning_the_File");
  p->setHelpButton(p->help);
  ASSERT_TRUE(p->open());
  QTest::keyClick(p->edit, Qt::Key_F1);
  ASSERT_NE(ui::CurrentHelpWindow(), nullptr);
  // The topic is given with a leading "~", while the anchor in the manual has none.
  EXPECT_EQ(ui::CurrentHelpWindow()->currentAnchor(), "Scanning_the_File");
  // Moves the help away from the topic first; otherwise the check after the Help button would pass
  // without the button doing anything.
  ui::CurrentHelpWindow()->showTopic("Contents");
  p->help->click();
  EXPECT_EQ(ui::CurrentHelpWindow()->currentAnchor(), "Scanning_the_File");
  // Outside any procedure F1 gives the contents.
  QLineEdit loose;
  EXPECT_EQ(ui::HelpTopicFor(&loose), "~Contents");
}

TEST_F(ProcedureTest, AWindowKeepsItsCommandsThreadNumberUntilItCloses) {
  Proc* p = nullptr;
  // StartThread runs the function before it returns, so p is already set in the lines below. The
  // first number handed out is 2, and the window opened inside takes it over.
  int n = ui::StartThread([&p] {
    p = new Proc;
    p->open();
  });
  EXPECT_EQ(n, 2);
  EXPECT_EQ(p->threadNumber(), 2);
  EXPECT_TRUE(ui::ThreadRunning(2));
  // Number 2 is still held by the open window, so the next command gets 3.
  EXPECT_EQ(ui::StartThread([] {}), 3);
  int closedAs = 0;
  // The callbacks of a closing window run under that window's number, not under that of the code
  // that closed it. The number is free again afterwards, and the next command gets 2.
  p->onClosed([&closedAs] { closedAs = ui::CurrentThread(); });
  p->closeWindow();
  EXPECT_EQ(closedAs, 2);
  EXPECT_FALSE(ui::ThreadRunning(2));
  EXPECT_EQ(ui::StartThread([] {}), 2);
}

TEST_F(ProcedureTest, AWindowMayRefuseToCloseButNotTheOrderlyStop) {
  auto* p = new Proc;
  ASSERT_TRUE(p->open());
  p->allowClose = false;
  // Even closing everything asks canClose() first, so this window stays open and in the list.
  ui::CloseAllProcedures();
  EXPECT_TRUE(p->isOpen());
  // The refusal is lifted so that the window can really close and leave the list empty.
  p->allowClose = true;
  p->closeWindow();
  EXPECT_TRUE(ui::OpenProcedures().empty());
}

TEST_F(ProcedureTest, ARightHandControlKeepsItsDistanceToTheRightEdge) {
  auto* p = new Proc;
  auto* close = new QPushButton("Close", p);
  // The button is a child placed by hand outside the layout, so the layout does not move it and
  // any shift comes from keepRightDistance.
  close->setGeometry(200, 5, 60, 24);
  p->keepRightDistance(close);
  ASSERT_TRUE(p->open());
  // Measured after opening, because opening can change the size. Widening the subwindow by 50 must
  // then move the button by 50 and leave its y at 5.
  const int before = close->x();
  const int width = p->width();
  p->subWindow()->resize(p->subWindow()->width() + 50, p->subWindow()->height());
  EXPECT_EQ(p->width(), width + 50);
  EXPECT_EQ(close->x(), before + 50);
  EXPECT_EQ(close->y(), 5);
}

TEST_F(ProcedureTest, WithoutAFrameAWindowOpensOnItsOwn) {
  // Undoes the frame registered by the fixture. The procedure is then a top-level window and its
  // own container, and the placement is saved from its own geometry.
  ui::SetFrame(nullptr, nullptr);
  auto* p = new Proc;
  ASSERT_TRUE(p->open());
  EXPECT_TRUE(p->isWindow());
  EXPECT_EQ(p->container(), p);
  p->setGeometry(150, 120, 320, 240);
  p->closeWindow();
  EXPECT_EQ(Ini("TestProc", "XPosit"), std::to_string(ui::PixelsToDluX(150)));
}

}  // namespace
}  // namespace vsk::testing
