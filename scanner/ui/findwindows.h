#pragma once
// The scanner's Go To and Find forms, and the progress window a find or a go
// to in key order runs under. Each form takes its request as an argument and
// returns the user's answer; the work itself is the grid's (scanner/find.h).
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scanner/find.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace vsk {

// "Go To Record": a record number. nullopt when cancelled; the text as typed
// otherwise. check, when given, reads the text at OK and returns why it is no
// record to go to ("" when it is one): the reason is shown and the window
// stays open for the number to be typed again.
class GoToRecord : public QDialog {
  Q_OBJECT
 public:
  using Check = std::function<std::string(const QString& typed)>;
  GoToRecord(std::int64_t numrecs, Check check = {}, QWidget* parent = nullptr);
  static std::optional<QString> Ask(std::int64_t numrecs, QWidget* parent, Check check = {});
  void accept() override;

 private:
  QLineEdit* number_ = nullptr;
  Check check_;
};

// "Find": the text, the field (all shown fields or one), whole field, exact
// case and the direction. fields: (field number, header) of the shown fields.
// find, when given, runs the request at OK and says whether a record was
// found: when none was, the window says "Not found" and stays open.
class FindRecord : public QDialog {
  Q_OBJECT
 public:
  using Run = std::function<bool(const FindRequest& request)>;
  FindRecord(const FindRequest& last, const std::vector<std::pair<int, std::string>>& fields, Run find = {},
             QWidget* parent = nullptr);
  static std::optional<FindRequest> Ask(const FindRequest& last, const std::vector<std::pair<int, std::string>>& fields,
                                        QWidget* parent, Run find = {});
  FindRequest request() const;
  void accept() override;

 private:
  Run find_;
  QLabel* status_ = nullptr;
  QLineEdit* text_ = nullptr;
  QComboBox* field_ = nullptr;
  QCheckBox* whole_ = nullptr;
  QCheckBox* exact_ = nullptr;
  QRadioButton* forward_ = nullptr;
  QRadioButton* backward_ = nullptr;
};

// Runs a job to its end from the event loop, in slices of at most 50 ms, under
// a modal progress window with Cancel that shows when the work lasts. nullopt
// when the user cancelled.
std::optional<JobState> RunScanJob(ScanJob& job, const QString& title, QWidget* parent);

// The slice length; tests shorten it to see the progress window on a small file.
void SetScanJobSlice(int ms);

}  // namespace vsk
