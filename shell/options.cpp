/*
 * Moves the open mode and code page between the stored settings, the GLO globals and the controls
 * of two windows. LoadOpenMode has to run before a Vskopt is built, whose controls start from the
 * globals it fills. A change in a control goes straight into its variable through a signal,
 * without waiting for OK, and refresh goes the other way, from variable to control. Only Vskopt's
 * OK writes the settings; scanopts leaves its code page in chosen_ for the caller.
 */
#include "shell/options.h"

#include "format/paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "format/paths.h"
#include "runtime/numbers.h"
#include "runtime/profile.h"
#include "runtime/ui/help.h"

namespace vsk::shell {

void LoadOpenMode() {
  // The number is clamped, not cut to 8 bits: a stored 256 would wrap to 0 and lose read only,
  // whereas here it becomes 255.
  const double v = TextToNumber(AppProfile().Get("Options", "ReadOnly", "0"));
  // An 8-bit option: anything but 0 means read only.
  GLO::READONLY = v == 0 ? 0 : static_cast<std::uint8_t>(std::clamp<std::int64_t>(NumberToInt(v), 1, 255));
  if (v != 0 && GLO::READONLY == 0) GLO::READONLY = 1;
  GLO::READOPT = GLO::READONLY;
  GLO::CODEPAGE = CodePageByName(AppProfile().Get("Options", "CodePage", "CP437")).value_or(CodePage::CP437);
}

namespace {

// A list of every code page by its name, showing `cp`; a choice sets `target`.
QComboBox* CodePageList(const char* name, CodePage cp, CodePage& target, QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  list->setStatusTip("The code page the file's texts are written in");
  for (const std::string& name : CodePageNames()) list->addItem(QString::fromStdString(name));
  list->setCurrentText(QString::fromStdString(CodePageName(cp)));
  // Connected last on purpose: adding the first item to an empty combo box already selects it and
  // emits currentTextChanged, which would overwrite target with the first name. target is held by
  // reference, so it has to outlive the list's use.
  QObject::connect(list, &QComboBox::currentTextChanged, list, [&target](const QString& name) {
    if (auto c = CodePageByName(name.toStdString())) target = *c;
  });
  return list;
}

QHBoxLayout* Labelled(const char* text, QWidget* control) {
  auto* row = new QHBoxLayout;
  // Label and row have no parent yet; they get one when the caller adds the row to a window's
  // layout. The buddy lets the letter after & in text move the focus to control.
  auto* label = new QLabel(text);
  label->setBuddy(control);
  row->addWidget(label);
  row->addWidget(control, 1);
  return row;
}

}  // namespace

Vskopt::Vskopt() : WindowProcedure("Vskopt", "~Setup_Options") {
  setWindowTitle("Setup Options");
  tabs_ = new QTabWidget;
  tabs_->setObjectName("?CURRENTTAB");
  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);
  readOnly_ = new QCheckBox("Read Only");
  readOnly_->setObjectName("?GLO:READONLY");
  pageLayout->addWidget(readOnly_);
  codePage_ = CodePageList("?GLO:CODEPAGE", GLO::CODEPAGE, GLO::CODEPAGE, page);
  pageLayout->addLayout(Labelled("&Code page of new files:", codePage_));
  pageLayout->addStretch();
  tabs_->addTab(page, "File Open Mode");

  ok_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), "OK");
  ok_->setObjectName("?OK");
  ok_->setStatusTip("Save all Changes");
  cancel_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel");
  cancel_->setObjectName("?CANCEL");
  cancel_->setStatusTip("Cancel all Changes");
  help_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), "Help");
  help_->setObjectName("?HELP");
  help_->setStatusTip("Display Help Contents");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  buttons->addWidget(help_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addLayout(buttons);

  setResizable(false);
  setOkCancel(ok_, cancel_);
  setHelpButton(help_);

  readOnly_->setChecked(GLO::READONLY != 0);
  connect(readOnly_, &QCheckBox::toggled, this, [](bool on) {
    // Written only when the truth value differs, so that refresh ticking the box for a READONLY of
    // 5 leaves the 5 and does not turn it into 1.
    if (on != (GLO::READONLY != 0)) GLO::READONLY = on ? 1 : 0;
  });
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { refresh(); });
  connect(ok_, &QPushButton::clicked, this, [this] {
    AppProfile().Put("Options", "ReadOnly", std::to_string(GLO::READONLY));
    AppProfile().Put("Options", "CodePage", CodePageName(GLO::CODEPAGE));
    // Until OK, READOPT keeps its old value even though the check box has already changed
    // READONLY.
    GLO::READOPT = GLO::READONLY;
    setResponse(kCompleted);
    closeWindow();
  });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    setResponse(kCancelled);
    closeWindow();
  });
}

void Vskopt::opened() { readOnly_->setFocus(); }
// Setting a control to what it already shows emits nothing, and a real change makes the handlers
// write back an equal value, so this cannot loop.
void Vskopt::refresh() {
  readOnly_->setChecked(GLO::READONLY != 0);
  codePage_->setCurrentText(QString::fromStdString(CodePageName(GLO::CODEPAGE)));
}

scanopts::scanopts(const std::string& path, const std::string& readOnlyReason, CodePage codePage)
    : WindowProcedure("scanopts", "~Scanner_Screen_Options"), chosen_(codePage) {
  setWindowTitle("Scanner Screen Options");
  readOpt_ = new QCheckBox("Read Only");
  readOpt_->setObjectName("?GLO:READOPT");
  readOpt_->setStatusTip("read/read+write option");
  ok_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), "OK");
  ok_->setObjectName("?OKBUTTON");
  auto* layout = new QVBoxLayout(this);
  if (!path.empty()) {
    auto* file = new QLabel(QStringLiteral("File: ") + QString::fromStdString(ShortName(path)));
    file->setObjectName("?FILENAME");
    file->setToolTip(QString::fromStdString(path));
    layout->addWidget(file);
  }
  layout->addWidget(readOpt_);
  // The list is bound to chosen_, not GLO::CODEPAGE, so a choice here leaves the default for new
  // files alone.
  codePage_ = CodePageList("?GLO:SCANCODEPAGE", chosen_, chosen_, this);
  layout->addLayout(Labelled("&Code page:", codePage_));
  if (!readOnlyReason.empty()) {
    ownedNote_ = new QLabel(QString::fromStdString(readOnlyReason));
    ownedNote_->setObjectName("?OWNEDNOTE");
    layout->addWidget(ownedNote_);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  layout->addLayout(buttons);
  setResizable(false);
  // Enter presses OK; Esc closes the window as its close box does, and the scan goes on.
  setOkCancel(ok_, ok_);

  readOpt_->setChecked(GLO::READOPT != 0);
  connect(readOpt_, &QCheckBox::toggled, this, [](bool on) {
    if (on != (GLO::READOPT != 0)) GLO::READOPT = on ? 1 : 0;
  });
  // Nothing is left to store: both controls have already written READOPT and chosen_.
  connect(ok_, &QPushButton::clicked, this, [this] { closeWindow(); });
}

void scanopts::opened() { readOpt_->setFocus(); }
void scanopts::refresh() {
  readOpt_->setChecked(GLO::READOPT != 0);
  codePage_->setCurrentText(QString::fromStdString(CodePageName(chosen_)));
}

}  // namespace vsk::shell
