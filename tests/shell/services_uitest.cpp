// The Qt services on real widgets: dialog units, list format widths on a
// header, the help window over the program's own manual, the wait cursor.
#include <QCheckBox>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QRegularExpression>
#include <QScreen>
#include <set>

#include "shell/commands.h"
#include "runtime/ui/dialogunits.h"
#include "runtime/ui/help.h"
#include "runtime/ui/listformat.h"
#include "runtime/ui/waitcursor.h"
#include "shell/startup.h"
#include "tests/shell/shelltest.h"
#include "tests/support/recording_presenter.h"

namespace vsk::testing {
namespace {

class ServicesTest : public ShellTest {};

TEST_F(ServicesTest, DialogUnitsFollowTheApplicationFont) {
  QFont font = QApplication::font();
  font.setPixelSize(20);
  const ui::DialogUnitBase base = ui::DialogBase(font);
  QFontMetricsF fm(font);
  EXPECT_DOUBLE_EQ(base.charWidth, fm.averageCharWidth());
  EXPECT_DOUBLE_EQ(base.charHeight, fm.height());
  // A horizontal unit is a quarter of the average character width and a vertical unit an eighth of
  // the height. With an average width of 10 pixels, 40 units are 40 * 10 / 4 = 100 pixels.
  EXPECT_EQ(ui::DluToPixelsX(40, base), qRound(40 * fm.averageCharWidth() / 4));
  EXPECT_EQ(ui::DluToPixelsY(16, base), qRound(16 * fm.height() / 8));
  // A stored value survives the trip through pixels.
  for (int dlu : {0, 1, 7, 120, 333}) {
    // The trip back works because a unit is larger than a pixel at this font size. With an average
    // width of 10, 7 units are 17.5, rounded to 18 pixels, and 18 * 4 / 10 = 7.2 rounds to 7
    // again.
    EXPECT_EQ(ui::PixelsToDluX(ui::DluToPixelsX(dlu, base), base), dlu);
    EXPECT_EQ(ui::PixelsToDluY(ui::DluToPixelsY(dlu, base), base), dlu);
  }
  const QFont old = QApplication::font();
  // Without a base argument the conversion uses the application font of the moment. That font is
  // shared by the whole process, so the old one is put back at the end.
  QApplication::setFont(font);
  EXPECT_EQ(ui::DluToPixelsX(40), ui::DluToPixelsX(40, base));
  QApplication::setFont(old);
}

TEST_F(ServicesTest, ListFormatWidthsGoOntoTheHeaderAndBack) {
  QStandardItemModel model(3, 3);
  QTableView view;
  view.setModel(&model);
  // Two columns of 24 and 60 units. The first carries "|M" and must become a section the user can
  // drag; the second lacks it and must be fixed.
  auto cols = ui::ParseListFormat("24L(0)|M~Datnumb~@n6@60L(0)~Datdesc~@s30@");
  ui::ApplyColumnWidths(view.horizontalHeader(), cols);
  EXPECT_EQ(view.horizontalHeader()->sectionSize(0), ui::DluToPixelsX(24));
  EXPECT_EQ(view.horizontalHeader()->sectionSize(1), ui::DluToPixelsX(60));
  EXPECT_EQ(view.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
  EXPECT_EQ(view.horizontalHeader()->sectionResizeMode(1), QHeaderView::Fixed);
  // Takes the place of a user dragging the first column. Reading back turns the pixels into units
  // and changes that width alone: 24 becomes 50 and the rest of the format string comes out as it
  // went in.
  view.horizontalHeader()->resizeSection(0, ui::DluToPixelsX(50));
  ui::ReadColumnWidths(view.horizontalHeader(), cols);
  EXPECT_EQ(ui::WriteListFormat(cols), "50L(0)|M~Datnumb~@n6@60L(0)~Datdesc~@s30@");
}

TEST_F(ServicesTest, TheManualHasATopicForEveryWindowThatNamesOne) {
  ui::SetHelpSource(shell::kHelpSource);
  ui::ShowHelpContents();
  ui::HelpWindow* help = ui::CurrentHelpWindow();
  ASSERT_NE(help, nullptr);
  std::set<std::string> anchors;
  for (const auto& t : help->topics()) {
    // The anchors are collected before anything else is checked, because both the topic list and
    // the link check look them up.
    anchors.insert(t.anchor);
    EXPECT_FALSE(t.title.empty()) << t.anchor;
    EXPECT_GT(t.text.size(), 60u) << t.anchor << " says too little";
  }
  for (const char* topic : {"~Contents", "~Scanning_the_File", "~Changing_the_Data_Contents",
                            "~Changing_the_Field_Format", "~Changing_the_Display_Format", "~Setup_Options",
                            "~Scanner_Screen_Options", "~Querying_with_SQL", "~Using_Help"}) {
    EXPECT_TRUE(anchors.count(ui::HelpAnchor(topic))) << topic;
  }
  // Every link of the manual leads to one of its topics.
  const QString html = help->browser()->toHtml();
  // Captures what stands between "#" and the closing quote, so href="#Using_Help" gives
  // Using_Help. Links without a leading "#" do not match and are not checked.
  QRegularExpression link("href=\"#([^\"]+)\"");
  int links = 0;
  for (auto it = link.globalMatch(html); it.hasNext(); ++links) {
    const std::string target = it.next().captured(1).toStdString();
    EXPECT_TRUE(anchors.count(target)) << "link to " << target;
  }
  // Without a minimum count, a pattern that matched nothing would leave the loop empty and let the
  // test pass.
  EXPECT_GT(links, 10);
  // The contents list shows every topic.
  EXPECT_EQ(help->findChild<QListWidget*>("?HELPCONTENTS")->count(), static_cast<int>(help->topics().size()));
}

TEST_F(ServicesTest, TheHelpWindowOpensAtATopicAndSearches) {
  ui::SetHelpSource(shell::kHelpSource);
  ui::ShowHelpTopic("~Changing_the_Data_Contents");
  ui::HelpWindow* help = ui::CurrentHelpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->currentAnchor(), "Changing_the_Data_Contents");
  EXPECT_EQ(help->browser()->source().fragment(), "Changing_the_Data_Contents");
  // An unknown topic is no error: the window falls back to the contents.
  ui::ShowHelpTopic("~No_Such_Topic");
  EXPECT_EQ(help->currentAnchor(), "Contents");

  ui::ShowHelpSearch();
  auto* tabs = help->findChild<QTabWidget*>("?HELPTABS");
  // Tab 1 holds the search and tab 0 the contents; ShowHelpOnHelp below switches back to 0.
  EXPECT_EQ(tabs->currentIndex(), 1);
  auto* text = help->findChild<QLineEdit*>("?HELPSEARCHTEXT");
  auto* results = help->findChild<QListWidget*>("?HELPRESULTS");
  // Typing alone must fill the result list, as no Enter is sent.
  QTest::keyClicks(text, "memo file");
  ASSERT_GT(results->count(), 0);
  QStringList titles;
  for (int i = 0; i < results->count(); ++i) titles << results->item(i)->text();
  EXPECT_TRUE(titles.contains("Editing a Memo")) << titles.join(", ").toStdString();
  // The titles were gathered row by row, so an index in the list is also the row. Selecting a row
  // does not send itemClicked, so the signal is emitted by hand to open the topic.
  results->setCurrentRow(titles.indexOf("Editing a Memo"));
  emit results->itemClicked(results->currentItem());
  EXPECT_EQ(help->currentAnchor(), "Editing_a_Memo");

  ui::ShowHelpOnHelp();
  EXPECT_EQ(help->currentAnchor(), "Using_Help");
  EXPECT_EQ(tabs->currentIndex(), 0);
}

// The help window closes by its Close button and by Esc wherever its focus is.
TEST_F(ServicesTest, TheHelpWindowClosesByItsButtonAndByEsc) {
  ui::SetHelpSource(shell::kHelpSource);
  for (const bool byEsc : {false, true}) {
    SCOPED_TRACE(byEsc ? "Esc" : "Close");
    ui::ShowHelpContents();
    // The window deletes itself once closed: held through a guard.
    QPointer<ui::HelpWindow> help = ui::CurrentHelpWindow();
    ASSERT_NE(help, nullptr);
    help->show();
    help->activateWindow();
    // Keyboard focus needs an active window, so the test waits for activation before it sends any
    // key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(help.data()));
    ASSERT_TRUE(help->isVisible());
    if (byEsc) {
      auto* text = help->findChild<QLineEdit*>("?HELPSEARCHTEXT");
      // The search tab is brought up first, because a field on a hidden tab cannot take the focus.
      ui::ShowHelpSearch();
      text->setFocus();
      QTest::keyClick(text, Qt::Key_Escape);
    } else {
      auto* close = help->findChild<QPushButton*>("?HELPCLOSE");
      ASSERT_NE(close, nullptr);
      EXPECT_EQ(close->text(), "Close");
      QTest::mouseClick(close, Qt::LeftButton);
    }
    QApplication::processEvents();
    // The window may already be destroyed or still waiting to be, and both count as closed. The
    // null test comes first so that isVisible() is not called on a destroyed window.
    EXPECT_TRUE(help.isNull() || !help->isVisible());
  }
}

TEST_F(ServicesTest, TheFramesHelpItemsOpenTheHelp) {
  // Declared before the program, so it is destroyed after it.
  RecordingPresenter presenter;
  auto program = shell::Program::Start();
  ASSERT_NE(program, nullptr);
  shell::Main* frame = program->frame();
  frame->menuAction("?HELPONHELP")->trigger();
  ASSERT_NE(ui::CurrentHelpWindow(), nullptr);
  EXPECT_EQ(ui::CurrentHelpWindow()->currentAnchor(), "Using_Help");
  frame->toolButton("?HELPBUTTON")->click();
  EXPECT_EQ(ui::CurrentHelpWindow()->currentAnchor(), "Contents");
  frame->menuAction("?HELPSEARCH")->trigger();
  EXPECT_EQ(ui::CurrentHelpWindow()->findChild<QTabWidget*>("?HELPTABS")->currentIndex(), 1);
  // F1 in the frame: its topic, the contents.
  ui::CurrentHelpWindow()->showTopic("Using_Help");
  QTest::keyClick(frame, Qt::Key_F1);
  EXPECT_EQ(ui::CurrentHelpWindow()->currentAnchor(), "Contents");
  // Closing the frame closes the help too.
  frame->close();
  // Running the event loop lets the closing finish before the test looks for a remaining help
  // window.
  Pump();
  EXPECT_EQ(ui::CurrentHelpWindow(), nullptr);
}

TEST_F(ServicesTest, TheHelpWindowOpensOverTheFrameInsideTheScreen) {
  RecordingPresenter presenter;
  auto program = shell::Program::Start();
  ASSERT_NE(program, nullptr);
  shell::Main* frame = program->frame();
  QScreen* screen = frame->screen();
  ASSERT_NE(screen, nullptr);
  const QRect available = screen->availableGeometry();
  // The frame mostly off the screen's right and bottom edges.
  frame->move(available.right() - 120, available.bottom() - 80);
  Pump();
  frame->menuAction("?HELPINDEX")->trigger();
  ui::HelpWindow* help = ui::CurrentHelpWindow();
  ASSERT_NE(help, nullptr);
  const QRect g = help->geometry();
  EXPECT_TRUE(available.contains(g.topLeft())) << g.x() << "," << g.y();
  EXPECT_LE(g.right(), available.right());
  EXPECT_LE(g.bottom(), available.bottom());
  // As near the frame as the screen allows: in its bottom-right corner.
  EXPECT_GE(g.right(), available.right() - 2);
  EXPECT_GE(g.bottom(), available.bottom() - 2);
  frame->close();
  Pump();
}

TEST_F(ServicesTest, HelpOverAModalWindowIsNotBlockedByIt) {
  RecordingPresenter presenter;
  auto program = shell::Program::Start();
  ASSERT_NE(program, nullptr);
  ModalAnswers answers;
  QWidget* parentOfHelp = nullptr;
  QWidget* dialog = nullptr;
  std::string anchor;
  // Runs while the options window is modal. The findings go into locals captured by reference and
  // are checked after the command has returned.
  answers.Add([&](QWidget* w) {
    dialog = w;
    QTest::keyClick(Find<QCheckBox>(w, "?GLO:READOPT"), Qt::Key_F1);
    // A missing help window gives null and an empty anchor instead of a crash inside the modal
    // loop, and the checks at the end then fail normally.
    parentOfHelp = ui::CurrentHelpWindow() ? ui::CurrentHelpWindow()->parentWidget() : nullptr;
    anchor = ui::CurrentHelpWindow() ? ui::CurrentHelpWindow()->currentAnchor() : "";
    // The window has to be answered, or the modal loop would not end and StartOpenCommand would
    // not return.
    Find<QPushButton>(w, "?OKBUTTON")->click();
  });
  shell::StartOpenCommand(work_->File("X.DAT"));
  EXPECT_EQ(anchor, "Scanner_Screen_Options");
  EXPECT_EQ(parentOfHelp, dialog);  // a window of the modal one, so not blocked by it
}

TEST_F(ServicesTest, TheWaitCursorLastsAsLongAsItsObject) {
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  {
    // The constructor sets the override cursor and the destructor takes it back, so the inner
    // block alone decides how long it lasts. Qt reports null when no override is in force.
    ui::WaitCursor wait;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace vsk::testing
