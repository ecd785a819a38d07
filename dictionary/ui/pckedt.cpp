/*
 * Shows one data file's dictionary entry in a tabbed form: a General tab with an editable
 * description, and two list tabs for its field and key definitions. The constructor builds the
 * widgets around the Qrxfil40 record buffer; setUp then fills them, restores the saved column
 * formats, limits both lists to the entry's number and starts them, and closing writes the formats
 * back. A list action runs the field or key form and returns its response to the list. The
 * dictionary must exist before a form is built, because its record buffers are state these forms
 * share.
 */
#include "dictionary/ui/pckedt.h"
#include "runtime/ui/icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dictionary/ui/screentext.h"
#include "dictionary/ui/updqrxfld40.h"
#include "dictionary/ui/updqrxkey40.h"
#include "runtime/fixedtext.h"
#include "runtime/numbers.h"
#include "runtime/profile.h"
#include "runtime/ui/dialogunits.h"
#include "runtime/globals.h"

namespace vsk {

// The five columns stand in the same order as the names given to BrowseColumns in the constructor,
// so adding or moving a column means changing both.
const char* const PckEdt::kFieldFormat =
    "53L|M~Field Name~@s16@72L|M~Description~@s30@17L|M~Type~@s1@35L|M~Picture~@s12@24L|M~Length~@n6@";
const char* const PckEdt::kKeyFormat =
    "48L(0)|M~Key Name~@s12@60L(0)|M~Description~@s30@4L(0)|M~Unique~@s1@4L(0)|M~Case~@s1@4L(0)|M~Excl~@s1@";

namespace {
// Dereferences without a check, so the dictionary must already exist; the constructor needs it as
// early as its base-class arguments.
Dictionary& Dict() { return *GetDictionary(); }

constexpr const char* kSection = "PckEdt";
// The designed size, also the smallest the window can be made (dialog units).
constexpr int kWidth = 189;
constexpr int kHeight = 138;

// A list tab: the list, and its Insert, Change and Delete buttons (Insert
// and Delete hidden and disabled; the list's keys and menu still act).
BrowseList* ListTab(QTabWidget* tabs, const char* title, std::unique_ptr<Browse> browse, const char* listName,
                    const char* format, int buttonGroup) {
  // The page is a child of the tab widget and is itself the parent given to the list, so Qt
  // deletes them with the form; the returned pointer is not the caller's to delete.
  auto* page = new QWidget(tabs);
  auto* v = new QVBoxLayout(page);
  auto* list = new BrowseList(std::move(browse), listName, format, page);
  list->setStatusTip(QStringLiteral("Browsing Records"));
  v->addWidget(list, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  // The group number ends each button's name: group 3 gives ?INSERT:3, ?CHANGE:3 and ?DELETE:3,
  // distinct from the Keys tab's group 5.
  const std::string n = std::to_string(buttonGroup);
  auto* insert = list->actionButton(BrowseList::Action::Insert, "?INSERT:" + n, page);
  auto* change = list->actionButton(BrowseList::Action::Change, "?CHANGE:" + n, page);
  auto* del = list->actionButton(BrowseList::Action::Delete, "?DELETE:" + n, page);
  for (QPushButton* b : {insert, del}) {
    b->setVisible(false);
    b->setEnabled(false);
  }
  row->addWidget(insert);
  row->addWidget(change);
  row->addWidget(del);
  v->addLayout(row);
  tabs->addTab(page, QString::fromLatin1(title));
  return list;
}

// The saved format of a list, unless its version mark asks for the designed one.
void RestoreFormat(BrowseList* list, const std::string& key) {
  Profile& profile = AppProfile();
  const std::string mark = profile.Get(kSection, key + "Ver", "");
  // A non-zero mark skips the saved format once: the list keeps the designed format it was built
  // with, and the mark goes to 0 so that the next opening reads the saved format again. By then
  // closing has stored the format that was in use.
  if (TextToNumber(mark) != 0) {
    profile.Put(kSection, key + "Ver", "0");
    return;
  }
  // The designed format is the default, so a list with nothing saved yet keeps its own layout.
  list->applyFormat(profile.Get(kSection, key, list->designedFormat()));
}
}  // namespace

PckEdt::PckEdt()
    : UpdateFormWindow("PckEdt", "~Data_File_Definition", Dict().Qrxfil40,
                       {{DAT_KEY1, "By Number"}, {DAT_KEY2, "By Prefix"}, {DAT_KEY3, "By Name"}},
                       WaitingOperation(&Dictionary::PutQrxfil40), WaitingOperation(&Dictionary::DelQrxfil40),
                       CloseQuestion::ConfirmCancel) {
  setWindowIcon(ui::NamedIcon(ui::IconName::Opts));
  addTable(DictionaryTableUse(Dict().Qrxfil40, "Qrxfil40"));
  addTable(DictionaryTableUse(Dict().Qrxfld40, "Qrxfld40"));
  addTable(DictionaryTableUse(Dict().Qrxkey40, "Qrxkey40"));
  setDefinitionSize(kWidth, kHeight);
  setMinimumSize(ui::DluToPixels(QSize(kWidth, kHeight)));

  // The description entry is given the address of a field in this shared buffer, so the buffer has
  // to outlive the form.
  DAT& dat = Dict().Qrxfil40.rec;
  auto* outer = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("?CURRENTTAB"));

  auto* general = new QWidget(tabs_);
  auto* grid = new QGridLayout(general);
  desc_ = textEntry("?DAT:DATDESC", &dat.DATDESC, 30);
  desc_->setStatusTip(QStringLiteral("Description"));
  // Name and prefix are given no field address, which is why setUp sets their text itself.
  name_ = shownEntry("?DAT:DATNAME", {}, 8);
  name_->setStatusTip(QStringLiteral("File Name"));
  prefix_ = shownEntry("?DAT:DATPREF", {}, 3);
  prefix_->setStatusTip(QStringLiteral("Data File Prefix"));
  struct P {
    const char* name;
    const char* text;
    QLineEdit* entry;
  };
  int row = 0;
  for (const P& p : {P{"?DAT:DATDESC:PROMPT", "Description", desc_}, P{"?DAT:DATNAME:PROMPT", "File Name", name_},
                     P{"?DAT:DATPREF:PROMPT", "Prefix", prefix_}}) {
    auto* label = new QLabel(QString::fromLatin1(p.text), general);
    label->setObjectName(QString::fromLatin1(p.name));
    label->setBuddy(p.entry);
    // A prompt takes over its entry's enabled state, but only as it is at this moment; later
    // changes to the entry do not reach it.
    label->setEnabled(p.entry->isEnabled());
    grid->addWidget(label, row, 0);
    grid->addWidget(p.entry, row, 1);
    ++row;
  }
  // row is 3 here, the first row below the three prompts; giving it the stretch keeps the entries
  // together at the top.
  grid->setRowStretch(row, 1);
  tabs_->addTab(general, QStringLiteral("General"));

  auto fieldBrowse = std::make_unique<Browse>(
      Dict().Qrxfld40, "Qrxfld40", BrowseColumns(kFieldFormat, {"FLDNAME", "FLDDESC", "FLDTYPE", "PICTURE", "FLDLENG"}),
      std::vector<int>{FIE_KEY1});
  fields_ = ListTab(tabs_, "Fields", std::move(fieldBrowse), "?BROWSE:2", kFieldFormat, 3);
  auto keyBrowse = std::make_unique<Browse>(
      Dict().Qrxkey40, "Qrxkey40", BrowseColumns(kKeyFormat, {"KEYNAME", "KEYDESC", "KEYUNIQ", "KEYCASE", "KEYEXCL"}),
      std::vector<int>{KEY_KEY1});
  keys_ = ListTab(tabs_, "Keys", std::move(keyBrowse), "?BROWSE:4", kKeyFormat, 5);
  // The field form opened from here names no scanned file (the pick list has
  // handed none to the Open command while it is open).
  fields_->setForm([](std::int32_t request) {
    // The braces matter: with round brackets this line would declare a function named form instead
    // of building the form.
    UpdQrxfld40 form{std::string()};
    return form.run(request);
  });
  keys_->setForm([](std::int32_t request) {
    UpdQrxkey40 form;
    return form.run(request);
  });
  // A failed read in either list closes the whole form, so the user does not go on working from
  // incomplete definitions.
  connect(fields_, &BrowseList::readFailed, this, [this] { forceClose(); });
  connect(keys_, &BrowseList::readFailed, this, [this] { forceClose(); });
  outer->addWidget(tabs_, 1);

  outer->addLayout(makeButtons());
}

void PckEdt::setUp() {
  const DAT& dat = Dict().Qrxfil40.rec;
  setActionTitle("Data File", dat.DATNAME);
  loadEntries();
  name_->setText(ScreenText(Clip(dat.DATNAME)));
  prefix_->setText(ScreenText(Clip(dat.DATPREF)));
  RestoreFormat(fields_, "Browse:2");
  RestoreFormat(keys_, "Browse:4");
  // Both lists are kept to the entry's number, bound as a value.
  const Value number{dat.DATNUMB, {}};
  // The ranges must be set before start reads the first page, or the lists would open on other
  // files' definitions as well. For entry number 12, each list holds just the rows whose file
  // number is 12.
  fields_->browse().setRange({number});
  keys_->browse().setRange({number});
  fields_->start(0, false);
  keys_->start(0, false);
}

void PckEdt::closing() {
  Profile& profile = AppProfile();
  // These keys must match the ones RestoreFormat is given in setUp, or the user's column layout is
  // lost between openings.
  profile.Put(kSection, "Browse:2", fields_->currentFormat());
  profile.Put(kSection, "Browse:4", keys_->currentFormat());
}

}  // namespace vsk
