// The data-file definition form on real widgets: titles, its two child lists,
// the duplicate name and prefix, Cancel with and without changes, the delete
// request, the saved list formats and the smallest size.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "dictionary/ui/pckedt.h"
#include "runtime/ui/dialogunits.h"
#include "uifixture.h"

namespace vsk {
namespace {

// Runs the real form over two registered files. ORDERS has three fields and two keys, CUSTOMER two
// fields and one key, so a list or a delete that strays into the other file shows up in the names
// and counts.
class PckEdtTest : public DictionaryUiTest {
 protected:
  void SetUp() override {
    DictionaryUiTest::SetUp();
    orders = Register("ORDERS.DAT", "ORD", {{"ORD:NUMBER", 1, 4}, {"ORD:CUSTOMER", 3, 20}, {"ORD:TOTAL", 8, 7}});
    customer = Register("CUSTOMER.DAT", "CUS", {{"CUS:NUMBER", 1, 4}, {"CUS:NAME", 3, 30}});
    AddKey(orders, "1", "BYNUMBER");
    AddKey(orders, "2", "BYCUSTOMER");
    AddKey(customer, "1", "BYNAME");
  }
  // Runs the form for a request over ORDERS (or a prepared buffer), with
  // answer given the form's window.
  std::int32_t Run(std::int32_t request, std::function<void(QWidget*)> answer, bool prepared = false) {
    if (!prepared) {
      // The form works on the entry in the table's buffer, so ORDERS is read first; a test passing
      // prepared has filled the buffer itself. EXPECT is used because the ASSERT macros need a
      // function returning void.
      EXPECT_EQ(dict->FindFile("ORDERS", "ORD"), kNoError);
    }
    // The answer is set up before run, which does not return until the form has closed. The answer
    // must therefore end by closing the form.
    if (answer) WhenModal(std::move(answer));
    PckEdt form;
    return form.run(request);
  }
  // Takes one column of the rows the list is showing at the moment, so the list's tab has to be
  // selected before the call.
  static std::vector<QString> Column(BrowseList* list, int c) {
    std::vector<QString> out;
    for (const auto& row : list->shownRows()) out.push_back(row[static_cast<std::size_t>(c)]);
    return out;
  }
  static BrowseList* List(QWidget* form, const char* name) { return Find<BrowseList>(form, name); }

  std::int32_t orders = 0, customer = 0;
};

TEST_F(PckEdtTest, TitlesAndTheEntrysOwnFieldsAndKeys) {
  std::string title;
  std::vector<QString> fields, keys;
  // Both flags start as the opposite of what is expected, so the checks fail if the answer never
  // runs.
  bool nameEnabled = true, descEnabled = false;
  EXPECT_EQ(Run(kChangeRequest,
                [&](QWidget* form) {
                  title = form->windowTitle().toStdString();
                  // The name cannot be edited in a change request, so the focus starts on the
                  // description.
                  EXPECT_EQ(form->focusWidget(), Find<QLineEdit>(form, "?DAT:DATDESC"));
                  // Each list shows its page on its own tab.
                  auto* tabs = Find<QTabWidget>(form, "?CURRENTTAB");
                  tabs->setCurrentIndex(1);
                  fields = Column(List(form, "?BROWSE:2"), 0);
                  tabs->setCurrentIndex(2);
                  keys = Column(List(form, "?BROWSE:4"), 0);
                  nameEnabled = Find<QLineEdit>(form, "?DAT:DATNAME")->isEnabled();
                  descEnabled = Find<QLineEdit>(form, "?DAT:DATDESC")->isEnabled();
                  EXPECT_EQ(Find<QLineEdit>(form, "?DAT:DATNAME")->text(), "ORDERS");
                  EXPECT_EQ(Find<QLineEdit>(form, "?DAT:DATPREF")->text(), "ORD");
                  EXPECT_FALSE(Find<QPushButton>(form, "?INSERT:3")->isVisibleTo(form));
                  EXPECT_FALSE(Find<QPushButton>(form, "?DELETE:5")->isEnabled());
                  Find<QPushButton>(form, "?CANCEL")->click();
                }),
            kCancelled);
  EXPECT_EQ(title, "Data File  (ORDERS)");
  // The exact lists also prove the range: no field or key of CUSTOMER appears among those of
  // ORDERS.
  EXPECT_EQ(fields, (std::vector<QString>{"ORD:NUMBER", "ORD:CUSTOMER", "ORD:TOTAL"}));
  EXPECT_EQ(keys, (std::vector<QString>{"BYNUMBER", "BYCUSTOMER"}));
  EXPECT_FALSE(nameEnabled);
  EXPECT_TRUE(descEnabled);
  EXPECT_TRUE(presenter->shown.empty());

  // An insert request works on the buffer as it stands, so it is cleared of the ORDERS entry left
  // by the first run.
  dict->Qrxfil40.rec = DAT{};
  Run(kInsertRequest,
      [&](QWidget* form) {
        title = form->windowTitle().toStdString();
        Find<QPushButton>(form, "?CANCEL")->click();
      },
      true);
  EXPECT_EQ(title, "Data File  (New)");
}

TEST_F(PckEdtTest, AnEntryRepeatingANameAndPrefixNamesByPrefixAndStaysOpen) {
  dict->Qrxfil40.rec = DAT{};
  // Number 9 is unused, which leaves the name and prefix of ORDERS as the cause of the duplicate.
  dict->Qrxfil40.rec.DATNUMB = 9;
  dict->Qrxfil40.rec.DATNAME = Pad("ORDERS", 8);
  dict->Qrxfil40.rec.DATPREF = Pad("ORD", 3);
  bool stayedOpen = false;
  const std::int32_t response = Run(
      kInsertRequest,
      [&](QWidget* form) {
        Find<QPushButton>(form, "?OK")->click();
        stayedOpen = form->isVisible();
        // The refused OK left the form open, so Cancel is needed to let run return.
        Find<QPushButton>(form, "?CANCEL")->click();
      },
      true);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(response, kCancelled);
  ASSERT_EQ(presenter->Numbers(), std::vector<int>{24});  // Cancel asked nothing: nothing was typed
  // The message names the key by its description, By Prefix, and not by the columns involved.
  EXPECT_EQ(presenter->shown[0].text, "Adding this record creates a duplicate entry for the key:By Prefix");
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfil40 WHERE DATNUMB = 9"), 0);
}

TEST_F(PckEdtTest, CancelAsksOnlyWhenTheEntryWasChanged) {
  // Unchanged: no question.
  EXPECT_EQ(Run(kChangeRequest, [](QWidget* form) { Find<QPushButton>(form, "?CANCEL")->click(); }), kCancelled);
  EXPECT_TRUE(presenter->shown.empty());

  // Changed: "Are you sure you want to cancel?"; No keeps the form and the change.
  presenter->Answer(Button::No);
  presenter->Answer(Button::Yes);
  bool stayedOpen = false;
  QString kept;
  EXPECT_EQ(Run(kChangeRequest,
                [&](QWidget* form) {
                  TypeInto(form, "?DAT:DATDESC", "Changed");
                  Find<QPushButton>(form, "?CANCEL")->click();
                  stayedOpen = form->isVisible();
                  // Read between the two clicks, while the form is still open, to show that
                  // answering No did not reset the field.
                  kept = Find<QLineEdit>(form, "?DAT:DATDESC")->text();
                  Find<QPushButton>(form, "?CANCEL")->click();
                }),
            kCancelled);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(kept, "Changed");
  // Two clicks on Cancel gave two questions, so the first No did not stop the form from asking
  // again.
  ASSERT_EQ(presenter->Numbers(), (std::vector<int>{23, 23}));
  EXPECT_EQ(presenter->shown[0].title, "Update Cancelled");
  EXPECT_EQ(presenter->shown[0].text, "Are you sure you want to cancel?");
  EXPECT_EQ(presenter->shown[0].defaultButton, Button::No);
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfil40 WHERE DATDESC LIKE 'Changed%'"), 0);

  // OK saves.
  presenter->Reset();
  // The cancelled run stored nothing, and Run reads the entry again, so this form starts from the
  // saved record and not from the dropped change.
  EXPECT_EQ(Run(kChangeRequest,
                [&](QWidget* form) {
                  TypeInto(form, "?DAT:DATDESC", "Saved");
                  Find<QPushButton>(form, "?OK")->click();
                }),
            kCompleted);
  EXPECT_TRUE(presenter->shown.empty());
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfil40 WHERE DATDESC LIKE 'Saved%'"), 1);
}

TEST_F(PckEdtTest, ADeleteRequestShowsNoWindowAndTakesTheDefinitionsWithIt) {
  auto rows = [&](const char* table, std::int32_t n) {
    return Count(std::string("SELECT count(*) FROM ") + table + " WHERE DATNUMB = " + std::to_string(n));
  };
  presenter->Answer(Button::Cancel);
  // No answer for a window is passed, because a delete request asks its question through the
  // presenter alone.
  EXPECT_EQ(Run(kDeleteRequest, nullptr), kCancelled);
  EXPECT_EQ(rows("Qrxfil40", orders), 1);
  EXPECT_EQ(rows("Qrxfld40", orders), 3);
  EXPECT_EQ(rows("Qrxkey40", orders), 2);

  presenter->Answer(Button::Ok);
  EXPECT_EQ(Run(kDeleteRequest, nullptr), kCompleted);
  // The presenter was not reset between the two runs, so the refused and the confirmed question
  // are both listed.
  ASSERT_EQ(presenter->Numbers(), (std::vector<int>{32, 32}));
  EXPECT_EQ(presenter->shown[0].title, "Confirm Delete");
  EXPECT_EQ(rows("Qrxfil40", orders), 0);
  EXPECT_EQ(rows("Qrxfld40", orders), 0);
  EXPECT_EQ(rows("Qrxkey40", orders), 0);
  // CUSTOMER keeps its entry, two fields and one key: the cascade is bound to the number of the
  // deleted file.
  EXPECT_EQ(rows("Qrxfil40", customer), 1);
  EXPECT_EQ(rows("Qrxfld40", customer), 2);
  EXPECT_EQ(rows("Qrxkey40", customer), 1);
  EXPECT_EQ(guard->closed, 0);
  EXPECT_TRUE(Ini().Get("PckEdt", "XPosit", "").empty());  // no window, no placement
  EXPECT_EQ(dict->Uses(dict->Qrxfld40), 1);                // the form gave its uses back
}

TEST_F(PckEdtTest, TheListsKeepTheirFormatsUnlessTheVersionMarkIsSet) {
  // A saved format with wider first columns is applied and written back.
  std::string fieldFormat = PckEdt::kFieldFormat;
  // The format starts with the width of the first column, so replacing two characters turns the
  // designed 53 into 90 and leaves the other columns as they were.
  fieldFormat.replace(0, 2, "90");
  Ini().Put("PckEdt", "Browse:2", fieldFormat);
  Ini().Put("PckEdt", "Browse:4", "garbage");  // not the list's columns: the designed format stays
  // Cancel is enough here: the list formats are written back when the form closes, whether or not
  // the entry is saved.
  Run(kChangeRequest, [](QWidget* form) { Find<QPushButton>(form, "?CANCEL")->click(); });
  auto firstWidth = [&](const char* key) { return ui::ParseListFormat(Ini().Get("PckEdt", key, ""))[0].width; };
  // The width may come back one unit off after its way through the list on screen, hence the
  // tolerance.
  EXPECT_NEAR(firstWidth("Browse:2"), 90, 1);
  // The unusable text has been replaced in the settings by the designed format, whose first column
  // is 48 wide.
  EXPECT_NEAR(firstWidth("Browse:4"), 48, 1);
  EXPECT_EQ(ui::ParseListFormat(Ini().Get("PckEdt", "Browse:2", "")).size(), 5u);

  // Version mark 1: the designed format, and the mark goes back to 0.
  Ini().Put("PckEdt", "Browse:2Ver", "1");
  Run(kChangeRequest, [](QWidget* form) { Find<QPushButton>(form, "?CANCEL")->click(); });
  EXPECT_EQ(Ini().Get("PckEdt", "Browse:2Ver", ""), "0");
  // The settings held 90 from the run above. With the mark set, that saved format is passed over
  // and the designed 53 is written in its place.
  EXPECT_NEAR(firstWidth("Browse:2"), 53, 1);
}

TEST_F(PckEdtTest, TheWindowIsNeverSmallerThanItsDesignedSize) {
  QSize after;
  Run(kChangeRequest, [&](QWidget* form) {
    form->resize(40, 30);
    // Lets pending events run, so that the size read next is the one the window settled on.
    Pump(5);
    after = form->size();
    Find<QPushButton>(form, "?CANCEL")->click();
  });
  // The designed size is in dialog units, which depend on the font, so it is converted to pixels
  // before the comparison.
  const QSize least = ui::DluToPixels(QSize(189, 138));
  EXPECT_GE(after.width(), least.width());
  EXPECT_GE(after.height(), least.height());
}

TEST_F(PckEdtTest, TheChildListsOpenTheirFormsAndStayInTheirRange) {
  std::string keyTitle, fieldTitle;
  std::vector<QString> fieldsAfter, keysAfter;
  Run(kChangeRequest, [&](QWidget* form) {
    auto* tabs = Find<QTabWidget>(form, "?CURRENTTAB");
    tabs->setCurrentIndex(2);
    BrowseList* keys = List(form, "?BROWSE:4");
    // Insert by key, although its button is hidden: a new key definition.
    WhenModal([&](QWidget* key) {
      keyTitle = key->windowTitle().toStdString();
      Find<QPushButton>(key, "?CANCEL")->click();
    });
    QTest::keyClick(keys->view(), Qt::Key_Insert);
    // Delete from the pop-up menu, although its button is hidden too.
    presenter->Answer(Button::Ok);
    EXPECT_TRUE(ChooseFromPopupMenu(keys->view(), "&Delete"));
    // The new key was cancelled and the delete took the first row, BYNUMBER, so BYCUSTOMER is
    // left.
    keysAfter = Column(keys, 0);

    tabs->setCurrentIndex(1);
    BrowseList* fields = List(form, "?BROWSE:2");
    // Moves from the first row to the second, ORD:CUSTOMER, which is the field with number 2
    // looked up at the end.
    QTest::keyClick(fields->view(), Qt::Key_Down);
    WhenModal([&](QWidget* field) {
      fieldTitle = field->windowTitle().toStdString();
      TypeInto(field, "?FIE:FLDDESC", "Customer number");
      Find<QPushButton>(field, "?OK")->click();
    });
    Find<QPushButton>(form, "?CHANGE:3")->click();
    // Column 1 holds the descriptions. The list is read while the form is still open, so it must
    // have refreshed itself after the field was saved.
    fieldsAfter = Column(fields, 1);
    Find<QPushButton>(form, "?CANCEL")->click();
  });
  EXPECT_EQ(keyTitle, "Key  (New)");
  EXPECT_EQ(keysAfter, std::vector<QString>{"BYCUSTOMER"});
  // The one message is the confirmation of the key's delete. Cancel asked nothing, so changes made
  // in the child lists do not count as changes to the entry.
  EXPECT_EQ(presenter->Numbers(), std::vector<int>{32});
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxkey40 WHERE DATNUMB = " + std::to_string(orders)), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxkey40 WHERE DATNUMB = " + std::to_string(customer)), 1);
  EXPECT_EQ(fieldTitle, "Structure ");  // FileName is blank while the pick list runs
  EXPECT_EQ(fieldsAfter, (std::vector<QString>{"", "Customer number", ""}));
  // The description is stored although the outer form was cancelled: a child form saves its own
  // record at once.
  EXPECT_EQ(Count("SELECT count(*) FROM Qrxfld40 WHERE FLDDESC LIKE 'Customer number%' AND DATNUMB = " +
                  std::to_string(orders) + " AND FLDNUMB = 2"),
            1);
}

}  // namespace
}  // namespace vsk
