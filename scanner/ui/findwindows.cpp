/*
 * Asks for a record number or a search, and runs a scan job under a window that can cancel it.
 * Both dialogs override accept, so an answer that their callback turns down leaves the window open
 * for another try. Their Ask functions run the dialog modally and return nothing when it is
 * cancelled. RunScanJob works on the calling thread in short slices, letting events through in
 * between.
 */
#include "scanner/ui/findwindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "editing/ui/reports.h"
#include "runtime/ui/placement.h"

namespace vsk {

namespace {

// How long one job.Run may take before events are handled, in milliseconds; SetScanJobSlice
// changes it for later slices, even of a job under way.
int sliceMs = 50;

QDialogButtonBox* OkCancel(QDialog* d, const QString& okText) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setText(okText);
  ok->setObjectName("?OK");
  ok->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("?CANCEL");
  // QDialog::accept is virtual, so this connection reaches the overrides in GoToRecord and
  // FindRecord, where the answer is checked.
  QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return buttons;
}

}  // namespace

void SetScanJobSlice(int ms) { sliceMs = ms; }

// numrecs appears only in the label; whether a number is acceptable is left to check_.
GoToRecord::GoToRecord(std::int64_t numrecs, Check check, QWidget* parent) : QDialog(parent), check_(std::move(check)) {
  setObjectName("GoToRecord");
  setWindowTitle("Go To Record");
  auto* layout = new QFormLayout(this);
  number_ = new QLineEdit(this);
  number_->setObjectName("?RECNUMBER");
  auto* label = new QLabel(QString("&Record number (1 to %1):").arg(numrecs), this);
  label->setBuddy(number_);
  layout->addRow(label, number_);
  layout->addRow(OkCancel(this, "Go To"));
}

std::optional<QString> GoToRecord::Ask(std::int64_t numrecs, QWidget* parent, Check check) {
  GoToRecord d(numrecs, std::move(check), parent);
  ui::WidenForTitle(&d);
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  // The text as typed; turning it into a number is up to the caller.
  return d.number_->text();
}

// An empty reply from check_ means the text is accepted. Otherwise the reply is shown as the
// reason, and the text is selected so that typing replaces it. Without a check, whatever was typed
// is accepted.
void GoToRecord::accept() {
  if (check_) {
    if (const std::string why = check_(number_->text()); !why.empty()) {
      ShowWarning("Go To Record", why);
      number_->selectAll();
      number_->setFocus();
      return;
    }
  }
  QDialog::accept();
}

FindRecord::FindRecord(const FindRequest& last, const std::vector<std::pair<int, std::string>>& fields, Run find,
                       QWidget* parent)
    : QDialog(parent), find_(std::move(find)) {
  setObjectName("FindRecord");
  setWindowTitle("Find");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  text_ = new QLineEdit(QString::fromStdString(last.text), this);
  text_->setObjectName("?FINDTEXT");
  // Typing at once replaces the last search text.
  text_->selectAll();
  auto* what = new QLabel("Fi&nd what:", this);
  what->setBuddy(text_);
  form->addRow(what, text_);
  field_ = new QComboBox(this);
  field_->setObjectName("?FINDFIELD");
  // Field number 0 stands for all shown fields. The entry also stays selected when the last field
  // is not in the list.
  field_->addItem("All shown fields", 0);
  for (const auto& [number, header] : fields) {
    field_->addItem(QString::fromStdString(header), number);
    if (number == last.field) field_->setCurrentIndex(field_->count() - 1);
  }
  auto* in = new QLabel("&In:", this);
  in->setBuddy(field_);
  form->addRow(in, field_);
  layout->addLayout(form);
  whole_ = new QCheckBox("&Whole field", this);
  whole_->setObjectName("?WHOLEFIELD");
  whole_->setChecked(last.wholeField);
  exact_ = new QCheckBox("&Match case", this);
  exact_->setObjectName("?EXACTCASE");
  exact_->setChecked(last.exactCase);
  // Radio buttons with the same parent exclude each other, so request() needs to read only this
  // one.
  forward_ = new QRadioButton("&Down", this);
  forward_->setObjectName("?FORWARD");
  backward_ = new QRadioButton("&Up", this);
  backward_->setObjectName("?BACKWARD");
  (last.forward ? forward_ : backward_)->setChecked(true);
  auto* options = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(whole_), static_cast<QWidget*>(exact_), static_cast<QWidget*>(forward_),
                     static_cast<QWidget*>(backward_)})
    options->addWidget(w);
  layout->addLayout(options);
  status_ = new QLabel(this);
  status_->setObjectName("?FINDSTATUS");
  layout->addWidget(status_);
  layout->addWidget(OkCancel(this, "Find Next"));
  // A "Not found" belongs to the old text, so it goes as soon as the user edits it.
  connect(text_, &QLineEdit::textEdited, status_, &QLabel::clear);
}

// The search runs while the window is still open, and only a hit closes it. Without a find_
// callback the window closes at once, and the caller gets the request from Ask.
void FindRecord::accept() {
  status_->clear();
  if (find_ && !find_(request())) {
    status_->setText("Not found");
    text_->setFocus();
    return;
  }
  QDialog::accept();
}

FindRequest FindRecord::request() const {
  FindRequest r;
  r.text = text_->text().toStdString();
  // The item data holds the field number, which need not match the list position.
  r.field = field_->currentData().toInt();
  r.wholeField = whole_->isChecked();
  r.exactCase = exact_->isChecked();
  r.forward = forward_->isChecked();
  return r;
}

std::optional<FindRequest> FindRecord::Ask(const FindRequest& last,
                                           const std::vector<std::pair<int, std::string>>& fields, QWidget* parent,
                                           Run find) {
  FindRecord d(last, fields, std::move(find), parent);
  ui::WidenForTitle(&d);
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  return d.request();
}

// Returns the state the job ended in, or nothing when the user cancelled before its end. A job
// that is no longer running is not run again.
std::optional<JobState> RunScanJob(ScanJob& job, const QString& title, QWidget* parent) {
  if (job.state() != JobState::Running) return job.state();
  // One slice before any window: most finds end in it.
  if (job.Run(std::chrono::milliseconds(sliceMs)) != JobState::Running) return job.state();
  QProgressDialog progress(title, "Cancel", 0, 100, parent);
  progress.setObjectName("?PROGRESS");
  progress.setWindowTitle(title);
  progress.setWindowModality(Qt::ApplicationModal);
  // By default the dialog resets and hides itself on reaching its maximum, but a job may report
  // 100 percent while it is still running.
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  // Without this the dialog would wait to estimate the duration before showing.
  progress.setMinimumDuration(0);
  bool cancelled = false;
  QEventLoop loop;
  QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
    cancelled = true;
    loop.quit();
  });
  progress.setValue(job.Percent());  // shows the window
  QTimer timer;
  // An interval of 0 fires whenever the event queue has been worked off, so a click on Cancel is
  // handled between two slices.
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    // A timeout may still arrive after Cancel; no further slice is run then.
    if (cancelled) return;
    if (job.Run(std::chrono::milliseconds(sliceMs)) != JobState::Running) {
      loop.quit();
      return;
    }
    progress.setValue(job.Percent());
  });
  // For a modal progress dialog setValue handles events itself, so Cancel may already have come in
  // the call above. The loop was not running yet, so its quit() had no effect, and exec() must not
  // be entered.
  if (!cancelled) {
    timer.start();
    loop.exec();
    timer.stop();
  }
  if (cancelled) return std::nullopt;
  return job.state();
}

}  // namespace vsk
