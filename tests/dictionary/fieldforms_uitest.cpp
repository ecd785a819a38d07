// The field and key definition forms and the field list window on real
// widgets, with the two calls the scanner makes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <QHeaderView>
#include <QFontMetrics>
#include "dictionary/ui/structtbl.h"
#include "dictionary/ui/updqrxfld40.h"
#include "dictionary/ui/updqrxkey40.h"
#include "runtime/ui/dialogunits.h"
#include "uifixture.h"

namespace vsk {
namespace {

// The file under test is orders; before and after are registered around it, so that a list or a
// lookup that leaves its file meets definitions it must not show. The forms work on the shared
// buffers of dict, so a record is read or prepared there before a form runs.
class FieldFormsTest : public DictionaryUiTest {
 protected:
  void SetUp() override {
    // The base class has to be set up first, because Register works on the dictionary.
    DictionaryUiTest::SetUp();
    before = Register("ALPHA.DAT", "ALP", {{"ALP:ONE", 1, 4}, {"ALP:TWO", 3, 8}});
    // Each definition gives a name, a type number and a length, and its place in the list becomes
    // the field number: ORD:TOTAL is field 2 and ORD:CUSTOMER field 4.
    orders = Register("ORDERS.DAT", "ORD",
                      {{"ORD:NUMBER", 1, 4}, {"ORD:TOTAL", 8, 7}, {"ORD:NOTES", 13, 10}, {"ORD:CUSTOMER", 3, 20},
                       {"ORD:COUNT", 10, 6}});
    after = Register("ZULU.DAT", "ZUL", {{"ZUL:ONE", 1, 4}, {"ZUL:TWO", 3, 8}, {"ZUL:THREE", 5, 1}});
  }
  // Reads the field into the shared buffer and then runs the form on it. The answer is handed over
  // before run, because run does not return until the form closes; the answer therefore has to
  // close the form.
  std::int32_t ChangeField(std::int32_t fldnumb, const std::string& fileName, std::function<void(QWidget*)> answer) {
    // EXPECT and not ASSERT, since ASSERT needs a function that returns void and this one returns
    // the form's response.
    EXPECT_EQ(dict->GetField(orders, fldnumb), kNoError);
    WhenModal(std::move(answer));
    UpdQrxfld40 form(fileName);
    return form.run(kChangeRequest);
  }
  // Reads through a second Dictionary on the same directory, so the result is what the table holds
  // and not what a form left in the buffer of dict. The text is copied before the release, and
  // Clip takes off the padding.
  std::string StoredPicture(std::int32_t fldnumb) {
    Dictionary other(dir);
    EXPECT_TRUE(other.Use(other.Qrxfld40));
    EXPECT_EQ(other.GetField(orders, fldnumb), kNoError);
    std::string p = Clip(other.Qrxfld40.rec.PICTURE);
    other.Release(other.Qrxfld40);
    return p;
  }
  // Presses the real button, so a changed form asks its question here just as it does for a user.
  static void Cancel(QWidget* form) { Find<QPushButton>(form, "?CANCEL")->click(); }

  std::int32_t before = 0, orders = 0, after = 0;
};

TEST_F(FieldFormsTest, TheFieldFormShowsItsTypeTextAndOnlyDescriptionAndPictureCanBeTyped) {
  struct Case {
    std::int32_t fldnumb;
    const char* type;
  } cases[] = {{1, "Long"}, {2, "Decimal"}, {3, ""}, {4, "String"}, {5, ""}};  // a memo and a dBase number: blank
  for (const Case& c : cases) {
    // The form is gone when ChangeField returns, so its texts are copied out inside the callback
    // and compared afterwards.
    QString type, name, title;
    ChangeField(c.fldnumb, "ORDERS.DAT", [&](QWidget* form) {
      title = form->windowTitle();
      type = Find<QLineEdit>(form, "?RECORDTYPE")->text();
      name = Find<QLineEdit>(form, "?FIE:FLDNAME")->text();
      for (const char* shown : {"?FIE:FLDNUMB", "?FIE:FLDNAME", "?FIE:FLDLENG", "?RECORDTYPE"})
        EXPECT_FALSE(Find<QLineEdit>(form, shown)->isEnabled()) << shown;
      for (const char* typed : {"?FIE:FLDDESC", "?FIE:PICTURE"})
        EXPECT_TRUE(Find<QLineEdit>(form, typed)->isEnabled()) << typed;
      // Number and name are disabled, so typing has to start in the description.
      EXPECT_EQ(form->focusWidget(), Find<QLineEdit>(form, "?FIE:FLDDESC"));
      Cancel(form);
    });
    EXPECT_EQ(type, c.type) << c.fldnumb;
    EXPECT_EQ(title, "Structure ORDERS.DAT");
  }
  // None of the five forms was changed, so Cancel closed them without a question.
  EXPECT_TRUE(presenter->shown.empty());
}

// A picture the grid cannot show is refused at OK with a message, and the form
// stays open on the picture; a good one is then taken.
TEST_F(FieldFormsTest, APictureTheGridCannotShowIsRefused) {
  for (const char* bad : {"zzz", "@D9", "@Q"}) {
    // Adds the picture being tried to each failure reported in this round, also to those from
    // inside the callback.
    SCOPED_TRACE(bad);
    presenter->Reset();
    bool stayed = false;
    const std::int32_t response = ChangeField(1, "ORDERS.DAT", [&](QWidget* form) {
      TypeInto(form, "?FIE:PICTURE", bad);
      Find<QPushButton>(form, "?OK")->click();
      // Lets pending events run, so that a form about to close would be gone before its visibility
      // is read.
      Pump(5);
      stayed = form->isVisible();
      EXPECT_EQ(form->focusWidget(), Find<QLineEdit>(form, "?FIE:PICTURE"));
      // The good picture is also what ends the form: the second OK closes it and lets run return.
      // From the second round on @D1 is already stored, so the record ends up unchanged, and OK
      // still answers kCompleted.
      TypeInto(form, "?FIE:PICTURE", "@D1");
      Find<QPushButton>(form, "?OK")->click();
    });
    EXPECT_TRUE(stayed) << "the form stays open";
    ASSERT_FALSE(presenter->shown.empty());
    EXPECT_EQ(presenter->shown[0].title, "Invalid Picture");
    EXPECT_NE(presenter->shown[0].text.find(std::string("\"") + bad + "\" cannot be shown"), std::string::npos)
        << presenter->shown[0].text;
    EXPECT_EQ(response, kCompleted);
    EXPECT_EQ(StoredPicture(1), "@D1");
  }
}

TEST_F(FieldFormsTest, TheCloseBoxOffersToSaveAChangedPicture) {
  struct Case {
    Button answer;
    bool staysOpen;
    std::int32_t response;
    const char* stored;
  } cases[] = {
      {Button::Cancel, true, kCancelled, "@N9"},
      {Button::No, false, kCancelled, "@N9"},
      {Button::Yes, false, kCompleted, "@N11.2"},
  };
  // The case that saves has to stay last. Each round expects to open with @N9, and after Yes the
  // table holds @N11.2.
  for (const Case& c : cases) {
    presenter->Reset();
    presenter->Answer(c.answer);
    // Cancel in the first question keeps the form open with its change. The callback then presses
    // the Cancel button, which asks again, and this second answer leaves the form without saving.
    if (c.staysOpen) presenter->Answer(Button::No);  // for the Cancel that follows
    bool open = false;
    const std::int32_t response = ChangeField(1, "ORDERS.DAT", [&](QWidget* form) {
      EXPECT_EQ(Find<QLineEdit>(form, "?FIE:PICTURE")->text(), "@N9");
      TypeInto(form, "?FIE:PICTURE", "@N11.2");
      form->close();  // the close box
      Pump(5);
      // Read before the form is closed by other means, so it tells what the close box alone did.
      open = form->isVisible();
      if (open) Cancel(form);  // and then the question's No
    });
    EXPECT_EQ(open, c.staysOpen);
    EXPECT_EQ(response, c.response);
    ASSERT_FALSE(presenter->shown.empty());
    EXPECT_EQ(presenter->shown[0].title, "Update Cancelled");
    EXPECT_EQ(presenter->shown[0].text, "Do you want to save the changes to this record?");
    EXPECT_EQ(presenter->shown[0].buttons, Buttons::YesNoCancel);
    EXPECT_EQ(presenter->shown[0].defaultButton, Button::No);
    EXPECT_EQ(StoredPicture(1), c.stored);
  }
  // What the scanner reads back for its columns.
  std::vector<FIE> fields;
  // Field 1 comes first in this order too, so fields[0] is the picture that the Yes case saved.
  ASSERT_EQ(dict->ReadFields(orders, FIE_KEY4, fields), kNoError);
  EXPECT_EQ(Clip(fields[0].PICTURE), "@N11.2");

  // Unchanged, the close box asks nothing.
  presenter->Reset();
  ChangeField(1, "ORDERS.DAT", [](QWidget* form) { form->close(); });
  EXPECT_TRUE(presenter->shown.empty());
}

TEST_F(FieldFormsTest, TheKeyFormsTitlesDuplicateAndSize) {
  AddKey(orders, " ", " ");  // a key whose number was never typed
  AddKey(orders, "1", "BYNAME");
  // AddKey leaves the key it added in the buffer, so this changes BYNAME and not the blank key
  // before it.
  dict->Qrxkey40.rec.KEYUNIQ = "Y";
  ASSERT_EQ(dict->Qrxkey40.Put(), kNoError);

  std::string title;
  bool uniqueYes = false, boxEnabled = true;
  QSize size;
  // Get finds the row by the key values in the buffer, so the file number and the key number are
  // both set before the call.
  dict->Qrxkey40.rec.DATNUMB = orders;
  dict->Qrxkey40.rec.KEYNUMB = "1";
  ASSERT_EQ(dict->Qrxkey40.Get(KEY_KEY1), kNoError);
  WhenModal([&](QWidget* form) {
    title = form->windowTitle().toStdString();
    uniqueYes = Find<QRadioButton>(form, "?KEY:KEYUNIQ:RADIO1")->isChecked();
    boxEnabled = Find<QGroupBox>(form, "?KEY:KEYUNIQ")->isEnabled();
    EXPECT_FALSE(Find<QLineEdit>(form, "?KEY:KEYNAME")->isEnabled());
    // Asks for a window far below the least size. The size read back must not follow the request,
    // and this is compared after the form has closed.
    form->resize(20, 20);
    Pump(5);
    size = form->size();
    Cancel(form);
  });
  {
    // The inner block destroys this form before the next one is made on the same buffer.
    UpdQrxkey40 form;
    EXPECT_EQ(form.run(kChangeRequest), kCancelled);
  }
  EXPECT_EQ(title, "Key  (BYNAME)");
  EXPECT_TRUE(uniqueYes);
  EXPECT_FALSE(boxEnabled);
  // Dialog units become pixels by way of a conversion, so the expected size is worked out here and
  // not written as a fixed number of pixels.
  const QSize least = ui::DluToPixels(QSize(190, 190));
  EXPECT_GE(size.width(), least.width());
  EXPECT_GE(size.height(), least.height());

  // A second key with a blank number repeats the only key of the table.
  dict->Qrxkey40.rec = KEY{};
  // Just the file number is set, so the key number stays blank and collides with the blank key
  // added at the start.
  dict->Qrxkey40.rec.DATNUMB = orders;
  bool stayedOpen = false;
  WhenModal([&](QWidget* form) {
    title = form->windowTitle().toStdString();
    TypeInto(form, "?KEY:KEYDESC", "Another");
    Find<QPushButton>(form, "?OK")->click();
    stayedOpen = form->isVisible();
    // Queued after OK has shown the duplicate message, so that this Yes goes to the question that
    // Cancel asks.
    presenter->Answer(Button::Yes);  // "Are you sure you want to cancel?"
    Cancel(form);
  });
  {
    UpdQrxkey40 form;
    EXPECT_EQ(form.run(kInsertRequest), kCancelled);
  }
  EXPECT_EQ(title, "Key  (New)");
  EXPECT_TRUE(stayedOpen);
  // There was no Reset in this test, so the list covers all its forms: the unchanged first one
  // asked nothing, OK on the second gave 24 and Cancel gave 23.
  ASSERT_EQ(presenter->Numbers(), (std::vector<int>{24, 23}));
  EXPECT_EQ(presenter->shown[0].text, "Adding this record creates a duplicate entry for the key:By Number");
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxkey40"), 2);
}

TEST_F(FieldFormsTest, ANewKeyTakesItsNameAndEnterAndEscActInBothForms) {
  const int keysBefore = Count("SELECT count(*) FROM Qrxkey40");
  // Prepares an insert as a caller would: a cleared buffer with the file number and the key number
  // filled in. The name stays blank, which leaves it to be typed in the form.
  auto insertKey = [&](const char* keynumb, std::function<void(QWidget*)> answer) {
    dict->Qrxkey40.rec = KEY{};
    dict->Qrxkey40.rec.DATNUMB = orders;
    dict->Qrxkey40.rec.KEYNUMB = keynumb;
    WhenModal(std::move(answer));
    UpdQrxkey40 form;
    return form.run(kInsertRequest);
  };
  // The name can be typed, and has the focus; Enter presses OK.
  bool nameEnabled = false, nameFocused = false;
  EXPECT_EQ(insertKey("7", [&](QWidget* form) {
              auto* name = Find<QLineEdit>(form, "?KEY:KEYNAME");
              nameEnabled = name->isEnabled() && !name->isReadOnly();
              nameFocused = form->focusWidget() == name;
              QTest::keyClicks(name, "BYDATE");
              TypeInto(form, "?KEY:KEYDESC", "Orders by date");
              QTest::keyClick(Find<QLineEdit>(form, "?KEY:KEYDESC"), Qt::Key_Return);
            }),
            kCompleted);
  EXPECT_TRUE(nameEnabled);
  EXPECT_TRUE(nameFocused);
  // Key names are stored filled with blanks to twelve characters, so the name in the query has six
  // blanks after BYDATE.
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxkey40 WHERE KEYNAME = 'BYDATE      ' AND KEYNUMB = '7'"), 1);

  // Cancel (here Esc) of a new key leaves nothing behind, after asking.
  presenter->Reset();
  EXPECT_EQ(insertKey("8", [&](QWidget* form) {
              QTest::keyClicks(Find<QLineEdit>(form, "?KEY:KEYNAME"), "BYCITY");
              // The question comes up while the Esc key is being handled, so its answer has to be
              // queued before the key is sent.
              presenter->Answer(Button::Yes);  // "Are you sure you want to cancel?"
              QTest::keyClick(Find<QLineEdit>(form, "?KEY:KEYNAME"), Qt::Key_Escape);
            }),
            kCancelled);
  EXPECT_EQ(presenter->Numbers(), std::vector<int>{23});
  // The one key more is number 7 from the first insert; number 8 was never written.
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxkey40"), keysBefore + 1);

  // A key being changed keeps its name.
  dict->Qrxkey40.rec.DATNUMB = orders;
  dict->Qrxkey40.rec.KEYNUMB = "7";
  ASSERT_EQ(dict->Qrxkey40.Get(KEY_KEY1), kNoError);
  bool nameLocked = false;
  WhenModal([&](QWidget* form) {
    nameLocked = !Find<QLineEdit>(form, "?KEY:KEYNAME")->isEnabled();
    // The key goes to the description because the name is disabled in a change. Nothing was typed,
    // so Esc closes the form without a question.
    QTest::keyClick(Find<QLineEdit>(form, "?KEY:KEYDESC"), Qt::Key_Escape);
  });
  {
    UpdQrxkey40 form;
    EXPECT_EQ(form.run(kChangeRequest), kCancelled);
  }
  EXPECT_TRUE(nameLocked);

  // The field form: Enter saves a changed description, Esc leaves unchanged.
  EXPECT_EQ(ChangeField(2, "ORDERS.DAT", [](QWidget* form) {
              TypeInto(form, "?FIE:FLDDESC", "Total due");
              QTest::keyClick(Find<QLineEdit>(form, "?FIE:FLDDESC"), Qt::Key_Return);
            }),
            kCompleted);
  EXPECT_EQ(ChangeField(2, "ORDERS.DAT", [](QWidget* form) {
              QTest::keyClick(Find<QLineEdit>(form, "?FIE:FLDDESC"), Qt::Key_Escape);
            }),
            kCancelled);
  // Read again from the table, so the check sees the description that Enter saved and not a text
  // left in the buffer by the form closed with Esc.
  ASSERT_EQ(dict->GetField(orders, 2), kNoError);
  EXPECT_EQ(Clip(dict->Qrxfld40.rec.FLDDESC), "Total due");
}

TEST_F(FieldFormsTest, TheFieldListShowsFourOrdersWithinTheScannedFile) {
  // Descriptions and column order of the file's fields, as a user left them.
  const char* descs[] = {"Number", "Amount", "Remarks", "Buyer", "Count"};
  // Listed by field number: field 2 gets 1, field 4 gets 2, field 5 gets 3, field 3 gets 4 and
  // field 1 gets 5. This order and the one by description part at the end, where the description
  // puts Number before Remarks.
  const std::int32_t seqs[] = {5, 1, 4, 2, 3};
  for (std::int32_t n = 1; n <= 5; ++n) {
    // Put writes back the row that was read, so each definition is fetched before its two values
    // are changed.
    ASSERT_EQ(dict->GetField(orders, n), kNoError);
    dict->Qrxfld40.rec.FLDDESC = Pad(descs[n - 1], 30);
    dict->Qrxfld40.rec.SEQNUMB = seqs[n - 1];
    ASSERT_EQ(dict->Qrxfld40.Put(), kNoError);
  }
  struct Order {
    const char* tab;
    std::vector<QString> names;
  } expected[] = {
      {"Number", {"ORD:NUMBER", "ORD:TOTAL", "ORD:NOTES", "ORD:CUSTOMER", "ORD:COUNT"}},
      {"Name", {"ORD:COUNT", "ORD:CUSTOMER", "ORD:NOTES", "ORD:NUMBER", "ORD:TOTAL"}},
      {"Description", {"ORD:TOTAL", "ORD:CUSTOMER", "ORD:COUNT", "ORD:NUMBER", "ORD:NOTES"}},
      {"By Sequence", {"ORD:TOTAL", "ORD:CUSTOMER", "ORD:COUNT", "ORD:NOTES", "ORD:NUMBER"}},
  };
  std::vector<std::vector<QString>> seen;
  std::vector<QString> tabs;
  bool allInRange = true;
  WhenModal([&](QWidget* window) {
    auto* list = Find<BrowseList>(window, "?BROWSE:1");
    auto* bar = Find<QTabBar>(window, "?CURRENTTAB");
    EXPECT_EQ(window->windowTitle(), "Fields");
    // isVisibleTo asks whether the button itself is hidden inside the window, apart from whether
    // the window is on the screen at that moment.
    EXPECT_FALSE(Find<QPushButton>(window, "?INSERT:2")->isVisibleTo(window));
    EXPECT_FALSE(Find<QPushButton>(window, "?DELETE:2")->isEnabled());
    for (int t = 0; t < bar->count(); ++t) {
      // The list has to be in the new order when this call returns, since its rows are read below
      // without running any events in between.
      bar->setCurrentIndex(t);
      tabs.push_back(bar->tabText(t));
      std::vector<QString> names;
      // row[0] is the number of the file and row[2] the name of the field.
      for (const auto& row : list->shownRows()) {
        names.push_back(row[2]);
        if (row[0] != QString::number(orders)) allInRange = false;
      }
      // The end of each order is still the file's own.
      QTest::keyClick(list->view(), Qt::Key_End, Qt::ControlModifier);
      for (const auto& row : list->shownRows())
        if (row[0] != QString::number(orders)) allInRange = false;
      // A change of order keeps the highlighted entry, so the highlight goes back to the start
      // before the next tab is chosen. The names were collected before the jump to the end.
      QTest::keyClick(list->view(), Qt::Key_Home, Qt::ControlModifier);
      seen.push_back(names);
    }
    Find<QPushButton>(window, "?CLOSE")->click();
  });
  EXPECT_EQ(OpenFieldList(orders, "ORDERS.DAT"), kCancelled);
  // Stops the test if a tab is missing or extra, because the loop below indexes four entries.
  ASSERT_EQ(seen.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(tabs[i], expected[i].tab);
    EXPECT_EQ(seen[i], expected[i].names) << expected[i].tab;
  }
  EXPECT_TRUE(allInRange);
}

TEST_F(FieldFormsTest, TheFieldListChangesAndDeletesDefinitionsThroughItsForm) {
  WhenModal([&](QWidget* window) {
    auto* list = Find<BrowseList>(window, "?BROWSE:1");
    QTest::keyClick(list->view(), Qt::Key_Down);  // ORD:TOTAL
    // Change: the form names the scanner's file; the description is saved.
    WhenModal([](QWidget* form) {
      EXPECT_EQ(form->windowTitle(), "Structure ORDERS.DAT");
      TypeInto(form, "?FIE:FLDDESC", "Order total");
      Find<QPushButton>(form, "?OK")->click();
    });
    // The click returns after the form has closed, so the next line already sees the list filled
    // again with the new description.
    Find<QPushButton>(window, "?CHANGE:2")->click();
    EXPECT_EQ(list->shownRows()[1][3], "Order total");

    // Delete by key, although its button is hidden: every definition goes.
    for (int i = 0; i < 5; ++i) {
      // One answer for each confirmation. The highlight starts on the second row: after TOTAL the
      // rows below it move up and go one by one, and the last press deletes NUMBER, the row above.
      presenter->Answer(Button::Ok);
      QTest::keyClick(list->view(), Qt::Key_Delete);
    }
    EXPECT_TRUE(list->shownRows().empty());
    // The menu belongs to the caller, so the pointer deletes it at the end of the callback.
    std::unique_ptr<QMenu> menu(list->makePopupMenu());
    std::vector<std::pair<QString, bool>> items;
    for (QAction* a : menu->actions()) items.push_back({a->text(), a->isEnabled()});
    EXPECT_EQ(items, (std::vector<std::pair<QString, bool>>{{"&Insert", true}, {"&Change", false}, {"&Delete", false}}));
    Find<QPushButton>(window, "?CLOSE")->click();
  });
  OpenFieldList(orders, "ORDERS.DAT");
  // Parentheses make five elements of value 32, one confirmation for each delete. The change
  // before them asked nothing.
  EXPECT_EQ(presenter->Numbers(), std::vector<int>(5, 32));
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfld40 WHERE DATNUMB = " + std::to_string(orders)), 0);
  // Two definitions of ALPHA.DAT and three of ZULU.DAT.
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfld40"), 5);  // the other files keep theirs
}

// Enter changes the highlighted field and Esc closes, as in the other lists;
// the Picture column shows a picture of twelve characters whole.
TEST_F(FieldFormsTest, TheFieldListTakesEnterAndEscAndShowsWholePictures) {
  bool formOpened = false;
  int pictureWidth = 0, widestPicture = 0;
  WhenModal([&](QWidget* window) {
    auto* list = Find<BrowseList>(window, "?BROWSE:1");
    QTest::keyClick(list->view(), Qt::Key_Down);  // ORD:TOTAL
    WhenModal([&](QWidget* form) {
      formOpened = form->windowTitle() == "Structure ORDERS.DAT";
      // To the form's own focus widget: under load the application's focus
      // may still be on the list when the form is first shown.
      QTest::keyClick(form->focusWidget() ? form->focusWidget() : form, Qt::Key_Escape);
    });
    // Return opens the form and comes back when the form has closed, so the next line can tell
    // whether its Esc also closed the list.
    QTest::keyClick(list->view(), Qt::Key_Return);
    EXPECT_TRUE(window->isVisible()) << "Esc in the form closes the form only";
    // Section 5 is the Picture column. The widths are taken here because the window is gone when
    // OpenFieldList returns.
    pictureWidth = list->view()->horizontalHeader()->sectionSize(5);
    const QFontMetrics metrics(list->view()->font());
    // Samples longer than twelve characters are cut to twelve, so the last one is measured as
    // @P(###)###-#. The widest of the four sets the width that the column must have.
    for (const char* picture : {"@N-14.2", "@N$-12.2~", "@D10", "@P(###)###-####P"})
      widestPicture = std::max(widestPicture, metrics.horizontalAdvance(QString::fromLatin1(picture).left(12)));
    QTest::keyClick(list->view(), Qt::Key_Escape);
  });
  EXPECT_EQ(OpenFieldList(orders, "ORDERS.DAT"), kCancelled);
  EXPECT_TRUE(formOpened);
  EXPECT_GT(pictureWidth, 0);
  EXPECT_GE(pictureWidth, widestPicture + 6);  // the cell's margins too
}

TEST_F(FieldFormsTest, TheListingLineOpensItsFieldsDefinition) {
  std::string title, name;
  WhenModal([&](QWidget* form) {
    title = form->windowTitle().toStdString();
    name = Find<QLineEdit>(form, "?FIE:FLDNAME")->text().toStdString();
    TypeInto(form, "?FIE:FLDDESC", "Buyer");
    Find<QPushButton>(form, "?OK")->click();
  });
  // The name fills the first sixteen characters of the line and the type follows: ORD:CUSTOMER has
  // twelve characters and four blanks. The lookup has to take off those blanks to find field 4.
  EXPECT_EQ(ChangeFieldFromListing(orders, "ORD:CUSTOMER    STRING(20)", "ORDERS.DAT"), kCompleted);
  EXPECT_EQ(title, "Structure ORDERS.DAT");
  EXPECT_EQ(name, "ORD:CUSTOMER");
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfld40 WHERE FLDDESC LIKE 'Buyer%' AND FLDNUMB = 4"), 1);
  // A line that names no definition opens nothing; a short line is no fault.
  EXPECT_EQ(ChangeFieldFromListing(orders, "ORD:MISSING     LONG", "ORDERS.DAT"), kNoResponse);
  EXPECT_EQ(ChangeFieldFromListing(orders, "", "ORDERS.DAT"), kNoResponse);
  // The same line finds nothing under another file's number, so a name counts within its own file
  // and not across the dictionary.
  EXPECT_EQ(ChangeFieldFromListing(before, "ORD:CUSTOMER    STRING(20)", "ALPHA.DAT"), kNoResponse);
  // A call that opens nothing must give back its use of the table just like one that runs the
  // form. If one call kept it, the count would be above 1.
  EXPECT_EQ(dict->Uses(dict->Qrxfld40), 1);
}

TEST_F(FieldFormsTest, TheFieldAndKeyFormsCarryTheirIcons) {
  auto check = [](QWidget* form) {
    EXPECT_FALSE(form->windowIcon().isNull());
    for (const char* b : {"?OK", "?CANCEL", "?HELP"}) EXPECT_FALSE(Find<QPushButton>(form, b)->icon().isNull()) << b;
  };
  // Checks inside a callback that never runs cannot fail, so the count shows that both forms were
  // really looked at.
  int checked = 0;
  EXPECT_EQ(ChangeField(1, "ORDERS", [&](QWidget* form) {
              check(form);
              ++checked;
              Cancel(form);
            }),
            kCancelled);
  // The key form needs a stored key to change, so one is added and then read back by its number
  // before the form runs.
  AddKey(orders, "1", "BYNUMBER");
  dict->Qrxkey40.rec.DATNUMB = orders;
  dict->Qrxkey40.rec.KEYNUMB = "1";
  ASSERT_EQ(dict->Qrxkey40.Get(KEY_KEY1), kNoError);
  WhenModal([&](QWidget* form) {
    check(form);
    ++checked;
    Cancel(form);
  });
  {
    UpdQrxkey40 form;
    form.run(kChangeRequest);
  }
  EXPECT_EQ(checked, 2);
}

}  // namespace
}  // namespace vsk
