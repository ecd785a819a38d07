#pragma once
// The window side of the update forms (PckEdt, UpdQrxfld40, UpdQrxkey40): a
// modal window procedure over one table's record buffer that runs the shared
// update-form behaviour (FormRecord) and binds its entries to the buffer.
//
//   UpdQrxkey40 form;
//   std::int32_t response = form.run(kChangeRequest);   // insert, change or delete
//
// A delete request shows no window: "Confirm Delete", then the delete.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/updateform.h"
#include "runtime/ui/procedure.h"

class QAbstractButton;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace vsk {

class UpdateFormWindow : public ui::WindowProcedure {
  Q_OBJECT

 public:
  // Runs the form for the request (insert, change or delete) and returns its
  // response.
  std::int32_t run(std::int32_t request);


 protected:
  UpdateFormWindow(std::string name, std::string helpTopic, KeyedTable& table, std::vector<UniqueKey> uniqueKeys,
                   std::function<int()> put, std::function<int()> del, CloseQuestion question);

  // A table the form uses (kept for the delete request, which has no window).
  void addTable(ui::TableUse use);
  // The title: action text, then "  (New)" for an insert or "  (name)" for a change.
  void setActionTitle(const std::string& action, const std::string& name);
  // Makes OK, Cancel and Help with their texts and tool tips, and returns the
  // row that holds them at its right end in that order (OK, Help, Cancel when
  // helpBeforeCancel), for the window to lay out.
  QHBoxLayout* makeButtons(bool helpBeforeCancel = false);
  // An entry bound to a text field of the buffer: shows the field's bytes,
  // writes every edit back, blank-padded to the field's width. Characters
  // that the code page cannot hold are refused as they are typed.
  QLineEdit* textEntry(const char* controlName, std::string* field, int width);
  // An entry that shows a value and cannot be typed into.
  QLineEdit* shownEntry(const char* controlName, const QString& text, int width);
  // Shows the buffer's fields in the bound entries again (when the window
  // opens: the controls are made before the procedure starts).
  void loadEntries();

  // Checks the buffer before OK saves it: false (after telling the user and
  // placing the focus) keeps the form open without saving.
  virtual bool checkBeforeSave() { return true; }

  // The control that gets the focus on opening and after a refused save.
  virtual QWidget* firstField() const = 0;
  void focusFirstField();

  // Closes with response 2 without asking (a list inside the form failed).
  void forceClose();

  void opened() override;
  bool canClose() override;
  FormRecord& record() { return record_; }

 private:
  void pressOk();
  bool saveAndDecide();

  FormRecord record_;
  CloseQuestion question_;
  std::vector<ui::TableUse> uses_;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* help_ = nullptr;
  bool giveUp_ = false;
  struct Bound {
    QLineEdit* edit;
    std::string* field;
  };
  std::vector<Bound> bound_;
};

// A TableUse over one of the program's dictionary tables.
ui::TableUse DictionaryTableUse(KeyedTable& table, const char* name);

// A form's put or delete: the dictionary's operation (&Dictionary::PutQrxfil40)
// under the wait cursor.
std::function<int()> WaitingOperation(int (Dictionary::*operation)());

}  // namespace vsk
