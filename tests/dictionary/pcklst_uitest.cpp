// The pick list on real widgets: the empty dictionary, selecting an entry,
// the locator keys, the thumb, a second pick command, its form and its
// pop-up menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include "dictionary/ui/runpicklist.h"
#include "dictionary/ui/pcklst.h"
#include "uifixture.h"

namespace vsk {
namespace {

class PckLstTest : public DictionaryUiTest {
 protected:
  // The pick command's call: the list asked to select.
  PckLst* Pick() {
    RunPickList([this](std::int32_t response, const std::string& name) { answers.push_back({response, name}); });
    auto open = ui::FindProcedures("PckLst");
    return open.empty() ? nullptr : qobject_cast<PckLst*>(open.back());
  }
  static std::vector<QString> Column(PckLst* w, int c) {
    std::vector<QString> out;
    for (const auto& row : w->list()->shownRows()) out.push_back(row[static_cast<std::size_t>(c)]);
    return out;
  }
  static QString Highlighted(PckLst* w, int c) {
    const Browse& b = w->list()->browse();
    if (b.selected() < 0) return {};
    return w->list()->shownRows()[static_cast<std::size_t>(b.selected())][static_cast<std::size_t>(c)];
  }
  static void Key(PckLst* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w->list()->view(), key, mods);
  }
  static std::vector<std::pair<QString, bool>> MenuItems(BrowseList* list) {
    std::unique_ptr<QMenu> menu(list->makePopupMenu());
    std::vector<std::pair<QString, bool>> out;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) out.push_back({a->text(), a->isEnabled()});
    return out;
  }
  void Files(const std::vector<std::string>& names) {
    for (const std::string& n : names) Register(n + ".DAT", n.substr(0, 3), {{"X:A", 3, 10}});
  }

  struct Answer {
    std::int32_t response;
    std::string name;
  };
  std::vector<Answer> answers;
};

TEST_F(PckLstTest, AnEmptyDictionaryOffersOnlyInsertAndClosesWithoutAScan) {

  PckLst* w = Pick();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Pick a File");
  EXPECT_TRUE(w->list()->browse().empty());
  EXPECT_EQ(MenuItems(w->list()), (std::vector<std::pair<QString, bool>>{
                                      {"&Insert", true}, {"&Change", false}, {"&Delete", false}, {"&Select", false}}));
  // Of the keys only Insert would act: Delete, Ctrl+Enter and a locator do nothing.
  Key(w, Qt::Key_Delete);
  Key(w, Qt::Key_Return, Qt::ControlModifier);
  Key(w, Qt::Key_M);
  Pump();
  EXPECT_TRUE(presenter->shown.empty());
  auto* insert = Find<QPushButton>(w, "?INSERT:3");
  ASSERT_NE(insert, nullptr);
  EXPECT_FALSE(insert->isVisible());
  EXPECT_FALSE(insert->isEnabled());

  Find<QPushButton>(w, "?CLOSE")->click();
  Pump();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].response, kCancelled);
  EXPECT_EQ(answers[0].name, "");
  EXPECT_TRUE(ui::FindProcedures("PckLst").empty());
  EXPECT_EQ(dict->Uses(dict->Qrxfil40), 1);  // the list gave its use back
}

TEST_F(PckLstTest, SelectHandsTheEntrysNameToThePickCommand) {
  Files({"ORDERS", "CUSTOMER", "ITEMS"});
  // The buffer holds the entry registered last: the list opens on it.
  PckLst* w = Pick();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Column(w, 2), (std::vector<QString>{"ORDERS", "CUSTOMER", "ITEMS"}));
  EXPECT_EQ(Highlighted(w, 2), "ITEMS");
  EXPECT_EQ(MenuItems(w->list()), (std::vector<std::pair<QString, bool>>{
                                      {"&Insert", true}, {"&Change", true}, {"&Delete", true}, {"&Select", true}}));
  Key(w, Qt::Key_Up);
  EXPECT_EQ(Highlighted(w, 2), "CUSTOMER");
  // A scanner registering its file meanwhile fills the same buffer.
  Register("LATER.DAT", "LAT", {});
  Find<QPushButton>(w, "?SELECT:2")->click();
  Pump();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].response, kCompleted);
  EXPECT_EQ(answers[0].name, "CUSTOMER");

  // A double click selects too.
  w = Pick();
  ASSERT_NE(w, nullptr);
  QTableView* view = w->list()->view();
  const QRect third = view->visualRect(view->model()->index(2, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, third.center());
  Pump();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].response, kCompleted);
  EXPECT_EQ(answers[1].name, "ITEMS");
}

TEST_F(PckLstTest, ColumnsShowLongNamesPrefixesNumbersAndRecordLengthsWhole) {
  const std::string longName = "A_CUSTOMER_FILE_OF_THIRTY_CHR";  // 29 + "S" below
  ASSERT_EQ(longName.size() + 1, 30u);
  Register(longName + "S.DAT", "WWW", {{"X:A", 3, 10}, {"X:B", 3, 17}});
  Files({"ORDERS"});
  PckLst* w = Pick();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Column(w, 2), (std::vector<QString>{QString::fromStdString(longName + "S"), "ORDERS"}));
  EXPECT_EQ(Column(w, 3), (std::vector<QString>{"WWW", "ORD"}));
  EXPECT_EQ(Column(w, 6), (std::vector<QString>{"32", "15"}));  // each file's record length, its 5-byte head included
  QTableView* view = w->list()->view();
  const QFontMetrics fm(view->font());
  auto fits = [&](int column, const QString& text) {
    return view->horizontalHeader()->sectionSize(column) > fm.horizontalAdvance(text);
  };
  EXPECT_TRUE(fits(2, QString::fromStdString(longName + "S")));
  EXPECT_TRUE(fits(3, "WWW"));
  EXPECT_TRUE(fits(0, "999999"));  // the widest number the picture shows
  EXPECT_TRUE(fits(6, "999999"));

  // A width the user gives stays, and comes back as the saved format.
  view->horizontalHeader()->resizeSection(2, 40);
  Key(w, Qt::Key_Down);
  Pump();
  EXPECT_EQ(view->horizontalHeader()->sectionSize(2), 40);

  // Enter selects the highlighted entry; Esc closes without one.
  Key(w, Qt::Key_Return);
  Pump();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].response, kCompleted);
  EXPECT_EQ(answers[0].name, "ORDERS");
  w = Pick();
  ASSERT_NE(w, nullptr);
  Key(w, Qt::Key_Escape);
  Pump();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].response, kCancelled);
  EXPECT_TRUE(ui::FindProcedures("PckLst").empty());
}

TEST_F(PckLstTest, TheLocatorKeysPositionTheList) {
  Files({"BRAVO", "MIKE", "ALPHA", "MANGO", "ZULU", "DELTA", "OSCAR", "PAPA", "ROMEO"});
  dict->Qrxfil40.rec = DAT{};  // no entry in hand: the list opens at the first
  PckLst* w = Pick();
  ASSERT_NE(w, nullptr);
  w->tabs()->setCurrentIndex(2);  // "Name"
  EXPECT_EQ(Highlighted(w, 2), "BRAVO");  // the same entry after the change of order
  Key(w, Qt::Key_M);
  EXPECT_EQ(Highlighted(w, 2), "MANGO");
  EXPECT_EQ(Clip(dict->Qrxfil40.rec.DATNAME), "MANGO");
  const auto page = Column(w, 2);
  Key(w, Qt::Key_Space);  // a blank does nothing
  EXPECT_EQ(Column(w, 2), page);
  EXPECT_EQ(Highlighted(w, 2), "MANGO");

  w->tabs()->setCurrentIndex(0);  // "Number"
  Key(w, Qt::Key_7);
  EXPECT_EQ(Highlighted(w, 0), "7");
  EXPECT_EQ(Highlighted(w, 2), "OSCAR");
  Find<QPushButton>(w, "?CLOSE")->click();
}

TEST_F(PckLstTest, DraggingTheThumbShowsTheFirstAndTheLastPage) {
  std::vector<std::string> names;
  for (int i = 1; i <= 40; ++i) names.push_back("F" + std::to_string(100 + i));
  Files(names);
  dict->Qrxfil40.rec = DAT{};
  PckLst* w = Pick();
  ASSERT_NE(w, nullptr);
  w->container()->resize(w->container()->width(), 300);
  Pump();
  const int page = w->list()->browse().pageSize();
  ASSERT_GT(page, 2);
  ASSERT_LT(page, 40);
  ASSERT_EQ(static_cast<int>(w->list()->shownRows().size()), page);

  auto drop = [&](int at) {
    QScrollBar* thumb = w->list()->thumbBar();
    thumb->setSliderDown(true);
    thumb->setSliderPosition(at);
    thumb->setSliderDown(false);  // the drop
    Pump(5);
  };
  auto numbers = [&] {
    std::vector<int> out;
    for (const QString& s : Column(w, 0)) out.push_back(s.toInt());
    return out;
  };
  drop(100);
  std::vector<int> last;
  for (int i = 40 - page + 1; i <= 40; ++i) last.push_back(i);
  EXPECT_EQ(numbers(), last);
  EXPECT_EQ(w->list()->thumbBar()->value(), 100);
  drop(1);
  std::vector<int> first;
  for (int i = 1; i <= page; ++i) first.push_back(i);
  EXPECT_EQ(numbers(), first);
  EXPECT_EQ(w->list()->thumbBar()->value(), 1);
  // The keys move the same page.
  Key(w, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(numbers(), last);
  Key(w, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(numbers(), first);
  Find<QPushButton>(w, "?CLOSE")->click();
}

TEST_F(PckLstTest, ASecondPickCommandBringsTheOpenListForward) {
  Files({"ORDERS"});
  PckLst* w = Pick();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Column(w, 2).size(), 1u);
  // Another copy of the program registers a file meanwhile.
  Dictionary other(dir);
  ASSERT_TRUE(other.Use(other.Qrxfil40));
  ASSERT_GT(other.RegisterFile("ANOTHER.DAT", "ANO"), 0);
  other.Release(other.Qrxfil40);

  PckLst* again = Pick();
  EXPECT_EQ(again, w);
  EXPECT_EQ(ui::FindProcedures("PckLst").size(), 1u);
  ASSERT_EQ(answers.size(), 1u);  // the second command ends at once
  EXPECT_EQ(answers[0].response, kCancelled);
  EXPECT_EQ(Column(w, 2), (std::vector<QString>{"ORDERS", "ANOTHER"}));  // its list read again
  EXPECT_TRUE(w->isVisible());
  Find<QPushButton>(w, "?CLOSE")->click();
  Pump();
  EXPECT_EQ(answers.size(), 2u);
}

TEST_F(PckLstTest, ChangeAndTheHiddenInsertOpenTheDefinitionForm) {
  Files({"ORDERS", "CUSTOMER"});
  PckLst* w = Pick();
  ASSERT_NE(w, nullptr);
  Key(w, Qt::Key_Down);
  std::string title;
  WhenModal([&](QWidget* form) {
    title = form->windowTitle().toStdString();
    TypeInto(form, "?DAT:DATDESC", "Customer master");
    Find<QPushButton>(form, "?OK")->click();
  });
  Find<QPushButton>(w, "?CHANGE:3")->click();
  EXPECT_EQ(title, "Data File  (CUSTOMER)");
  EXPECT_EQ(Highlighted(w, 1), "Customer master");
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfil40 WHERE DATDESC LIKE 'Customer master%'"), 1);

  // The Insert key acts although the Insert button is hidden.
  WhenModal([&](QWidget* form) {
    title = form->windowTitle().toStdString();
    Find<QPushButton>(form, "?CANCEL")->click();
  });
  Key(w, Qt::Key_Insert);
  EXPECT_EQ(title, "Data File  (New)");
  EXPECT_TRUE(presenter->shown.empty());  // nothing typed: no question
  EXPECT_EQ(Highlighted(w, 2), "CUSTOMER");
  Find<QPushButton>(w, "?CLOSE")->click();
}

TEST_F(PckLstTest, ThePopUpMenusItemsDoWhatTheySay) {
  Files({"ORDERS", "CUSTOMER", "ITEMS"});
  dict->Qrxfil40.rec = DAT{};
  PckLst* w = Pick();
  ASSERT_NE(w, nullptr);
  QTableView* view = w->list()->view();

  // Insert, whose button is hidden: the definition form for a new entry.
  std::string title;
  WhenModal([&](QWidget* form) {
    title = form->windowTitle().toStdString();
    Find<QPushButton>(form, "?CANCEL")->click();
  });
  EXPECT_TRUE(ChooseFromPopupMenu(view, "&Insert"));
  EXPECT_EQ(title, "Data File  (New)");

  // Change: the highlighted entry's form.
  Key(w, Qt::Key_Down);
  WhenModal([&](QWidget* form) {
    title = form->windowTitle().toStdString();
    Find<QPushButton>(form, "?CANCEL")->click();
  });
  EXPECT_TRUE(ChooseFromPopupMenu(view, "&Change"));
  EXPECT_EQ(title, "Data File  (CUSTOMER)");

  // Delete: confirmed, the highlighted entry and its field definition go.
  presenter->Answer(Button::Ok);
  EXPECT_TRUE(ChooseFromPopupMenu(view, "&Delete"));
  EXPECT_EQ(presenter->Numbers(), std::vector<int>{32});
  EXPECT_EQ(Column(w, 2), (std::vector<QString>{"ORDERS", "ITEMS"}));
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfil40 WHERE DATNAME LIKE 'CUSTOMER%'"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfld40"), 2);
  EXPECT_TRUE(answers.empty());

  // Select: the highlighted entry goes to the pick command.
  EXPECT_TRUE(ChooseFromPopupMenu(view, "&Select"));
  Pump();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].response, kCompleted);
  EXPECT_EQ(Clip(answers[0].name), "ITEMS");  // the row after the deleted one
  EXPECT_TRUE(ui::FindProcedures("PckLst").empty());
}

TEST_F(PckLstTest, AFailedReadClosesTheListWithTheRetrievalError) {
  Files({"ORDERS", "CUSTOMER"});
  PckLst* w = Pick();
  ASSERT_NE(w, nullptr);
  dict->Qrxfil40.Close();  // the storage is gone from under the list
  Key(w, Qt::Key_End, Qt::ControlModifier);
  Pump();
  ASSERT_EQ(presenter->Numbers(), std::vector<int>{35});
  EXPECT_NE(presenter->shown[0].text.find("from the Qrxfil40 file."), std::string::npos);
  EXPECT_TRUE(ui::FindProcedures("PckLst").empty());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].response, kCancelled);
}

// The list, its definition form and the field and key forms carry the icons
// their windows name, as the program's other windows do.
TEST_F(PckLstTest, TheDictionaryWindowsAndTheirButtonsCarryIcons) {
  Files({"ORDERS"});
  PckLst* w = Pick();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->windowIcon().isNull());
  for (const char* b : {"?SELECT:2", "?INSERT:3", "?CHANGE:3", "?DELETE:3", "?CLOSE", "?HELP"})
    EXPECT_FALSE(Find<QPushButton>(w, b)->icon().isNull()) << b;
  // The definition form behind Change.
  bool formChecked = false;
  WhenModal([&](QWidget* form) {
    EXPECT_FALSE(form->windowIcon().isNull());
    for (const char* b : {"?OK", "?CANCEL", "?HELP", "?CHANGE:3"})
      EXPECT_FALSE(Find<QPushButton>(form, b)->icon().isNull()) << b;
    formChecked = true;
    presenter->Answer(Button::Yes);  // "Are you sure you want to cancel?", if asked
    Find<QPushButton>(form, "?CANCEL")->click();
  });
  Find<QPushButton>(w, "?CHANGE:3")->click();
  Pump();
  EXPECT_TRUE(formChecked);
  w->close();
  Pump();
}

}  // namespace
}  // namespace vsk
