/*
 * Lists the dictionary's data files and reports which one the user picks. The constructor builds
 * and connects the order tabs, list and buttons; setUp then adapts them to the request, enabling
 * Select only for kSelectRequest, and starts the list in its first order. A selection ends in
 * selectEntry, which reads the highlighted entry again, keeps its full name and closes with
 * kCompleted, so that the opener can fetch the name through chosenName. The maintenance actions
 * run PckEdt, which works on the same Qrxfil40 record buffer.
 */
#include "dictionary/ui/pcklst.h"
#include "runtime/ui/icons.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "dictionary/dictionary.h"
#include "dictionary/ui/formwindow.h"
#include "dictionary/ui/pckedt.h"
#include "runtime/fixedtext.h"
#include "runtime/globals.h"
#include "runtime/ui/help.h"

namespace vsk {

// Seven columns, paired by position with the names given to BrowseColumns; the third is headed
// Datname but is filled from DATFULL.
const char* const PckLst::kListFormat =
    "24L(0)|M~Datnumb~@n6@60L(0)|M~Datdesc~@s30@32L(0)|M~Datname~@s255@12L(0)|M~Datpref~@s3@4L(0)|M~Creflag~@s1@"
    "4L(0)|M~Rclflag~@s1@24L(0)|M~Recleng~@n6@";

namespace {
Dictionary& Dict() { return *GetDictionary(); }
}  // namespace

PckLst::PckLst() : WindowProcedure("PckLst", "~Picking_a_File") {
  useTable(DictionaryTableUse(Dict().Qrxfil40, "Qrxfil40"));
  setWindowTitle(QStringLiteral("Pick a File"));
  setWindowIcon(ui::NamedIcon(ui::IconName::Opts));
  setDefinitionSize(280, 150);

  auto* outer = new QVBoxLayout(this);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("?CURRENTTAB"));
  // The tab index is passed on as the list's order, so these four must stay in step with DAT_KEY1
  // to DAT_KEY4 below.
  for (const char* t : {"Number", "Prefix", "Name", "Description"}) tabs_->addTab(QString::fromLatin1(t));
  outer->addWidget(tabs_);

  auto browse = std::make_unique<Browse>(
      Dict().Qrxfil40, "Qrxfil40",
      // The name column shows the file's whole name, however long.
      BrowseColumns(kListFormat, {"DATNUMB", "DATDESC", "DATFULL", "DATPREF", "CREFLAG", "RCLFLAG", "RECLENG"}),
      std::vector<int>{DAT_KEY1, DAT_KEY2, DAT_KEY3, DAT_KEY4});
  list_ = new BrowseList(std::move(browse), "?BROWSE:1", kListFormat, this);
  list_->setStatusTip(QStringLiteral("Browsing Records"));
  list_->setForm([](std::int32_t request) {
    PckEdt form;
    return form.run(request);
  });
  outer->addWidget(list_, 1);

  auto* row = new QHBoxLayout;
  select_ = list_->actionButton(BrowseList::Action::Select, "?SELECT:2", this);
  auto* insert = list_->actionButton(BrowseList::Action::Insert, "?INSERT:3", this);
  auto* change = list_->actionButton(BrowseList::Action::Change, "?CHANGE:3", this);
  auto* del = list_->actionButton(BrowseList::Action::Delete, "?DELETE:3", this);
  auto* close = ListButton(this, "?CLOSE", "Close", "Close this Window", ui::IconName::Close);
  auto* help = ListButton(this, "?HELP", "Help", "Display Help Contents", ui::IconName::Help);
  // Insert is hidden and disabled; the Insert key and the menu still add.
  insert->setVisible(false);
  insert->setEnabled(false);
  for (QPushButton* b : {select_, insert, change, del}) row->addWidget(b);
  row->addStretch();
  row->addWidget(close);
  row->addWidget(help);
  outer->addLayout(row);

  // Enter selects (while Select can act), Esc closes.
  setOkCancel(select_, close);
  connect(close, &QPushButton::clicked, this, [this] { closeWindow(); });
  connect(help, &QPushButton::clicked, this, [] { ui::ShowHelpContents(); });
  connect(list_, &BrowseList::selectRequested, this, [this] { selectEntry(); });
  connect(list_, &BrowseList::readFailed, this, [this] {
    setResponse(kCancelled);
    closeWindow();
  });
  // Connected after the tabs are added, because QTabBar makes its first tab current and signals
  // it, which would reach the list too early. An index of -1 means no current tab.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0) list_->selectOrder(index);
  });
}

void PckLst::setUp() {
  const bool selecting = request() == kSelectRequest;
  list_->setSelect(true, selecting);
  select_->setEnabled(selecting);
  // Called to select with an entry in hand: the first page starts there.
  const bool fromBuffer = selecting && Dict().Qrxfil40.rec.DATNUMB != 0;
  // The blocker lasts to the end of setUp, so returning to the first tab does not also run
  // selectOrder; start sets order 0 itself.
  const QSignalBlocker block(tabs_);
  tabs_->setCurrentIndex(0);
  list_->start(0, fromBuffer);
}

void PckLst::opened() { list_->setFocus(Qt::OtherFocusReason); }

void PckLst::comeForward() {
  bringToFront();
  list_->refreshPage();
}

void PckLst::selectEntry() {
  // The highlighted entry, read again: a scanner that registered its file
  // since the last selection has the same buffer.
  if (!list_->browse().readSelected()) {
    // Only a failed read closes the window, as cancelled; when the entry merely could not be read
    // again, the list stays open for another choice.
    if (list_->browse().failed()) {
      setResponse(kCancelled);
      closeWindow();
    }
    return;
  }
  // The name and the response must both be set before closeWindow, since the close handler in
  // RunPickList reads them.
  chosen_ = Clip(Dict().Qrxfil40.rec.DATFULL);
  setResponse(kCompleted);
  closeWindow();
}

}  // namespace vsk
