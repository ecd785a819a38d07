#include "shell/exportwindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "editing/ui/reports.h"
#include "format/header.h"
#include "format/paths.h"
#include "runtime/messages.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/placement.h"
#include "runtime/ui/procedure.h"
#include "scanner/ui/newscn2.h"

namespace vsk::shell {

namespace {

constexpr const char* kTitle = "Export";
bool startHeld = false;

const char* Extension(Mode mode) {
  return mode == Mode::Jsonl ? "jsonl" : mode == Mode::Sqlite ? "db" : "csv";
}

// The target a new export offers: the data file's name with the format's extension.
std::string DefaultTarget(const std::string& dataPath, Mode mode) {
  std::string base = dataPath;
  const std::size_t slash = base.find_last_of('/');
  const std::size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.erase(dot);
  return base + "." + Extension(mode);
}

void ShowInformation(const std::string& title, const std::string& text) {
  MessageSpec m;
  m.title = title;
  m.text = text;
  m.icon = Icon::Information;
  ui::AskMessage(m);
}

}  // namespace

ExportForm::ExportForm(const ExportChoice& start, bool hasMemo, const QString& order, QWidget* parent)
    : QDialog(parent) {
  setObjectName("Export");
  setWindowTitle(kTitle);
  auto* layout = new QVBoxLayout(this);

  auto* format = new QGroupBox("Format");
  auto* formatRow = new QHBoxLayout(format);
  csv_ = new QRadioButton("&CSV");
  csv_->setObjectName("?CSV");
  jsonl_ = new QRadioButton("&JSON lines");
  jsonl_->setObjectName("?JSONL");
  sqlite_ = new QRadioButton("&SQLite database");
  sqlite_->setObjectName("?SQLITE");
  postgres_ = new QRadioButton("&PostgreSQL");
  postgres_->setObjectName("?POSTGRES");
  formatRow->addWidget(csv_);
  formatRow->addWidget(jsonl_);
  formatRow->addWidget(sqlite_);
  formatRow->addWidget(postgres_);
  formatRow->addStretch();
  (start.mode == Mode::Jsonl      ? jsonl_
   : start.mode == Mode::Sqlite   ? sqlite_
   : start.mode == Mode::Postgres ? postgres_
                                  : csv_)
      ->setChecked(true);
  layout->addWidget(format);

  auto* records = new QGroupBox("Records");
  auto* recordsBox = new QVBoxLayout(records);
  auto* orderLabel = new QLabel("Order: " + order);
  orderLabel->setObjectName("?ORDER");
  recordsBox->addWidget(orderLabel);
  all_ = new QCheckBox("&Deleted records too");
  all_->setObjectName("?ALL");
  all_->setChecked(start.all);
  recordsBox->addWidget(all_);
  memo_ = new QCheckBox("&Memo");
  memo_->setObjectName("?MEMO");
  memo_->setChecked(hasMemo && start.memo);
  memo_->setEnabled(hasMemo);
  recordsBox->addWidget(memo_);
  layout->addWidget(records);

  auto* dates = new QGroupBox("Dates and times");
  auto* datesRow = new QHBoxLayout(dates);
  iso_ = new QRadioButton("As &text (2026-12-31, 13:45:00.00)");
  iso_->setObjectName("?DATESISO");
  numbers_ = new QRadioButton("As &numbers");
  numbers_->setObjectName("?DATESNUMBER");
  (start.datesIso ? iso_ : numbers_)->setChecked(true);
  datesRow->addWidget(iso_);
  datesRow->addWidget(numbers_);
  datesRow->addStretch();
  layout->addWidget(dates);

  fileRow_ = new QWidget;
  auto* fileRow = new QHBoxLayout(fileRow_);
  fileRow->setContentsMargins(0, 0, 0, 0);
  auto* fileLabel = new QLabel("&File:");
  target_ = new QLineEdit(QString::fromStdString(start.target));
  target_->setObjectName("?TARGET");
  target_->setMinimumWidth(320);
  fileLabel->setBuddy(target_);
  auto* browse = new QPushButton("&Browse...");
  browse->setObjectName("?BROWSE");
  browse->setAutoDefault(false);
  fileRow->addWidget(fileLabel);
  fileRow->addWidget(target_, 1);
  fileRow->addWidget(browse);
  layout->addWidget(fileRow_);

  // The server: what libpq takes (a connection string or URI); the password
  // apart, masked, for this export only.
  auto* pgBox = new QGroupBox("PostgreSQL");
  pgBox_ = pgBox;
  auto* pgForm = new QFormLayout(pgBox);
  conninfo_ = new QLineEdit(QString::fromStdString(start.conninfo));
  conninfo_->setObjectName("?CONNINFO");
  conninfo_->setPlaceholderText("host=server dbname=app user=me  (or postgresql://me@server/app)");
  conninfo_->setMinimumWidth(320);
  password_ = new QLineEdit(QString::fromStdString(start.password));
  password_->setObjectName("?PASSWORD");
  password_->setEchoMode(QLineEdit::Password);
  password_->setPlaceholderText("(none: ~/.pgpass or the environment)");
  schema_ = new QLineEdit(QString::fromStdString(start.schema));
  schema_->setObjectName("?SCHEMA");
  schema_->setPlaceholderText("(the connection's own)");
  existing_ = new QComboBox;
  existing_->setObjectName("?EXISTING");
  existing_->addItems({"Refuse the export", "Add a table beside it", "Replace it"});
  existing_->setCurrentIndex(static_cast<int>(start.existing));
  auto* test = new QPushButton("&Test");
  test->setObjectName("?TEST");
  test->setAutoDefault(false);
  pgForm->addRow("C&onnection:", conninfo_);
  pgForm->addRow("Pass&word:", password_);
  pgForm->addRow("Sc&hema:", schema_);
  pgForm->addRow("A table of the &same name:", existing_);
  pgForm->addRow("", test);
  layout->addWidget(pgBox);
  connect(test, &QPushButton::clicked, this, &ExportForm::test);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("?OK");
  buttons->button(QDialogButtonBox::Ok)->setText("E&xport");
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("?CANCEL");
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &ExportForm::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, &ExportForm::browse);
  // The offered name follows the format while its extension is one of the formats'.
  auto follow = [this] {
    const QString text = target_->text();
    const QString suffix = QFileInfo(text).suffix();
    if (suffix != "csv" && suffix != "jsonl" && suffix != "db") return;
    target_->setText(text.left(text.size() - suffix.size()) + Extension(choice().mode));
  };
  for (QRadioButton* b : {csv_, jsonl_, sqlite_})
    connect(b, &QRadioButton::toggled, this, [follow](bool on) {
      if (on) follow();
    });
  for (QRadioButton* b : {csv_, jsonl_, sqlite_, postgres_}) connect(b, &QRadioButton::toggled, this, &ExportForm::showFormat);
  showFormat();
}

// A file for the file formats, a server for PostgreSQL.
void ExportForm::showFormat() {
  const bool server = postgres_->isChecked();
  fileRow_->setVisible(!server);
  pgBox_->setVisible(server);
  adjustSize();
}

void ExportForm::test() {
  const std::string said = TestConnection(choice());
  if (said.rfind("Connected", 0) == 0)
    ShowInformation(kTitle, said);
  else
    ShowWarning(kTitle, said);
}

std::string TestConnection(const ExportChoice& choice) {
  std::string said;
  std::atomic<bool> done{false};
  std::thread t([&] {
    PgOutput db;
    const std::string why = db.Connect(choice.conninfo, choice.schema, choice.password);
    said = why.empty() ? "Connected to " + db.Where() + "." : "The test failed: " + why;
    if (!why.empty() && why.back() != '.' && why.back() != '?') said += '.';
    done = true;
  });
  QEventLoop loop;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    if (done) loop.quit();
  });
  timer.start(10);
  if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  t.join();
  return said;
}

ExportChoice ExportForm::choice() const {
  ExportChoice c;
  c.mode = jsonl_->isChecked()      ? Mode::Jsonl
           : sqlite_->isChecked()   ? Mode::Sqlite
           : postgres_->isChecked() ? Mode::Postgres
                                    : Mode::Csv;
  c.conninfo = conninfo_->text().trimmed().toStdString();
  c.password = password_->text().toStdString();
  c.schema = schema_->text().trimmed().toStdString();
  c.existing = static_cast<PgOutput::Existing>(existing_->currentIndex());
  c.all = all_->isChecked();
  c.memo = memo_->isChecked();
  c.datesIso = iso_->isChecked();
  c.target = target_->text().trimmed().toStdString();
  return c;
}

void ExportForm::browse() {
  QFileDialog dialog(this, "Export To");
  dialog.setObjectName("?FILEDIALOG");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(jsonl_->isChecked()    ? QStringList{"JSON Lines (*.jsonl)", "All Files (*)"}
                        : sqlite_->isChecked() ? QStringList{"SQLite Databases (*.db)", "All Files (*)"}
                                               : QStringList{"CSV Files (*.csv)", "All Files (*)"});
  // An existing file is asked about once, when OK is pressed (a database,
  // when the export starts).
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  const QFileInfo start(target_->text());
  if (start.absoluteDir().exists()) dialog.setDirectory(start.absolutePath());
  dialog.selectFile(start.fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  target_->setText(dialog.selectedFiles().front());
}

void ExportForm::accept() {
  if (!postgres_->isChecked() && target_->text().trimmed().isEmpty()) {
    ShowWarning(kTitle, "Name the file to export to.");
    return;
  }
  // A CSV or JSON lines file is written over whole: only when the user says
  // so (No, the default, keeps the form open for another name). A database
  // is asked about when the export starts, since it can be added to.
  const QString target = target_->text().trimmed();
  if (!sqlite_->isChecked() && QFileInfo::exists(target)) {
    MessageSpec ask;
    ask.title = kTitle;
    ask.text = target.toStdString() + " exists. Replace it?";
    ask.icon = Icon::Question;
    ask.buttons = Buttons::YesNo;
    ask.defaultButton = Button::No;
    if (ui::AskMessage(ask) != Button::Yes) {
      target_->setFocus();
      return;
    }
  }
  QDialog::accept();
}

Options ExportOptionsFor(NewScn2& scanner, const ExportChoice& choice) {
  Options o;
  o.mode = choice.mode;
  o.modeGiven = true;
  o.file = scanner.path();
  o.key = scanner.grid().order();
  // A filtered or sorted grid: its rows, in its order.
  if (const ScanFile::ViewRows* view = scanner.file().view()) {
    auto records = std::make_shared<std::vector<std::int64_t>>();
    records->reserve(view->size());
    for (const RowPosition& r : *view) records->push_back(r.record);
    o.records = std::move(records);
  }
  o.all = choice.all;
  o.noMemo = !choice.memo;
  o.codePage = scanner.grid().codePage();
  o.datesIso = choice.datesIso;
  if (o.datesIso) MarkClockFields(scanner.file().tables.fields, o);
  return o;
}

const ExportOutcome& RunExportJob(ExportJob& job, QWidget* parent) {
  // Most exports end before the window would be worth showing.
  constexpr int kShowAfterMs = 300;
  const QString label = job.toServer() ? QString("Exporting to PostgreSQL...")
                                       : "Exporting " + QString::fromStdString(ShortName(job.target())) + "...";
  QProgressDialog progress(label, "Cancel", 0, 100, parent);
  progress.setObjectName("?PROGRESS");
  progress.setWindowTitle(kTitle);
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setMinimumDuration(kShowAfterMs);
  progress.setValue(0);
  QEventLoop loop;
  QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
    job.Cancel();
    progress.setLabelText("Cancelling...");
  });
  // The thread does the work; the window only looks at it now and then.
  // Until the window shows, the loop takes no input, so nothing (closing the
  // scanner, say) happens behind an export that has not yet shown itself.
  QElapsedTimer since;
  since.start();
  bool shown = false;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    if (job.Finished() || (!shown && since.elapsed() >= kShowAfterMs)) {
      loop.quit();
      return;
    }
    progress.setValue(job.Percent());
  });
  timer.start();
  if (!job.Finished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!job.Finished()) {
    shown = true;
    progress.show();
    progress.setValue(job.Percent());
    loop.exec();
  }
  timer.stop();
  return job.Finish();
}

void SetExportsStartHeld(bool on) { startHeld = on; }

std::string ExportDoneText(std::int64_t written, const std::string& target) {
  const std::string digits = std::to_string(written);
  std::string n;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) n += ',';
    n += digits[i];
  }
  return (written == 1 ? std::string("1 record") : n + " records") + " written to " + target + ".";
}

void ExportScanned(NewScn2& scanner) {
  const bool hasMemo = HasMemo(scanner.file().head.cfh);
  ExportChoice start;
  start.memo = hasMemo && !LocateFile(MemoFilePath(scanner.path())).empty();
  start.target = DefaultTarget(scanner.path(), start.mode);
  const int key = scanner.grid().order();
  // In key order the form names the key as the Sort By box shows it.
  QString order = key == 0 ? QString("record order") : QString("key %1").arg(key);
  if (auto* sortBy = scanner.findChild<QComboBox*>("?LIST3"); sortBy && key != 0 && !sortBy->currentText().isEmpty())
    order = sortBy->currentText();
  if (scanner.file().HasView())
    order = QString::fromStdString(std::to_string(scanner.file().view()->size())) + " rows as the grid shows them (" +
            (scanner.filtered() ? "filtered" : "sorted") + ")";
  ExportForm form(start, hasMemo, order, &scanner);
  ui::FitOnScreen(&form, true);  // as wide as its title, over the scanner
  if (form.exec() != QDialog::Accepted) return;
  const ExportChoice choice = form.choice();
  SqliteOutput::Existing existing = SqliteOutput::Existing::Refuse;
  if (choice.mode == Mode::Sqlite && QFileInfo::exists(QString::fromStdString(choice.target))) {
    MessageSpec ask;
    ask.title = kTitle;
    ask.text = choice.target + " exists. Add the table to that database (Yes), or replace the whole file (No)?";
    ask.icon = Icon::Question;
    ask.buttons = Buttons::YesNoCancel;
    ask.defaultButton = Button::Cancel;
    const Button b = ui::AskMessage(ask);
    if (b == Button::Yes) existing = SqliteOutput::Existing::Append;
    else if (b == Button::No) existing = SqliteOutput::Existing::Replace;
    else return;
  }
  const bool server = choice.mode == Mode::Postgres;
  ExportJob job(ExportOptionsFor(scanner, choice), server ? choice.conninfo : choice.target,
                scanner.file().head.cfh.NUMRECS);
  job.SetExisting(existing);
  if (server) job.SetPostgres(choice.password, choice.schema, choice.existing);
  job.Hold(startHeld);
  // The frame outlives the scanner, which might close while the export runs.
  const ExportOutcome& outcome = job.Start() ? RunExportJob(job, ui::FrameWindow()) : job.Finish();
  // A server is named by its database, never by the connection string, which may hold a password.
  const std::string where = !server ? choice.target : outcome.where.empty() ? "PostgreSQL" : outcome.where;
  if (outcome.cancelled) {
    ShowInformation(kTitle, "The export was cancelled; " + where + (server ? " was left as it was." : " was not written."));
  } else if (!outcome.done) {
    ShowWarning(kTitle, "The export to " + where + " failed: " + outcome.reason + ". Nothing was written.");
  } else {
    std::string text = ExportDoneText(outcome.written, where);
    // A note on a line of its own, as a sentence.
    for (std::string note : outcome.notes) {
      if (!note.empty() && note[0] >= 'a' && note[0] <= 'z') note[0] = static_cast<char>(note[0] - 'a' + 'A');
      text += "\n" + note + ".";
    }
    ShowInformation(kTitle, text);
  }
}

void AddExportItem(NewScn2& scanner) {
  NewScn2* s = &scanner;
  scanner.addGridMenuItem("?POPEXPORT", "&Export...", QKeySequence(), [] { return true; },
                          [s] { ExportScanned(*s); });
}

}  // namespace vsk::shell
