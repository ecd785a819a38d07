/*
 * Lets a scanner's user change the field definitions of one data file, from a modal list or
 * straight from a line of a listing. OpenFieldList runs the window, whose setUp limits the list to
 * the given file number before starting it. ChangeFieldFromListing needs no window: it finds the
 * definition by name and opens the form on it. Both routes lead to UpdQrxfld40, which works on the
 * shared Qrxfld40 record buffer, and both first check that a dictionary exists.
 */
#include "dictionary/ui/structtbl.h"
#include "runtime/ui/icons.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "dictionary/dictionary.h"
#include "dictionary/ui/formwindow.h"
#include "dictionary/ui/updqrxfld40.h"
#include "runtime/errors.h"
#include "runtime/globals.h"

namespace vsk {

// Nine columns, in the same order as the names given to BrowseColumns in the constructor; change
// the two together.
const char* const structtbl::kListFormat =
    "24L(0)|M~Datnumb~@n6@20L(0)|M~Fldnumb~@n5@60L(0)|M~Fldname~@s16@60L(0)|M~Flddesc~@s30@"
    "4L(0)|M~Fldtype~@s1@80L(0)|M~Picture~@s12@4L(0)|M~Fldflg1~@s1@4L(0)|M~Fldflg2~@s1@4L(0)|M~Fldflg3~@s1@";

namespace {
Dictionary& Dict() { return *GetDictionary(); }
}  // namespace

std::int32_t OpenFieldList(std::int32_t datnumb, const std::string& shortName) {
  // Checked before the window is built, because its constructor dereferences the dictionary.
  if (!GetDictionary()) return kCancelled;
  structtbl window(datnumb, shortName);
  return window.runModal();
}

std::int32_t ChangeFieldFromListing(std::int32_t datnumb, std::string_view line, const std::string& shortName) {
  Dictionary* dict = GetDictionary();
  if (!dict) return kNoResponse;
  if (!dict->Use(dict->Qrxfld40)) return kNoResponse;
  // A line shorter than 16 characters is used whole: 40 characters give the first 16, while 9 give
  // all 9.
  const int found = dict->FindField(datnumb, line.substr(0, std::min<std::size_t>(line.size(), 16)));
  std::int32_t response = kNoResponse;
  if (found == kNoError) {
    // The form works on the definition left in the record buffer by the search, and is destroyed
    // at the end of this block, before the table is released.
    UpdQrxfld40 form(shortName);
    response = form.run(kChangeRequest);
  }
  // Pairs with the successful Use above and runs whether or not the name was found; a return added
  // in between would leave the table in use.
  dict->Release(dict->Qrxfld40);
  return response;
}

structtbl::structtbl(std::int32_t datnumb, std::string shortName)
    : WindowProcedure("structtbl", "~Changing_the_Display_Format"),
      datnumb_(datnumb),
      shortName_(std::move(shortName)) {
  useTable(DictionaryTableUse(Dict().Qrxfld40, "Qrxfld40"));
  setWindowTitle(QStringLiteral("Fields"));
  setDefinitionSize(300, 160);

  auto* outer = new QVBoxLayout(this);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("?CURRENTTAB"));
  // Tab positions stand for FIE_KEY1 to FIE_KEY4 in the browse below, because the index goes
  // straight to selectOrder.
  for (const char* t : {"Number", "Name", "Description", "By Sequence"}) tabs_->addTab(QString::fromLatin1(t));
  outer->addWidget(tabs_);

  auto browse = std::make_unique<Browse>(Dict().Qrxfld40, "Qrxfld40",
                                         BrowseColumns(kListFormat, {"DATNUMB", "FLDNUMB", "FLDNAME", "FLDDESC",
                                                                     "FLDTYPE", "PICTURE", "FLDFLG1", "FLDFLG2",
                                                                     "FLDFLG3"}),
                                         std::vector<int>{FIE_KEY1, FIE_KEY2, FIE_KEY3, FIE_KEY4});
  list_ = new BrowseList(std::move(browse), "?BROWSE:1", kListFormat, this);
  list_->setStatusTip(QStringLiteral("Browsing Records"));
  // The form is built anew for each request and gets the window's own copy of the short name, so
  // the caller's string need not stay alive.
  list_->setForm([this](std::int32_t request) {
    UpdQrxfld40 form(shortName_);
    return form.run(request);
  });
  outer->addWidget(list_, 1);

  auto* row = new QHBoxLayout;
  auto* insert = list_->actionButton(BrowseList::Action::Insert, "?INSERT:2", this);
  auto* change = list_->actionButton(BrowseList::Action::Change, "?CHANGE:2", this);
  auto* del = list_->actionButton(BrowseList::Action::Delete, "?DELETE:2", this);
  auto* close = ListButton(this, "?CLOSE", "Close", "Close this Window", ui::IconName::Close);
  auto* help = ListButton(this, "?HELP", "Help", "Display Help Contents", ui::IconName::Help);
  // Insert and Delete are hidden and disabled; their keys and menu items act.
  for (QPushButton* b : {insert, del}) {
    b->setVisible(false);
    b->setEnabled(false);
  }
  for (QPushButton* b : {insert, change, del}) row->addWidget(b);
  row->addStretch();
  row->addWidget(close);
  row->addWidget(help);
  outer->addLayout(row);
  setHelpButton(help);
  // Enter changes the highlighted field, Esc closes, as in the pick list.
  setOkCancel(change, close);

  connect(close, &QPushButton::clicked, this, [this] { closeWindow(); });
  connect(list_, &BrowseList::readFailed, this, [this] { closeWindow(); });
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0) list_->selectOrder(index);
  });
}

void structtbl::setUp() {
  // Every order is kept to the scanned file's number.
  list_->browse().setRange({Value{datnumb_, {}}});
  list_->setSelect(false, false);
  // Keeps the tab reset from reaching selectOrder; start already opens the list in order 0, within
  // the range set above.
  const QSignalBlocker block(tabs_);
  tabs_->setCurrentIndex(0);
  list_->start(0, false);
}

void structtbl::opened() { list_->setFocus(Qt::OtherFocusReason); }

}  // namespace vsk
