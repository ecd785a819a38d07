#pragma once
// The data-file definition form: one Qrxfil40 entry (its description can be
// typed; name and prefix come from the scanner), with the entry's field and
// key definitions in two lists that open their own forms.
//
//   PckEdt form;
//   std::int32_t response = form.run(kChangeRequest);   // Qrxfil40's buffer holds the entry
//
// The lists keep their column formats in section "PckEdt" ("Browse:2",
// "Browse:4"); a version mark "Browse:2Ver" or "Browse:4Ver" that is not 0
// sets the list back to its designed format once and is reset to 0.
#include "dictionary/ui/browselist.h"
#include "dictionary/ui/formwindow.h"

#include <QLineEdit>
class QTabWidget;

namespace vsk {

class PckEdt : public UpdateFormWindow {
  Q_OBJECT

 public:
  PckEdt();

  BrowseList* fieldList() const { return fields_; }

  static const char* const kFieldFormat;
  static const char* const kKeyFormat;

 protected:
  void setUp() override;
  void closing() override;
  QWidget* firstField() const override { return desc_; }

 private:
  QTabWidget* tabs_ = nullptr;
  QLineEdit* desc_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* prefix_ = nullptr;
  BrowseList* fields_ = nullptr;
  BrowseList* keys_ = nullptr;
};

}  // namespace vsk
