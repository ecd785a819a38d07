#pragma once
// The element table of the record form: one row per element of a
// dimensioned field, its name with the indexes and its value, each value
// edited with the slot rules of a plain field of the element's type. OK
// checks every changed value (a refused one is named in a message, and its
// cell is selected with the table still open) and hands the texts back to
// the slot; Cancel keeps the slot's texts as they were. Nothing is stored
// here: the form's OK stores the changed elements' bytes, only theirs.
#include <QString>
#include <vector>

#include "editing/slots.h"
#include "runtime/codepage.h"
#include "runtime/ui/procedure.h"

class QPushButton;
class QTableWidget;

namespace vsk {

class ElementTable : public ui::WindowProcedure {
  Q_OBJECT

 public:
  // readOnly: the values are shown, not edited (a deleted record, a read-only scan).
  ElementTable(Slot& slot, bool readOnly, CodePage cp, QWidget* parent = nullptr);

  QTableWidget* table() const { return table_; }

 protected:
  void setUp() override;
  void opened() override;

 private:
  void okPressed();

  Slot& slot_;
  bool readOnly_;
  CodePage codePage_;
  QTableWidget* table_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace vsk
