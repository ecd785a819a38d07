#pragma once
// The two option windows: Setup Options (Vskopt), which sets and stores the
// default open mode GLO::READONLY, and Scanner Screen Options (scanopts),
// which sets the open mode GLO::READOPT and chooses the code page of the scan
// being started.
#include <string>

#include "runtime/codepage.h"
#include "runtime/ui/procedure.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace vsk::shell {

// "Setup Options": an MDI child. Its check box is bound to GLO::READONLY
// itself, so a change followed by Cancel holds for the rest of the run; OK
// also writes "Options"/"ReadOnly" and resets GLO::READOPT.
class Vskopt : public ui::WindowProcedure {
  Q_OBJECT

 public:
  Vskopt();

 protected:
  void opened() override;
  void refresh() override;

 private:
  QTabWidget* tabs_;
  QCheckBox* readOnly_;
  QComboBox* codePage_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QPushButton* help_;
};

// "Scanner Screen Options": a modal window shown before every scan; its check
// box is bound to GLO::READOPT. It shows the code page it is given, and
// codePage() is the one chosen. OK and the close box both go on with the scan.
// Its first line names the file it is for (several files on the command line
// each get their own). For a file that opens read only by default (owned, or
// locked or read only by its header) a line under the box says why.
class scanopts : public ui::WindowProcedure {
  Q_OBJECT

 public:
  explicit scanopts(const std::string& path = {}, const std::string& readOnlyReason = {},
                    CodePage codePage = CodePage::CP437);
  CodePage codePage() const { return chosen_; }

 protected:
  void opened() override;
  void refresh() override;

 private:
  QCheckBox* readOpt_;
  QComboBox* codePage_;
  QLabel* ownedNote_ = nullptr;
  QPushButton* ok_;
  CodePage chosen_;
};

// Reads "Options"/"ReadOnly" into GLO::READONLY (a value that is not a number
// reads as 0) and sets GLO::READOPT to it; reads "Options"/"CodePage" into
// GLO::CODEPAGE (CP437 for a name it does not know).
void LoadOpenMode();

}  // namespace vsk::shell
