#pragma once
// The scanner's filter line: one or more conditions on shown fields, joined
// by AND, each a field, an operator, a value (two for "between") and whether
// case counts; Apply runs them, Clear returns to every record, Esc hides the
// line. The window turns the conditions into a filter job (scanner/filter.h).
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "scanner/filter.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vsk {

class FilterBar : public QWidget {
  Q_OBJECT

 public:
  explicit FilterBar(QWidget* parent = nullptr);
  // The fields a condition can name: (field number, header as shown).
  void SetFields(const std::vector<std::pair<int, std::string>>& fields);
  std::vector<FilterCondition> Conditions() const;
  // Adds a condition row (at most kMaxConditions) and puts the focus in it.
  void AddCondition();
  int conditionCount() const { return static_cast<int>(rows_.size()); }
  // The value field of condition i (from 0), for the focus and for tests.
  QLineEdit* valueEdit(int i) const;
  static constexpr int kMaxConditions = 6;
  // The height the line needs for its rows.
  int neededHeight() const;

 signals:
  void applyRequested();
  void clearRequested();
  void hideRequested();
  void heightChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Row {
    QWidget* box;
    QComboBox* field;
    QComboBox* op;
    QLineEdit* value;
    QLineEdit* upTo;
    QCheckBox* exactCase;
    QPushButton* remove;
  };
  void removeRow(QWidget* box);
  void opChanged(const Row& row);
  std::vector<Row> rows_;
  std::vector<std::pair<int, std::string>> fields_;
  QVBoxLayout* rowsLayout_ = nullptr;
  QPushButton* add_ = nullptr;
};

}  // namespace vsk
