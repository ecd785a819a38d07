#pragma once
// The record grid's widgets: a model that holds exactly the grid's one page of
// rows, the list "?LIST" that shows it without scrolling vertically by itself,
// and the separate vertical scroll bar that shows the grid's scroll thumb.
// The keys, the wheel and the scroll bar's actions become the grid's own
// moves (signal moveRequested); the window carries them out.
#include <QAbstractTableModel>
#include <QScrollBar>
#include <QTableView>

#include "scanner/grid.h"

namespace vsk {

// The grid's moves as the list asks for them.
enum class GridMove { Up, Down, PageUp, PageDown, Top, Bottom };

class RecordModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit RecordModel(const Grid& grid, QObject* parent = nullptr);

  // The grid goes before the window (the scan has closed): nothing to show.
  void detach();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Tells the views that the grid's page or columns changed. Rows are added
  // or removed at the end, so the views keep their column widths.
  void sync();

 private:
  Qt::Alignment alignment(int column) const;

  const Grid* grid_;
  int rows_ = 0;
};

// "?LIST": the page of rows. Up, Down, Page Up, Page Down, Ctrl+Home,
// Ctrl+End and the wheel ask for the grid's moves; Enter asks for Change.
class RecordList : public QTableView {
  Q_OBJECT

 public:
  explicit RecordList(QWidget* parent = nullptr);

  // The rows that fit into the list as it stands (at least 1).
  int rowsThatFit() const;
  // Shift was held with the key or the click being handled: it extends the
  // selection of rows.
  bool extending() const { return extending_; }

  // How wide a text is in a cell of the list (in its header), with the
  // margins the style draws around it: dialog units, rounded up so that the
  // text fits a column of that width.
  int cellWidth(const QString& text) const;
  int headerWidth(const QString& text) const;

 signals:
  void moveRequested(vsk::GridMove move);
  void changeRequested();
  // Any other key: the selection may have changed (field buttons).
  void otherKey();
  void rowsThatFitChanged(int rows);
  // The pop-up menu is asked for at a point of the viewport: where the mouse
  // was, or the highlighted cell for the menu key.
  void menuRequested(QPoint at);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  // The page always fits: only the columns scroll.
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 private:
  int lastRows_ = 0;
  int wheelRest_ = 0;  // wheel angle not yet turned into moves
  bool extending_ = false;
};

// The scroll bar beside the list: 0 to 100, its thumb at the grid's
// ScrollThumb. Its arrows, page areas and a drag to an end ask for moves; the
// thumb never moves by itself.
class RecordScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  explicit RecordScrollBar(QWidget* parent = nullptr);
  void setThumb(int thumb);
  // In record order a drag goes to the part of the file where the thumb is
  // let go (signal dragged); in key order it goes to the top or the bottom.
  void setDraggable(bool draggable) { draggable_ = draggable; }

 signals:
  void moveRequested(vsk::GridMove move);
  void dragged(int percent);

 private:
  void action(int action);
  void released();
  int thumb_ = 0;
  bool draggable_ = false;
};

}  // namespace vsk
