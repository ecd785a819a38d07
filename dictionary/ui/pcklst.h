#pragma once
// The pick list: the registered data files (Qrxfil40) in four orders, from
// which the user selects a file to scan or maintains the entries through the
// data-file definition form. One instance at a time.
//
// Opened with kSelectRequest, Select (button, double click or menu) closes
// the window with response 1 and the entry's whole name (DAT:DATFULL) in
// chosenName(); Close gives response 2. Without the select request Select is
// disabled.
#include <string>

#include "dictionary/ui/browselist.h"
#include "runtime/ui/procedure.h"

class QPushButton;
class QTabBar;

namespace vsk {

class PckLst : public ui::WindowProcedure {
  Q_OBJECT

 public:
  PckLst();

  BrowseList* list() const { return list_; }
  QTabBar* tabs() const { return tabs_; }
  // The whole name (DAT:DATFULL) of the entry selected, empty when none.
  const std::string& chosenName() const { return chosen_; }
  // A second pick command asked for the list: this one comes forward,
  // restored when minimised, with its page read again.
  void comeForward();

  static const char* const kListFormat;

 protected:
  void setUp() override;
  void opened() override;

 private:
  void selectEntry();

  BrowseList* list_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QPushButton* select_ = nullptr;
  std::string chosen_;
};

}  // namespace vsk
