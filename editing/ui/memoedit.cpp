#include "editing/ui/memoedit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "editing/memotext.h"
#include "editing/ui/reports.h"
#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/ui/dialogunits.h"

namespace vsk {

namespace {

// The window's definition, in dialog units.
constexpr int kWidth = 260, kHeight = 150;
const QRect kHelpRect(4, 4, 50, 14);
// Two lines beside Help: the limit note is longer than one line at the
// definition's width.
const QRect kNoteRect(58, 2, 198, 19);
const QRect kTextRect(4, 22, 200, 124);
const QRect kOkRect(208, 22, 48, 14);
const QRect kCancelRect(208, 40, 48, 14);

QString TitleName(const std::string& shortName) {
  // SHORTNAME is a 12-character text: shorter names keep their trailing blanks.
  return QString::fromStdString(shortName).leftJustified(12, QLatin1Char(' '));
}

}  // namespace

Memoedit::Memoedit(MemoAccess memo, std::int32_t memoPointer, std::string shortName, bool readOnly, CodePage cp,
                   QWidget* parent)
    : WindowProcedure("Memoedit", "~Editing_a_Memo", parent),
      memo_(std::move(memo)),
      pointer_(memoPointer),
      shortName_(std::move(shortName)),
      readOnly_(readOnly),
      cp_(cp) {
  setWindowTitle(QStringLiteral("Edit Memo"));

  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("?MEMOVAR"));
  text_->setGeometry(ui::DluToPixels(kTextRect));

  help_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), QStringLiteral("Help"), this);
  help_->setObjectName(QStringLiteral("?BUTTON3"));
  help_->setGeometry(ui::DluToPixels(kHelpRect));
  help_->setAutoDefault(false);
  setHelpButton(help_);

  ok_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("?OKBUTTON"));
  ok_->setGeometry(ui::DluToPixels(kOkRect));
  ok_->setStatusTip(QStringLiteral("Save this record"));
  ok_->setToolTip(QStringLiteral("Save Changes"));
  ok_->setAutoDefault(false);

  cancel_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("?CANCELBUTTON"));
  cancel_->setGeometry(ui::DluToPixels(kCancelRect));
  cancel_->setStatusTip(QStringLiteral("Cancel any changes"));
  cancel_->setAutoDefault(false);

  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("?MEMONOTE"));
  note_->setGeometry(ui::DluToPixels(kNoteRect));
  note_->setWordWrap(true);
  note_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  note_->hide();

  // The Enter key stays with the text (new lines); Esc presses Cancel.
  setOkCancel(nullptr, cancel_);
  keepRightDistance(ok_);
  keepRightDistance(cancel_);
  setDefinitionSize(kWidth, kHeight);
  setMinimumSize(ui::DluToPixels(QSize(kOkRect.width() + 80, kCancelRect.bottom() + 30)));
  baseSize_ = size();
  baseTextRect_ = text_->geometry();
  baseNoteWidth_ = note_->width();

  connect(ok_, &QPushButton::clicked, this, [this] { okPressed(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { closeWindow(); });
  connect(text_->document(), &QTextDocument::contentsChange, this,
          [this](int from, int removed, int added) { contentsChanged(from, removed, added); });
  connect(text_, &QPlainTextEdit::textChanged, this, [this] { textChanged(); });
}

void Memoedit::setUp() {
  std::string bytes;
  ClearLastError();
  const int rc = memo_.read ? memo_.read(pointer_, bytes) : kNotOpen;
  readable_ = rc == 0;
  if (readable_) {
    block_ = bytes;
    shownText_ = MemoTextFromBytes(block_, cp_);
    // The chain's blocks, and the file's memo length, bound the text; a memo
    // that already runs past that length may keep what it has.
    capacity_ = block_.size();
    if (memo_.limit > 0) capacity_ = std::min(capacity_, std::max(memo_.limit, MemoStoredLength(shownText_)));
  } else {
    // Nothing of another block may be shown, nor written back to this one.
    block_.clear();
    capacity_ = 0;
    shownText_.clear();
    note_->setText(QString::fromStdString("Memo block " + std::to_string(pointer_) +
                                          " cannot be read (" + FailureReason(rc) + "); nothing can be saved."));
    note_->setToolTip(note_->text());
    note_->show();
    text_->setReadOnly(true);
  }
  updating_ = true;
  text_->setPlainText(QString::fromStdString(shownText_));
  updating_ = false;
  edited_ = false;

  QString title = QStringLiteral("Edit Memo ") + TitleName(shortName_);
  if (readOnly_) title += QStringLiteral(" Read Only!");
  setWindowTitle(title);
  ok_->setEnabled(!readOnly_ && readable_);
}

void Memoedit::opened() { text_->setFocus(); }

// Cancel, Esc and the close box drop a change only when the user agrees.
bool Memoedit::canClose() {
  if (stored_ || !edited_ || editorText().toStdString() == shownText_) return true;
  if (StandardMessage(23) == Button::Yes) return true;
  text_->setFocus();
  return false;
}

void Memoedit::resizeEvent(QResizeEvent* event) {
  WindowProcedure::resizeEvent(event);
  if (!text_ || !baseSize_.isValid()) return;
  const QSize delta = size() - baseSize_;
  text_->setGeometry(baseTextRect_.x(), baseTextRect_.y(), std::max(baseTextRect_.width() + delta.width(), 20),
                     std::max(baseTextRect_.height() + delta.height(), 20));
  note_->resize(std::max(baseNoteWidth_ + delta.width(), 20), note_->height());
}

// The document's text with each line break as "\n", every other character as
// it is (toPlainText would turn a no-break space, a byte of the code page,
// into a blank).
QString Memoedit::editorText() const {
  QString raw = text_->document()->toRawText();
  for (QChar& c : raw) {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
  }
  return raw;
}

void Memoedit::contentsChanged(int from, int /*removed*/, int added) {
  changeFrom_ = from;
  changeAdded_ = added;
}

void Memoedit::textChanged() {
  if (updating_) return;
  edited_ = true;
  const QString now = editorText();
  if (MemoStoredLength(now.toStdString()) <= capacity_) return;
  // Too long: keep what fits of the text just typed or pasted, and all of
  // the text that was there before.
  const int from = std::clamp(changeFrom_, 0, static_cast<int>(now.size()));
  const int added = std::clamp(changeAdded_, 0, static_cast<int>(now.size()) - from);
  const std::size_t fixed =
      MemoStoredLength(now.left(from).toStdString()) + MemoStoredLength(now.mid(from + added).toStdString());
  updating_ = true;
  if (fixed <= capacity_) {
    const int keep = static_cast<int>(
        QString::fromStdString(CutMemoText(now.mid(from, added).toStdString(), capacity_ - fixed)).size());
    QTextCursor cut(text_->document());
    cut.setPosition(from + keep);
    cut.setPosition(from + added, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    QTextCursor at = text_->textCursor();
    at.setPosition(from + keep);
    text_->setTextCursor(at);
  } else {
    text_->setPlainText(QString::fromStdString(CutMemoText(now.toStdString(), capacity_)));
    text_->moveCursor(QTextCursor::End);
  }
  updating_ = false;
  sayWhatFits();
}

// Typing past the memo's room is refused where the user looks: the note
// above the text says how much fits.
void Memoedit::sayWhatFits() {
  note_->setText(QString::fromStdString(MemoLimitMessage(capacity_) + " What was typed past that was not taken."));
  note_->setToolTip(note_->text());
  note_->show();
}

void Memoedit::okPressed() {
  if (!ok_->isEnabled()) return;
  const std::string current = edited_ ? editorText().toStdString() : shownText_;
  const MemoStore store = MemoBytesFromText(block_, shownText_, current, cp_, capacity_);
  if (!store.ok) {
    ShowWarning("Memo Not Saved", store.message);
    text_->setFocus();
    return;
  }
  if (store.changed && memo_.save) {
    ClearLastError();
    const MemoSaveReport r = memo_.save(pointer_, block_, store.bytes);
    if (r.end == SaveEnd::Refused && r.title == "Record Changed") {
      // The memo as it is now; what was typed stays on the clipboard.
      QGuiApplication::clipboard()->setText(editorText());
      ShowWarning(r.title, r.text + " The memo is shown as it is now; your text is on the clipboard.");
      setUp();
      text_->setFocus();
      return;
    }
    if (r.end != SaveEnd::Saved) {
      if (r.end == SaveEnd::Failed)
        ShowWarning("Memo Write Error", "The memo was not saved in " + memo_.fileName + ".  Error: " +
                                            FailureReason(r.rc) + ".");
      else
        ShowWarning(r.title, r.text);
      text_->setFocus();
      return;
    }
    stored_ = true;
    block_ = store.bytes;
  } else if (store.changed) {
    ClearLastError();
    const int rc = memo_.write ? memo_.write(pointer_, store.bytes) : kNotOpen;
    if (rc != 0) {
      ShowWarning("Memo Write Error", "The memo was not saved in " + memo_.fileName + ".  Error: " +
                                          FailureReason(rc) + ".");
      text_->setFocus();
      return;
    }
    stored_ = true;
    block_ = store.bytes;
  }
  closeWindow();
}

}  // namespace vsk
