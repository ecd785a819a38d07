/*
 * Edits the description and display picture of one field definition. The constructor ties those
 * two entries to the Qrxfld40 record buffer and builds the others for display; setUp fills both
 * kinds from the buffer, which must hold the definition by then. Before a save, checkBeforeSave
 * turns down an unusable picture and puts the user back on it.
 */
#include "dictionary/ui/updqrxfld40.h"
#include "runtime/ui/icons.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "dictionary/fieldtype.h"
#include "dictionary/ui/screentext.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/picture.h"
#include "runtime/ui/messagebox.h"

namespace vsk {

namespace {
Dictionary& Dict() { return *GetDictionary(); }

QLabel* Prompt(QWidget* parent, const char* name, const char* text, QWidget* buddy) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setBuddy(buddy);
  label->setEnabled(buddy->isEnabled());
  return label;
}
}  // namespace

UpdQrxfld40::UpdQrxfld40(std::string fileName)
    : UpdateFormWindow("UpdQrxfld40", "~Changing_the_Field_Format", Dict().Qrxfld40, {{FIE_KEY1, "By Number"}},
                       WaitingOperation(&Dictionary::PutQrxfld40), WaitingOperation(&Dictionary::DelQrxfld40),
                       CloseQuestion::OfferSave),
      fileName_(std::move(fileName)) {
  setWindowIcon(ui::NamedIcon(ui::IconName::Hammer));
  addTable(DictionaryTableUse(Dict().Qrxfld40, "Qrxfld40"));
  setResizable(false);

  // The two text entries are given addresses inside this shared buffer, so it must stay in place
  // as long as the form exists.
  FIE& fie = Dict().Qrxfld40.rec;
  auto* grid = new QGridLayout(this);
  number_ = shownEntry("?FIE:FLDNUMB", {}, 5);
  number_->setStatusTip(QStringLiteral("Field Number"));
  name_ = shownEntry("?FIE:FLDNAME", {}, 20);
  name_->setStatusTip(QStringLiteral("Field Name"));
  desc_ = textEntry("?FIE:FLDDESC", &fie.FLDDESC, 30);
  desc_->setStatusTip(QStringLiteral("Description"));
  QLineEdit* picture = textEntry("?FIE:PICTURE", &fie.PICTURE, 12);
  picture_ = picture;
  width_ = shownEntry("?FIE:FLDLENG", {}, 6);
  width_->setStatusTip(QStringLiteral("Length"));
  type_ = shownEntry("?RECORDTYPE", {}, 20);

  int row = 0;
  auto add = [&](const char* promptName, const char* text, QLineEdit* entry) {
    grid->addWidget(Prompt(this, promptName, text, entry), row, 0);
    grid->addWidget(entry, row, 1);
    ++row;
  };
  add("?FIE:FLDNUMB:PROMPT", "N&umber", number_);
  add("?FIE:FLDNAME:PROMPT", "&Name", name_);
  add("?FIE:FLDDESC:PROMPT", "&Description", desc_);
  add("?FIE:PICTURE:PROMPT", "&Picture:", picture);
  add("?FIE:FLDLENG:PROMPT", "&Width", width_);
  add("?PROMPT6", "&Type", type_);

  // row is 6 here, so the buttons stand below the six prompts, across both columns.
  grid->addLayout(makeButtons(/*helpBeforeCancel=*/true), row, 0, 1, 2);
  setTabOrder(desc_, picture);
}

void UpdQrxfld40::setUp() {
  setWindowTitle(ScreenText("Structure " + Clip(fileName_)));
  const FIE& fie = Dict().Qrxfld40.rec;
  loadEntries();
  // The shown entries have no field behind them, so their text is set by hand on each run.
  number_->setText(QString::number(fie.FLDNUMB));
  name_->setText(ScreenText(Clip(fie.FLDNAME)));
  width_->setText(QString::number(fie.FLDLENG));
  type_->setText(QString::fromStdString(RecordTypeText(fie.FLDTYPE)));
}

// A picture the grid cannot show is refused before it reaches the dictionary.
bool UpdQrxfld40::checkBeforeSave() {
  // Reads the record buffer, not the entry, so the typed picture must have been stored there
  // before this check.
  const std::string why = PictureRefusal(Dict().Qrxfld40.rec.PICTURE);
  if (why.empty()) return true;
  MessageSpec m;
  m.title = "Invalid Picture";
  m.text = why;
  m.icon = Icon::Warning;
  m.buttons = Buttons::Ok;
  m.defaultButton = Button::Ok;
  ui::AskMessage(m);
  // Done after the message, so that the user returns to the picture with its whole text selected,
  // ready to be overtyped.
  picture_->setFocus(Qt::OtherFocusReason);
  picture_->selectAll();
  return false;
}

}  // namespace vsk
