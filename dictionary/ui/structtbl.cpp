#include "dictionary/ui/structtbl.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "dictionary/dictionary.h"
#include "dictionary/ui/formwindow.h"
#include "dictionary/ui/updqrxfld40.h"
#include "shell/runtime/errors.h"
#include "shell/runtime/ui/globals.h"

namespace vsk {

const char* const structtbl::kListFormat =
    "24L(0)|M~Datnumb~@n6@20L(0)|M~Fldnumb~@n5@60L(0)|M~Fldname~@s16@60L(0)|M~Flddesc~@s30@"
    "4L(0)|M~Fldtype~@s1@48L(0)|M~Picture~@s12@4L(0)|M~Fldflg1~@s1@4L(0)|M~Fldflg2~@s1@4L(0)|M~Fldflg3~@s1@";

namespace {
Dictionary& Dict() { return *GetDictionary(); }

QPushButton* Button(QWidget* parent, const char* name, const char* text, const char* tip) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(QString::fromLatin1(tip));
  b->setAutoDefault(false);
  return b;
}
}  // namespace

std::int32_t OpenFieldList(std::int32_t datnumb, const std::string& shortName) {
  if (!GetDictionary()) return kCancelled;
  structtbl window(datnumb, shortName);
  return window.runModal();
}

std::int32_t ChangeFieldFromListing(std::int32_t datnumb, std::string_view line, const std::string& shortName) {
  Dictionary* dict = GetDictionary();
  if (!dict) return kNoResponse;
  if (!dict->Use(dict->Qrxfld40)) return kNoResponse;
  const int found = dict->FindField(datnumb, line.substr(0, std::min<std::size_t>(line.size(), 16)));
  std::int32_t response = kNoResponse;
  if (found == kNoError) {
    GlobalRequest = kChangeRequest;
    UpdQrxfld40 form(shortName);
    response = form.run();
  }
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
  for (const char* t : {"Number", "Name", "Description", "By Sequence"}) tabs_->addTab(QString::fromLatin1(t));
  outer->addWidget(tabs_);

  const char* fields[] = {"DATNUMB", "FLDNUMB", "FLDNAME", "FLDDESC", "FLDTYPE",
                          "PICTURE", "FLDFLG1", "FLDFLG2", "FLDFLG3"};
  const auto parsed = ui::ParseListFormat(kListFormat);
  std::vector<BrowseColumn> columns;
  for (std::size_t i = 0; i < std::size(fields); ++i)
    columns.push_back({fields[i], i < parsed.size() ? parsed[i].picture : std::string()});
  auto browse = std::make_unique<Browse>(Dict().Qrxfld40, "Qrxfld40", std::move(columns),
                                         std::vector<int>{FIE_KEY1, FIE_KEY2, FIE_KEY3, FIE_KEY4});
  list_ = new BrowseList(std::move(browse), "?BROWSE:1", kListFormat, this);
  list_->setStatusTip(QStringLiteral("Browsing Records"));
  list_->setForm([this] {
    UpdQrxfld40 form(shortName_);
    return form.run();
  });
  outer->addWidget(list_, 1);

  auto* row = new QHBoxLayout;
  auto* insert = Button(this, "?INSERT:2", "&Insert", "Add a New Record");
  auto* change = Button(this, "?CHANGE:2", "&Change", "Open Highlighted Record");
  auto* del = Button(this, "?DELETE:2", "&Delete", "Delete Highlighted Record");
  auto* close = Button(this, "?CLOSE", "Close", "Close this Window");
  auto* help = Button(this, "?HELP", "Help", "Display Help Contents");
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

  connect(insert, &QPushButton::clicked, this, [this] { list_->act(BrowseList::Action::Insert); });
  connect(change, &QPushButton::clicked, this, [this] { list_->act(BrowseList::Action::Change); });
  connect(del, &QPushButton::clicked, this, [this] { list_->act(BrowseList::Action::Delete); });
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
  const QSignalBlocker block(tabs_);
  tabs_->setCurrentIndex(0);
  list_->start(0, false);
}

void structtbl::opened() { list_->setFocus(Qt::OtherFocusReason); }

}  // namespace vsk
