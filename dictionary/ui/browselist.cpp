/*
 * Keeps a Qt table, which holds only the rows of one page, in step with a Browse that owns the
 * position in the data. A key, wheel turn, click or thumb move calls a Browse operation, and
 * afterMove then copies the resulting rows, selection and thumb back to the widgets. Insert,
 * Change and Delete run through act, which hands the form to the Browse. The flags stop loops:
 * syncing_ marks selection changes made by the program, sizing_ its width changes, and busy_ shuts
 * out input while a form is open. start has to run before keys, menu and actions have any effect.
 */
#include "dictionary/ui/browselist.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QWheelEvent>
#include <algorithm>

#include "dictionary/ui/screentext.h"
#include "runtime/fixedtext.h"
#include "runtime/globals.h"

namespace vsk {

namespace {

constexpr int kThumbTop = 1;
constexpr int kThumbBottom = 100;

// The items of a menu text, "~" for a disabled one, "-" for a separator.
void FillMenu(QMenu* menu, const std::string& text) {
  // Numbers run over the items but not the separators, and a disabled item uses one up: "~A|-|B"
  // gives A the number 1 and B the number 2. showPopupMenu casts this number to an Action, so the
  // order of the menu text must follow that enum.
  int number = 0;
  std::size_t start = 0;
  // The test is <= so that an empty item after a closing bar still counts; the last item sets
  // start to size + 1, which ends the loop.
  while (start <= text.size()) {
    std::size_t bar = text.find('|', start);
    if (bar == std::string::npos) bar = text.size();
    std::string item = text.substr(start, bar - start);
    start = bar + 1;
    if (item == "-") {
      menu->addSeparator();
      continue;
    }
    bool enabled = true;
    if (!item.empty() && item.front() == '~') {
      enabled = false;
      item.erase(0, 1);
    }
    QAction* a = menu->addAction(QString::fromStdString(item));
    a->setEnabled(enabled);
    a->setData(++number);
  }
}

}  // namespace

// The field list decides how many columns come out: surplus columns of the format are ignored.
std::vector<BrowseColumn> BrowseColumns(const char* format, std::initializer_list<const char*> fields) {
  std::vector<BrowseColumn> out;
  const auto parsed = ui::ParseListFormat(format);
  std::size_t i = 0;
  for (const char* f : fields) out.push_back({f, i < parsed.size() ? parsed[i++].picture : std::string()});
  return out;
}

QPushButton* ListButton(QWidget* parent, const char* controlName, const char* text, const char* tip,
                        ui::IconName icon) {
  auto* b = new QPushButton(ui::NamedIcon(icon), QString::fromLatin1(text), parent);
  b->setObjectName(QString::fromLatin1(controlName));
  b->setToolTip(QString::fromLatin1(tip));
  // In a dialog, Qt lets Enter press an auto-default button, which would compete with the list's
  // own use of the keys.
  b->setAutoDefault(false);
  return b;
}

BrowseList::BrowseList(std::unique_ptr<Browse> browse, const std::string& controlName, const std::string& format,
                       QWidget* parent)
    : QWidget(parent), browse_(std::move(browse)), designed_(format), columns_(ui::ParseListFormat(format)) {
  setObjectName(QString::fromStdString(controlName));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  view_ = new QTableView(this);
  model_ = new QStandardItemModel(this);
  // The column count is fixed here from the designed format, which is why applyFormat takes no
  // format with another count.
  model_->setColumnCount(static_cast<int>(columns_.size()));
  view_->setModel(model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The view's own bar could only scroll within the loaded page; thumb_ stands for the place in
  // the whole browse.
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  view_->setTabKeyNavigation(false);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
  view_->horizontalHeader()->setHighlightSections(false);
  view_->horizontalHeader()->setStretchLastSection(false);
  view_->setWordWrap(false);
  // Both filters are needed: key presses arrive at the view, wheel and resize events at its
  // viewport.
  view_->installEventFilter(this);
  view_->viewport()->installEventFilter(this);
  setFocusProxy(view_);
  layout->addWidget(view_);

  thumb_ = new QScrollBar(Qt::Vertical, this);
  thumb_->setRange(kThumbTop, kThumbBottom);
  thumb_->setSingleStep(1);
  thumb_->setPageStep(10);
  thumb_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(thumb_);

  // Needs the view and the model with its columns in place, since it sets headers and section
  // sizes.
  applyFormat(format);

  connect(thumb_, &QScrollBar::actionTriggered, this, [this](int a) { thumbAction(a); });
  // A drag moves the browse once, at the drop, and not at each position passed on the way.
  connect(thumb_, &QScrollBar::sliderReleased, this, [this] {
    afterMove(browse_->dragThumb(thumb_->sliderPosition()));
  });
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            // showPage sets the current row itself; without the syncing_ test that would come back
            // here as a user's choice and start another showPage.
            if (syncing_ || !current.isValid() || busy_) return;
            afterMove(browse_->select(current.row()));
          });
  // act works on the browse's selected row, not on this index: the press that began the double
  // click has already made the row current.
  connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    if (!index.isValid() || browse_->empty()) return;
    act(selecting_ ? Action::Select : Action::Change);
  });
  // Only a width changed outside the program's own sizing marks the column as the user's, after
  // which fitColumns leaves it alone.
  connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int) {
    if (!sizing_ && section >= 0 && static_cast<std::size_t>(section) < userSized_.size())
      userSized_[static_cast<std::size_t>(section)] = true;
  });
  connect(view_, &QTableView::customContextMenuRequested, this, [this](const QPoint& p) { showPopupMenu(p); });
}

// Members such as browse_ are destroyed before QWidget deletes its children, so a view left to its
// parent would outlive the browse its signals reach. busy_ keeps the selection handler quiet
// during the delete.
BrowseList::~BrowseList() {
  // The view goes first, while the browse it reports to still exists.
  busy_ = true;
  view_->removeEventFilter(this);
  view_->viewport()->removeEventFilter(this);
  delete view_;
  view_ = nullptr;
}

void BrowseList::applyFormat(const std::string& format) {
  std::vector<ui::ListColumn> parsed = ui::ParseListFormat(format);
  // Only the number of columns is compared. With three designed columns, a saved format of three
  // is taken with its headers and widths, while one of two is dropped whole.
  if (parsed.size() != ui::ParseListFormat(designed_).size()) parsed = ui::ParseListFormat(designed_);
  columns_ = std::move(parsed);
  for (std::size_t i = 0; i < columns_.size(); ++i)
    model_->setHeaderData(static_cast<int>(i), Qt::Horizontal, QString::fromStdString(columns_[i].header));
  sizing_ = true;
  ui::ApplyColumnWidths(view_->horizontalHeader(), columns_);
  sizing_ = false;
  const std::vector<ui::ListColumn> designed = ui::ParseListFormat(designed_);
  // The marks are rebuilt for the new format: with a designed width of 40, a saved 55 counts as
  // the user's and stays, while a saved 40 leaves the column free to grow.
  userSized_.assign(columns_.size(), false);
  for (std::size_t i = 0; i < columns_.size() && i < designed.size(); ++i)
    userSized_[i] = columns_[i].width != designed[i].width;
  fitColumns();
}

// A number's widest possible text has as many digits as its picture's width
// ("n6": six); a text column takes the widest text shown, a file name of any
// length whole. Columns only grow here, and never once the user sized them.
void BrowseList::fitColumns() {
  QHeaderView* header = view_->horizontalHeader();
  const QFontMetrics fm(view_->font());
  const int margin = 2 * fm.averageCharWidth();
  sizing_ = true;
  for (int c = 0; c < header->count() && c < static_cast<int>(columns_.size()); ++c) {
    if (c < static_cast<int>(userSized_.size()) && userSized_[static_cast<std::size_t>(c)]) continue;
    // Starting from the header's own hint keeps the heading readable even when the list is empty.
    int need = header->sectionSizeHint(c);
    for (int r = 0; r < model_->rowCount(); ++r) {
      if (const QStandardItem* item = model_->item(r, c)) need = std::max(need, fm.horizontalAdvance(item->text()) + margin);
    }
    const std::string& picture = columns_[static_cast<std::size_t>(c)].picture;
    if (!picture.empty() && (picture.front() == 'n' || picture.front() == 'N')) {
      // Reads the first run of digits in the picture: "n10.2" gives 10, because the point ends the
      // run. The column must then hold ten zeros plus the margin, and the count is capped at 40.
      int digits = 0;
      for (char ch : picture) {
        if (ch >= '0' && ch <= '9') digits = digits * 10 + (ch - '0');
        else if (digits > 0) break;
      }
      need = std::max(need, fm.horizontalAdvance(QString(std::min(digits, 40), QLatin1Char('0'))) + margin);
    }
    if (header->sectionSize(c) < need) header->resizeSection(c, need);
  }
  sizing_ = false;
}

// A column saved as 40 that fitColumns has grown is still written as 40. Writing the grown width
// would make applyFormat take it for the user's next time and stop the column from fitting its
// texts.
std::string BrowseList::currentFormat() const {
  std::vector<ui::ListColumn> cols = columns_;
  ui::ReadColumnWidths(view_->horizontalHeader(), cols);
  // A width the list chose for its texts is not the user's: the format keeps
  // the one it had, and the texts decide again next time.
  for (std::size_t i = 0; i < cols.size() && i < columns_.size() && i < userSized_.size(); ++i)
    if (!userSized_[i]) cols[i].width = columns_[i].width;
  return ui::WriteListFormat(cols);
}

void BrowseList::setSelect(bool offersSelect, bool selecting) {
  offersSelect_ = offersSelect;
  selecting_ = selecting;
}

void BrowseList::start(int order, bool fromBuffer) {
  // The page size comes before started_ is set, so that updatePageSize only stores it and does not
  // refresh a browse that has no position yet.
  updatePageSize();
  started_ = true;
  afterMove(browse_->start(order, fromBuffer));
}

void BrowseList::selectOrder(int order) {
  // Before the first start there is no page to reorder, so the call becomes the start itself,
  // without using the record buffer.
  if (!started_) return start(order, false);
  afterMove(browse_->selectOrder(order));
}

void BrowseList::refreshPage() {
  if (!started_) return;
  afterMove(browse_->refresh());
}

void BrowseList::act(Action action) {
  if (busy_ || !started_) return;
  if (action != Action::Insert && browse_->empty()) return;  // an empty list takes only Insert
  if (action == Action::Select) {
    if (!selecting_) return;
    emit selectRequested();
    return;
  }
  const std::int32_t request = action == Action::Insert   ? kInsertRequest
                               : action == Action::Change ? kChangeRequest
                                                          : kDeleteRequest;
  // The form may run for a long time and the list may be destroyed meanwhile; after update
  // returns, no member may be touched until this pointer has been tested.
  QPointer<BrowseList> self(this);
  // While the form is open, keys, wheel, menu and further actions are ignored, so the browse is
  // not moved in the middle of its own update.
  busy_ = true;
  const std::int32_t response = browse_->update(request, form_);
  if (!self) return;
  busy_ = false;
  // Shows the page as the update left it. This may emit readFailed, whose receiver may destroy the
  // list, hence the second test of self.
  afterMove(!browse_->failed());
  if (!self || browse_->failed()) return;
  view_->setFocus();
  // Sent whatever the response is, so receivers must look at it before assuming that a record
  // changed.
  emit updated(request, response);
}

QPushButton* BrowseList::actionButton(Action action, const std::string& controlName, QWidget* parent) {
  struct Face {
    const char* text;
    const char* tip;
    ui::IconName icon;
  };
  using ui::IconName;
  const Face face = action == Action::Insert   ? Face{"&Insert", "Add a New Record", IconName::Insert}
                    : action == Action::Change ? Face{"&Change", "Open Highlighted Record", IconName::Change}
                    : action == Action::Delete ? Face{"&Delete", "Delete Highlighted Record", IconName::Delete}
                                               : Face{"&Select", "Selects Highlighted Record", IconName::Select};
  QPushButton* b = ListButton(parent, controlName.c_str(), face.text, face.tip, face.icon);
  // The button stays enabled on an empty list, where act ignores the click. With the list as the
  // connection's context, a button that outlives it does nothing.
  connect(b, &QPushButton::clicked, this, [this, action] { act(action); });
  return b;
}

// The menu is built anew for each call because its items depend on whether the browse is empty at
// that moment.
QMenu* BrowseList::makePopupMenu(QWidget* parent) const {
  auto* menu = new QMenu(parent);
  FillMenu(menu, PopupMenuText(!browse_->empty(), offersSelect_, selecting_));
  return menu;
}

void BrowseList::showPopupMenu(const QPoint& pos) {
  if (!started_ || busy_) return;
  QPointer<BrowseList> self(this);
  QMenu* menu = makePopupMenu(this);
  QAction* chosen = menu->exec(view_->viewport()->mapToGlobal(pos));
  // A menu dismissed without a choice gives 0, which the range test below rejects. The number is
  // read before the menu is deleted, since the chosen item belongs to the menu.
  const int item = chosen ? chosen->data().toInt() : 0;
  delete menu;
  if (!self || item < 1 || item > 4) return;
  act(static_cast<Action>(item));
}

std::vector<std::vector<QString>> BrowseList::shownRows() const {
  std::vector<std::vector<QString>> out;
  for (int r = 0; r < model_->rowCount(); ++r) {
    std::vector<QString> row;
    for (int c = 0; c < model_->columnCount(); ++c) {
      const QStandardItem* item = model_->item(r, c);
      // A missing item becomes an empty text, so each row has as many cells as the model has
      // columns.
      row.push_back(item ? item->text() : QString());
    }
    out.push_back(std::move(row));
  }
  return out;
}

// The page is redrawn even after a failure. readFailed needs both a false result and a failed
// browse, and goes out once in the list's life, because failedSignalled_ is not reset; a false
// result alone only redraws.
void BrowseList::afterMove(bool ok) {
  showPage();
  if (!ok && browse_->failed() && !failedSignalled_) {
    failedSignalled_ = true;
    emit readFailed();
  }
}

void BrowseList::showPage() {
  syncing_ = true;
  const std::vector<BrowseRow>& rows = browse_->rows();
  // Shrinking the count drops rows left from a longer page; the rows that remain get new items
  // below.
  model_->setRowCount(static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      // A row with fewer cells than the list has columns shows blanks in the rest.
      const std::string cell = c < rows[r].cells.size() ? rows[r].cells[c] : std::string();
      // Left-aligned columns: the picture's trailing blanks are not shown.
      auto* item = new QStandardItem(ScreenText(Clip(cell)));
      item->setEditable(false);
      // The model takes ownership of the item and deletes the one it replaces.
      model_->setItem(static_cast<int>(r), static_cast<int>(c), item);
    }
  }
  if (browse_->selected() >= 0) {
    const QModelIndex index = model_->index(browse_->selected(), 0);
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    view_->selectionModel()->clearSelection();
  }
  const QSignalBlocker block(thumb_);
  thumb_->setValue(browse_->thumb());
  syncing_ = false;
  // New texts may be wider than those of the page before, so the columns are fitted after each
  // redraw.
  fitColumns();
}

void BrowseList::updatePageSize() {
  // Only whole rows count: a viewport 215 high with rows of 20 holds 10. Both limits of 1 avoid a
  // division by zero and a page of no rows.
  const int rowHeight = std::max(1, view_->verticalHeader()->defaultSectionSize());
  const int rows = std::max(1, view_->viewport()->height() / rowHeight);
  // Resizing the width alone, or by less than a row, ends here without reading again.
  if (rows == browse_->pageSize()) return;
  browse_->setPageSize(rows);
  // While a form is open only the new size is kept, and the browse is not read under it.
  if (started_ && !busy_) afterMove(browse_->refresh());
}

void BrowseList::thumbAction(int action) {
  if (!started_ || busy_) return;
  bool ok = true;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: ok = browse_->lineDown(); break;
    case QAbstractSlider::SliderSingleStepSub: ok = browse_->lineUp(); break;
    case QAbstractSlider::SliderPageStepAdd: ok = browse_->pageDown(); break;
    case QAbstractSlider::SliderPageStepSub: ok = browse_->pageUp(); break;
    case QAbstractSlider::SliderToMinimum: ok = browse_->top(); break;
    case QAbstractSlider::SliderToMaximum: ok = browse_->bottom(); break;
    case QAbstractSlider::SliderMove:
      if (thumb_->isSliderDown()) return;  // the drop decides
      ok = browse_->dragThumb(thumb_->sliderPosition());
      break;
    default: return;
  }
  afterMove(ok);
  // Qt takes the slider position as the bar's value once this slot returns, so the browse's thumb
  // is put there last. A line step from 50 proposes 51, but the bar stays at 50 if the browse
  // still reports 50.
  thumb_->setSliderPosition(browse_->thumb());
}

bool BrowseList::eventFilter(QObject* watched, QEvent* event) {
  // Returning true below ends the event here; false lets the view handle it as well.
  if (!view_) return QWidget::eventFilter(watched, event);
  if (watched == view_->viewport() && event->type() == QEvent::Resize) {
    updatePageSize();
    // The view still needs the event to lay itself out.
    return false;
  }
  if (watched == view_->viewport() && event->type() == QEvent::Wheel) {
    if (started_ && !busy_) {
      // Only the sign counts: one wheel event moves one line, however large its angle.
      const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
      if (dy > 0) afterMove(browse_->lineUp());
      else if (dy < 0) afterMove(browse_->lineDown());
    }
    // Taken even when nothing moved, or the table would scroll by itself within the page.
    return true;
  }
  if (watched == view_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (!started_ || busy_) return true;
    // Keys of the numeric pad carry an extra modifier; without removing it, Ctrl with the pad's
    // Home would not compare equal to plain Ctrl.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    switch (key->key()) {
      // The table's own arrow keys would stop at the edge of the page, whereas the browse can
      // bring in further records.
      case Qt::Key_Up: afterMove(browse_->lineUp()); return true;
      case Qt::Key_Down: afterMove(browse_->lineDown()); return true;
      case Qt::Key_PageUp: afterMove(browse_->pageUp()); return true;
      case Qt::Key_PageDown: afterMove(browse_->pageDown()); return true;
      // Home and End without Ctrl are swallowed too, so the table does not move its current cell.
      case Qt::Key_Home:
        if (ctrl) afterMove(browse_->top());
        return true;
      case Qt::Key_End:
        if (ctrl) afterMove(browse_->bottom());
        return true;
      case Qt::Key_Insert: act(Action::Insert); return true;
      case Qt::Key_Delete: act(Action::Delete); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (ctrl) {
          act(Action::Change);
          return true;
        }
        // Plain Enter is no action of the list and goes on to the view.
        return false;
      default: break;
    }
    const QString text = key->text();
    if ((mods == Qt::NoModifier || mods == Qt::ShiftModifier) && text.size() == 1) {
      const char16_t c = text.at(0).unicode();
      // Printable ASCII only, 0x20 to 0x7e: Shift+A reaches locate as 'A', while control
      // characters and accented letters are left to the view.
      if (c >= 0x20 && c < 0x7f) {
        afterMove(browse_->locate(static_cast<char>(c)));
        return true;
      }
    }
    return false;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vsk
