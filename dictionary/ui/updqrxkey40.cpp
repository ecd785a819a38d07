/*
 * Shows one key definition, with an editable description and its uniqueness, case and null options
 * as disabled Yes/No radios. The constructor ties the name and description to the Qrxkey40 record
 * buffer and stores each option box with the KEY member behind it; setUp walks those pairs to
 * check the matching radios. The name can be typed only when the request is an insert. The buffer
 * must hold the definition before setUp runs.
 */
#include "dictionary/ui/updqrxkey40.h"
#include "runtime/ui/icons.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dictionary/ui/screentext.h"
#include "runtime/fixedtext.h"
#include "runtime/ui/dialogunits.h"

namespace vsk {

namespace {
Dictionary& Dict() { return *GetDictionary(); }

// The window cannot be made smaller than this, in dialog units.
constexpr int kMinWidth = 190;
constexpr int kMinHeight = 190;

// The radio whose value the one-character field holds ("Yes" or "No").
void ShowOption(QGroupBox* box, const std::string& value) {
  const QList<QRadioButton*> radios = box->findChildren<QRadioButton*>();
  // Qt does not let the checked radio of an exclusive group be unchecked, so exclusiveness is
  // lifted while the states are set; otherwise a value that matches neither radio would leave an
  // old choice showing.
  for (QRadioButton* r : radios) r->setAutoExclusive(false);
  for (QRadioButton* r : radios) {
    const QString v = r->text();
    // Only first characters are compared, and case counts: Y checks Yes, N checks No, and an empty
    // value or a lower-case y checks neither.
    r->setChecked(!value.empty() && !v.isEmpty() && value.front() == v.at(0).toLatin1());
  }
  for (QRadioButton* r : radios) r->setAutoExclusive(true);
}
}  // namespace

UpdQrxkey40::UpdQrxkey40()
    : UpdateFormWindow("UpdQrxkey40", "~Key_Definition", Dict().Qrxkey40, {{KEY_KEY1, "By Number"}},
                       WaitingOperation(&Dictionary::PutQrxkey40), WaitingOperation(&Dictionary::DelQrxkey40),
                       CloseQuestion::ConfirmCancel) {
  addTable(DictionaryTableUse(Dict().Qrxkey40, "Qrxkey40"));
  setWindowTitle(QStringLiteral("Key"));
  setWindowIcon(ui::NamedIcon(ui::IconName::Hammer));
  setMinimumSize(ui::DluToPixels(QSize(kMinWidth, kMinHeight)));

  KEY& key = Dict().Qrxkey40.rec;
  auto* outer = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("?CURRENTTAB"));
  auto* general = new QWidget(tabs);
  tabs->addTab(general, QStringLiteral("General"));
  auto* grid = new QGridLayout(general);

  // Bound to the name, which only an insert lets the user type (setUp).
  name_ = textEntry("?KEY:KEYNAME", &key.KEYNAME, 12);
  name_->setStatusTip(QStringLiteral("Key Name"));
  // Locked from the start; setUp decides again on each run whether the name may be typed.
  name_->setReadOnly(true);
  name_->setEnabled(false);
  auto* namePrompt = new QLabel(QStringLiteral("Key Name"), general);
  namePrompt->setObjectName(QStringLiteral("?KEY:KEYNAME:PROMPT"));
  namePrompt->setBuddy(name_);
  namePrompt->setEnabled(false);
  namePrompt_ = namePrompt;
  desc_ = textEntry("?KEY:KEYDESC", &key.KEYDESC, 30);
  desc_->setStatusTip(QStringLiteral("Description"));
  auto* descPrompt = new QLabel(QStringLiteral("Description"), general);
  descPrompt->setObjectName(QStringLiteral("?KEY:KEYDESC:PROMPT"));
  descPrompt->setBuddy(desc_);
  grid->addWidget(namePrompt, 0, 0);
  grid->addWidget(name_, 0, 1);
  grid->addWidget(descPrompt, 1, 0);
  grid->addWidget(desc_, 1, 1);

  struct Def {
    const char* name;
    const char* title;
    const char* status;
    // A pointer to a member of KEY, not to a string in the buffer, so one loop can build the three
    // boxes and setUp can read each value from the current record.
    std::string KEY::*field;
  };
  const Def defs[] = {{"?KEY:KEYUNIQ", "Unique", "Unique", &KEY::KEYUNIQ},
                      {"?KEY:KEYCASE", "Case Sensitive", "Case Sensitive?", &KEY::KEYCASE},
                      {"?KEY:KEYEXCL", "Exclude Nulls", "Exclude Nulls", &KEY::KEYEXCL}};
  auto* optionRow = new QHBoxLayout;
  for (const Def& d : defs) {
    auto* box = new QGroupBox(QString::fromLatin1(d.title), general);
    box->setObjectName(QString::fromLatin1(d.name));
    box->setStatusTip(QString::fromLatin1(d.status));
    auto* v = new QVBoxLayout(box);
    auto* yes = new QRadioButton(QStringLiteral("Yes"), box);
    yes->setObjectName(QString::fromLatin1(d.name) + QStringLiteral(":RADIO1"));
    auto* no = new QRadioButton(QStringLiteral("No"), box);
    no->setObjectName(QString::fromLatin1(d.name) + QStringLiteral(":RADIO2"));
    v->addWidget(yes);
    v->addWidget(no);
    // Disabling the box disables both radios in it, and setUp does not enable it again, so the
    // options are for display even on an insert.
    box->setEnabled(false);
    optionRow->addWidget(box);
    // The order of options_ does not matter, since each box carries its own field.
    options_.push_back({box, d.field});
  }
  grid->addLayout(optionRow, 2, 0, 1, 2);
  grid->setRowStretch(3, 1);
  outer->addWidget(tabs, 1);

  outer->addLayout(makeButtons());
}

void UpdQrxkey40::setUp() {
  const KEY& key = Dict().Qrxkey40.rec;
  setActionTitle("Key", key.KEYNAME);
  loadEntries();
  // The entry's read-only and enabled states and its prompt change together, so the name looks
  // locked whenever it is.
  const bool naming = request() == kInsertRequest;
  name_->setReadOnly(!naming);
  name_->setEnabled(naming);
  namePrompt_->setEnabled(naming);
  for (const Option& o : options_) ShowOption(o.box, key.*o.field);
}

}  // namespace vsk
