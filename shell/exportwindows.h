#pragma once
// File > Export: the Export form (format, deleted records, memo, dates and
// times, the file to write; an SQLite database that exists is added to or
// replaced only when the user says so; or a PostgreSQL database: its
// connection string typed, a password asked in a masked field and kept only
// for the connection, never in the settings or a message), then the export itself on a thread of its own
// under a progress window with Cancel, then a message with the rows written.
// The writers are the ones vskdump uses (export/).
#include <QDialog>
#include <optional>
#include <string>

#include "export/exportjob.h"
#include "export/options.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace vsk {
class NewScn2;
}

namespace vsk::shell {

// What the Export form asks.
struct ExportChoice {
  Mode mode = Mode::Csv;  // Csv, Jsonl, Sqlite or Postgres
  bool all = false;       // deleted records too
  bool memo = true;       // the memo column (when the file has a memo)
  bool datesIso = true;   // dates and times as text; false: as numbers
  std::string target;     // the file to write
  // PostgreSQL: the connection string, the password typed (may be empty),
  // the schema ("" for the connection's own), a table of the same name.
  std::string conninfo, password, schema;
  PgOutput::Existing existing = PgOutput::Existing::Refuse;
};

// Connects as choice says and closes again: "Connected to database D on S."
// or why not. Runs on a thread while the event loop goes on.
std::string TestConnection(const ExportChoice& choice);

class ExportForm : public QDialog {
  Q_OBJECT
 public:
  // hasMemo: the file has a memo (the memo choice is offered); order: the
  // order the rows come in, as the form names it.
  ExportForm(const ExportChoice& start, bool hasMemo, const QString& order, QWidget* parent = nullptr);
  ExportChoice choice() const;

 private:
  void browse();
  void test();
  void accept() override;
  void showFormat();

  QRadioButton* csv_ = nullptr;
  QRadioButton* jsonl_ = nullptr;
  QRadioButton* sqlite_ = nullptr;
  QCheckBox* all_ = nullptr;
  QCheckBox* memo_ = nullptr;
  QRadioButton* iso_ = nullptr;
  QRadioButton* numbers_ = nullptr;
  QLineEdit* target_ = nullptr;
  QRadioButton* postgres_ = nullptr;
  QWidget* fileRow_ = nullptr;
  QWidget* pgBox_ = nullptr;
  QLineEdit* conninfo_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* schema_ = nullptr;
  QComboBox* existing_ = nullptr;
};

// The options of an export of the scanner's file as the user chose it: the
// scanner's order and code page, its pictures' date and time fields.
Options ExportOptionsFor(NewScn2& scanner, const ExportChoice& choice);

// Runs a started job under the progress window until it ends or the user
// cancels it; the event loop runs all the while. Returns the job's outcome.
const ExportOutcome& RunExportJob(ExportJob& job, QWidget* parent);

// The whole command on a scanner: the form, the export, the message.
void ExportScanned(NewScn2& scanner);
// Adds "Export..." to the scanner's grid pop-up menu.
void AddExportItem(NewScn2& scanner);

// Exports from now on start held until the progress window's Cancel (tests
// see the window of an export that would end too soon to watch).
void SetExportsStartHeld(bool on);

// The message after an export that wrote its file.
std::string ExportDoneText(std::int64_t written, const std::string& target);

}  // namespace vsk::shell
