/*
 * Shows one page of a Grid in a table and turns keys, wheel and scroll bar into requests for
 * moves. The model keeps no cell texts, just a row count, and asks the grid for each cell as it is
 * drawn; after the grid has changed, sync() brings that count and the views up to date. A request
 * goes out as moveRequested, and the new position comes back through sync() and setThumb(). Rows
 * and columns count from 0 in the model and from 1 in the grid, so each call across adds 1.
 * detach() must come before the grid is destroyed.
 */
#include "scanner/ui/recordlist.h"

#include <QMouseEvent>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "runtime/ui/dialogunits.h"

namespace vsk {

namespace {
// One column ahead of the grid's fields: model column 0, which is treated apart in alignment() and
// in the tool tips.
constexpr int kColumns = kGridFields + 1;

// A right-aligned value too wide for its column loses its first characters,
// not its last, so the lowest digits of a number stay in view.
class CellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    // The base class goes first, because it fills in displayAlignment from the model.
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->displayAlignment & Qt::AlignRight) option->textElideMode = Qt::ElideLeft;
  }
};

// Pixels to horizontal dialog units, four to the base character width, rounded up: 50 px at 7 px a
// character is 28.57, so 29. A width of 0 or less is replaced by 8 to keep the division valid.
int FittingDlu(double px) {
  const double perChar = ui::DialogBase().charWidth;
  return static_cast<int>(std::ceil(px * 4.0 / (perChar > 0 ? perChar : 8.0)));
}
}  // namespace

// --- RecordModel ----------------------------------------------------------------

RecordModel::RecordModel(const Grid& grid, QObject* parent) : QAbstractTableModel(parent), grid_(&grid) {}

// Pointer and count change inside the reset, so the views drop their indexes and ask again. From
// then on the model answers with no rows and empty values.
void RecordModel::detach() {
  beginResetModel();
  grid_ = nullptr;
  rows_ = 0;
  endResetModel();
}

// The count last announced to the views, not the grid's present one: Qt requires that it change
// between the begin and end calls in sync(). A valid parent gives 0, as cells of a table have no
// children.
int RecordModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int RecordModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

Qt::Alignment RecordModel::alignment(int column) const {
  if (column == 0 || !grid_) return Qt::AlignLeft | Qt::AlignVCenter;
  const GridColumn* c = grid_->Column(column + 1);
  const Qt::Alignment h = c && c->align == 'R' ? Qt::AlignRight : Qt::AlignLeft;
  return h | Qt::AlignVCenter;
}

QVariant RecordModel::data(const QModelIndex& index, int role) const {
  // Both counts are tested, since the grid may have shrunk before sync() is called. With rows_ at
  // 20 and 12 rows in the grid, rows 12 to 19 give empty values instead of reaching past its page.
  if (!grid_ || !index.isValid() || index.row() >= rows_ || index.row() >= grid_->rowCount()) return {};
  const int row = index.row() + 1;
  switch (role) {
    case Qt::DisplayRole: {
      // Cells are blank-padded texts; shown without the padding, so a value
      // that fits its column is not cut short by blanks behind it.
      QString text = QString::fromStdString(grid_->CellText(row, index.column() + 1));
      // A text of blanks alone ends at 0 and becomes empty.
      qsizetype end = text.size();
      while (end > 0 && text.at(end - 1) == u' ') --end;
      text.truncate(end);
      return text;
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(alignment(index.column()));
    // The tip is escaped before it goes into the paragraph, so that a "<" in a record's data is
    // shown as such and not read as markup.
    case Qt::ToolTipRole:
      if (index.column() == 0 && grid_->row(row).unreadable) return QString("The file does not hold this record");
      // As rich text, so that a long array's text wraps inside the screen.
      if (const std::string tip = grid_->CellTip(row, index.column() + 1); !tip.empty())
        return QStringLiteral("<p>%1</p>").arg(QString::fromStdString(tip).toHtmlEscaped());
      return {};
    default:
      return {};
  }
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (!grid_ || orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
  if (role == Qt::DisplayRole) return QString::fromStdString(grid_->HeaderText(section + 1));
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignment(section));
  return {};
}

// Going from 10 rows to 14 announces 10 to 13 as inserted; going back announces the same rows as
// removed. The rows that remain may hold other records now, so the whole page is reported as
// changed as well.
void RecordModel::sync() {
  if (!grid_) return;
  const int rows = grid_->rowCount();
  if (rows > rows_) {
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    beginRemoveRows({}, rows, rows_ - 1);
    rows_ = rows;
    endRemoveRows();
  }
  // An empty page is left out: there is no valid last index to report.
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, kColumns - 1));
  emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

// --- RecordList -----------------------------------------------------------------

RecordList::RecordList(QWidget* parent) : QTableView(parent) {
  setObjectName("?LIST");
  setAccessibleName("Scanning Data");
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setWordWrap(false);
  // Tab leaves the list for the next control instead of walking through the cells.
  setTabKeyNavigation(false);
  verticalHeader()->hide();
  // Rows have one fixed height, which rowsThatFit() relies on when it divides.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setMinimumSectionSize(4);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(true);
  setItemDelegate(new CellDelegate(this));
}

// With a text of 50 px and a focus margin of 2, this is 50 + 2 * 3 + 2 = 58 px; at 8 px a
// character that makes 29 units.
int RecordList::cellWidth(const QString& text) const {
  // The item view's text margin on each side, and one pixel the view keeps
  // for its grid line.
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  return FittingDlu(QFontMetricsF(font()).horizontalAdvance(text) + 2 * margin + 2);
}

// Measured with the header's own font and margin, which may differ from those of the cells.
int RecordList::headerWidth(const QString& text) const {
  const QHeaderView* h = horizontalHeader();
  const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
  return FittingDlu(QFontMetricsF(h->font()).horizontalAdvance(text) + 2 * margin + 2);
}

// A row cut off at the bottom does not count: 210 px at 20 px a row gives 10. The row height is
// held to at least 1 so that the division is valid.
int RecordList::rowsThatFit() const {
  const int rowHeight = std::max(verticalHeader()->defaultSectionSize(), 1);
  return std::max(viewport()->height() / rowHeight, 1);
}

void RecordList::mousePressEvent(QMouseEvent* event) {
  // Set before the base class handles the click, because the selection changes inside that call
  // and its slots ask extending(). It is cleared right after.
  extending_ = event->modifiers() & Qt::ShiftModifier;
  QTableView::mousePressEvent(event);
  extending_ = false;
}

void RecordList::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  extending_ = event->modifiers() & Qt::ShiftModifier;
  // Clears the flag on each way out of the function, the early returns included, and not before
  // the slots of the emitted signals have run.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{extending_};
  switch (event->key()) {
    case Qt::Key_Up: emit moveRequested(GridMove::Up); return;
    case Qt::Key_Down: emit moveRequested(GridMove::Down); return;
    case Qt::Key_PageUp: emit moveRequested(GridMove::PageUp); return;
    case Qt::Key_PageDown: emit moveRequested(GridMove::PageDown); return;
    // Without Ctrl, Home and End go on to the table view's own handling.
    case Qt::Key_Home:
      if (ctrl) {
        emit moveRequested(GridMove::Top);
        return;
      }
      break;
    case Qt::Key_End:
      if (ctrl) {
        emit moveRequested(GridMove::Bottom);
        return;
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      emit changeRequested();
      return;
    default:
      break;
  }
  // The view handles the key first, so the slots of otherKey() see the selection as it is
  // afterwards.
  QTableView::keyPressEvent(event);
  emit otherKey();
}

// One notch is 120 units and gives as many moves as the system's lines setting, at least one.
// Smaller turns add up: three events of 50 make 150, which is one notch with 30 left over for the
// next event.
void RecordList::wheelEvent(QWheelEvent* event) {
  wheelRest_ += event->angleDelta().y();
  const int lines = std::max(QApplication::wheelScrollLines(), 1);
  while (wheelRest_ >= 120) {
    wheelRest_ -= 120;
    for (int i = 0; i < lines; ++i) emit moveRequested(GridMove::Up);
  }
  while (wheelRest_ <= -120) {
    wheelRest_ += 120;
    for (int i = 0; i < lines; ++i) emit moveRequested(GridMove::Down);
  }
  // Accepted even if no move came of it, so that the turn is not passed on to the parent.
  event->accept();
}

void RecordList::contextMenuEvent(QContextMenuEvent* event) {
  QPoint at = event->pos();
  // Asked for by keyboard, the menu opens at the centre of the current cell, or at the top left
  // corner when there is none.
  if (event->reason() != QContextMenuEvent::Mouse) {
    const QModelIndex current = currentIndex();
    at = current.isValid() ? visualRect(current).center() : QPoint(0, 0);
  }
  emit menuRequested(at);
  event->accept();
}

bool RecordList::viewportEvent(QEvent* event) {
  const bool handled = QTableView::viewportEvent(event);
  if (event->type() == QEvent::Resize) {
    const int rows = rowsThatFit();
    // Sent just when the number of whole rows changes: from 210 to 215 px at 20 px a row nothing
    // is sent. lastRows_ starts at 0 and at least one row is reported, so the first resize sends
    // the signal.
    if (rows != lastRows_) {
      lastRows_ = rows;
      emit rowsThatFitChanged(rows);
    }
  }
  return handled;
}

void RecordList::scrollTo(const QModelIndex& index, ScrollHint hint) {
  // The base class may scroll both ways. Its horizontal part is kept; the vertical one is taken
  // back so that the page's first row stays at the top.
  QTableView::scrollTo(index, hint);
  verticalScrollBar()->setValue(0);
}

// --- RecordScrollBar ------------------------------------------------------------

RecordScrollBar::RecordScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
  setObjectName("?LIST:SCROLLBAR");
  setRange(0, 100);
  setSingleStep(1);
  setPageStep(10);
  // A click on the bar leaves the keyboard focus where it was, so the list's keys go on working.
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int a) { action(a); });
  connect(this, &QAbstractSlider::sliderReleased, this, [this] { released(); });
}

void RecordScrollBar::setThumb(int thumb) {
  thumb_ = thumb;
  // While the user holds the thumb, the new position is just stored; released() shows it later.
  // Moving it now would pull it from under the mouse.
  if (isSliderDown()) return;
  const QSignalBlocker block(this);
  setValue(thumb);
}

void RecordScrollBar::action(int a) {
  switch (a) {
    case SliderSingleStepAdd: emit moveRequested(GridMove::Down); break;
    case SliderSingleStepSub: emit moveRequested(GridMove::Up); break;
    case SliderPageStepAdd: emit moveRequested(GridMove::PageDown); break;
    case SliderPageStepSub: emit moveRequested(GridMove::PageUp); break;
    case SliderToMinimum: emit moveRequested(GridMove::Top); break;
    case SliderToMaximum: emit moveRequested(GridMove::Bottom); break;
    default: return;  // a drag is decided when the thumb is let go
  }
  // The position the action would give is replaced by the grid's thumb.
  setSliderPosition(thumb_);
}

void RecordScrollBar::released() {
  // Read before the thumb is put back below. When dragging is off, 25 or less asks for the top and
  // 75 or more for the bottom; at 60 no move is asked for and the thumb returns.
  const int at = sliderPosition();
  if (draggable_)
    emit dragged(at);
  else if (at <= 25)
    emit moveRequested(GridMove::Top);
  else if (at >= 75)
    emit moveRequested(GridMove::Bottom);
  const QSignalBlocker block(this);
  setValue(thumb_);
}

}  // namespace vsk
