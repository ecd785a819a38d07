#pragma once
// The field list window structtbl ("Fields"): the field definitions of the
// file a scanner shows, in four orders, each kept to the file's number; its
// Change (and the Insert and Delete keys and menu items) opens the field
// definition form. Modal over the scanner.
//
// What the scanner calls. Both return when the window closes, so that the
// scanner then reloads its field table from the dictionary.
#include <cstdint>
#include <string>
#include <string_view>

#include "dictionary/ui/browselist.h"
#include "runtime/ui/procedure.h"

class QPushButton;
class QTabBar;

namespace vsk {

// The Format button: the field list over the definitions of data file
// datnumb (the scanned file's DAT:DATNUMB); shortName is the scanner's
// SHORTNAME, handed to the field definition form. Returns the window's response.
std::int32_t OpenFieldList(std::int32_t datnumb, const std::string& shortName);

// The structure listing's Enter or double click: the definition of data file
// datnumb whose name is the first 16 characters of the listing line, found
// through FIE:KEY2, opened for change with shortName. Returns the form's
// response, or kNoResponse (0) when no definition has that name.
std::int32_t ChangeFieldFromListing(std::int32_t datnumb, std::string_view line, const std::string& shortName);

class structtbl : public ui::WindowProcedure {
  Q_OBJECT

 public:
  structtbl(std::int32_t datnumb, std::string shortName);

  BrowseList* list() const { return list_; }
  QTabBar* tabs() const { return tabs_; }

  static const char* const kListFormat;

 protected:
  void setUp() override;
  void opened() override;

 private:
  std::int32_t datnumb_;
  std::string shortName_;
  BrowseList* list_ = nullptr;
  QTabBar* tabs_ = nullptr;
};

}  // namespace vsk
