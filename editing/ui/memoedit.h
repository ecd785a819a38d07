#pragma once
// The memo editor Memoedit: shows a record's whole memo, over as many blocks
// as its chain has, and stores it back into the same blocks when OK is
// pressed, at once and whatever the record form does afterwards. Cancel
// stores nothing.
//
// The text is at most what the chain's blocks hold (252 stored bytes a block;
// a line break takes two), and at most the file's memo length: the memo file
// never grows. Typing or pasting past that keeps only what fits of the new
// text, and the note above the text says how many characters fit. A text the
// user did not change is not written. When the chain cannot be read (a memo
// pointer past the end of the memo file, a link out of it), the editor shows
// an empty text, a one-line note saying so, and OK stays disabled, so nothing
// is written to blocks the file does not hold. A write that fails is reported
// with its reason and the editor stays open. A memo another program changed
// since it was shown is not written: the editor then shows the memo as it is
// now, and the text typed goes to the clipboard, so that nothing typed is
// lost. A memo whose blocks another program locks is not written either, and
// the editor stays as it is. Cancel, Esc and the close box ask before a
// changed text is dropped.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "editing/recordsave.h"
#include "runtime/codepage.h"
#include "runtime/ui/procedure.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vsk {

// How the editor reaches the memo file: the text bytes of the blocks of the
// memo that starts at block p, all of them one after the other.
struct MemoAccess {
  std::function<int(std::int64_t p, std::string& text)> read;         // 0 or the error
  std::function<int(std::int64_t p, std::string_view text)> write;    // as many bytes as read; 0 or the error
  // When given, OK saves through it instead of write: the chain is written
  // only while it still holds oldText (editing/recordsave.h).
  std::function<MemoSaveReport(std::int64_t p, const std::string& oldText, const std::string& newText)> save;
  std::string fileName;  // the memo file's name, for messages
  std::size_t limit = 0;  // the most characters a memo of the file holds (its header's memo length); 0: no limit
};

class Memoedit : public ui::WindowProcedure {
  Q_OBJECT

 public:
  // memoPointer: the memo's first block. shortName: SHORTNAME of the scan.
  Memoedit(MemoAccess memo, std::int32_t memoPointer, std::string shortName, bool readOnly, CodePage cp,
           QWidget* parent = nullptr);

  // True once OK has written the block.
  bool stored() const { return stored_; }

 protected:
  void setUp() override;
  void opened() override;
  bool canClose() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void okPressed();
  void contentsChanged(int from, int removed, int added);
  void textChanged();
  void sayWhatFits();
  QString editorText() const;

  MemoAccess memo_;
  std::int32_t pointer_ = 0;
  std::string shortName_;
  bool readOnly_ = false;
  CodePage cp_ = CodePage::CP437;

  std::string block_;      // the chain's text bytes as read
  std::size_t capacity_ = 0;  // the most bytes the text may store
  std::string shownText_;  // the text the editor opened with
  bool readable_ = false;
  bool edited_ = false;     // the user changed the text
  bool updating_ = false;   // the editor itself is changing the text
  bool stored_ = false;
  int changeFrom_ = 0, changeAdded_ = 0;

  QPlainTextEdit* text_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* help_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QSize baseSize_;      // the window's size in its definition, in pixels
  QRect baseTextRect_;  // ?MEMOVAR's place then
  int baseNoteWidth_ = 0;  // ?MEMONOTE's width then
};

}  // namespace vsk
