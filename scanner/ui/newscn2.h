#pragma once
// The scanner NewScn2: one data file, loaded under the progress window, shown
// on two tabs: "File Data" with the record grid and its buttons, "File
// Structure" with the structure listing and the header facts.
//
// Each scanner owns its files (data, memo and key file) and its path, so
// several files can be scanned side by side; a second read-write scan of a
// file that one already holds read-write is refused, naming that scanner. A
// load that fails ends the scanner without a window, releasing what it
// opened, with a message box that names the file and the reason (and the
// same in one line in the frame's status bar); a cancelled load says so in
// the status bar only.
//
// While it is open the scanner watches its data file (scanner/watch.h): a
// change by another program raises a bar over the sheet, "The file was
// changed by another program.", whose Reload reads the header and the page
// again, keeping the current record and order. A file whose records are
// compressed shows its structure and header facts and no records.
//
// Placement: restored from "NewScn2", then from "FilScn" & InstanceNumber,
// which wins when it holds one. On close the window's placement goes to
// "FilScn" & InstanceNumber, and to "NewScn2" only when no other scanner was
// running when this one opened.
#include <QKeySequence>
#include <QPointer>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "editing/recordsave.h"
#include "runtime/storage/journal.h"
#include "scanner/filter.h"
#include "scanner/grid.h"
#include "scanner/loader.h"
#include "scanner/session.h"
#include "scanner/watch.h"
#include "scanner/ui/recordlist.h"
#include "runtime/ui/procedure.h"

class QAction;
class QComboBox;
class QFileSystemWatcher;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;

namespace vsk {

class Dictionary;

class NewScn2 : public ui::WindowProcedure {
  Q_OBJECT

 public:
  // Starts a scanner on the data file at path with the scan's read-only
  // option and code page, on the current run-time thread (its
  // InstanceNumber). Returns the open window, or null when the load failed or
  // was cancelled.
  static NewScn2* Start(const std::string& path, bool readOnly, CodePage codePage = CodePage::CP437);

  // Whether the file can be scanned as far as its head tells, before the
  // scan's options are asked; when not, the same message box as a failed load
  // tells the user, and the result is false.
  static bool CheckFile(const std::string& path);

  // The scanners running now (the instance table's count of "NewScn2").
  static int Running();

  ~NewScn2() override;

  const std::string& path() const { return path_; }
  std::string shortName() const { return session_.shortName(); }
  bool readOnly() const { return readOnly_; }
  int instanceNumber() const { return instanceNumber_; }
  ScanFile& file() { return session_.file(); }
  Grid& grid() { return *grid_; }
  RecordList* list() const { return list_; }
  // Large enough for the grid to show kUsefulRows rows.
  QSize usefulSize() const override;
  static constexpr int kUsefulRows = 6;

  // Edit > Go To (Ctrl+G), Find (Ctrl+F), Find Next (F3) and Find Previous
  // (Shift+F3): the form, then the work under its progress window; the grid
  // shows the record found highlighted.
  void goToRecord();
  void findRecord();
  void findAgain(bool forward);
  void findNext() { findAgain(true); }
  void findPrevious() { findAgain(false); }
  // The grid's pop-up menu (a right click on the grid, the menu key): one
  // item per command, in the order added, each showing its shortcut. The
  // shortcut acts while the grid has the focus (KeyScope::Grid: keys that other
  // controls use for themselves, Enter and Ctrl+C), or wherever the focus is
  // in the scanner while it is the active window (KeyScope::Window). canAct
  // decides, each time the menu shows and before the shortcut acts, whether
  // the item can act now; an item that cannot is shown disabled. name is the
  // item's control name.
  enum class KeyScope { Grid, Window };
  QAction* addGridMenuItem(const char* name, const QString& text, const QKeySequence& keys,
                           std::function<bool()> canAct, std::function<void()> act, KeyScope scope = KeyScope::Grid);
  // The menu as it shows (null before the window is built).
  QMenu* gridMenu() const { return gridMenu_; }

  // Edit > Filter (Ctrl+Shift+F): shows the filter line and puts the focus
  // in it. Apply runs its conditions on all cores under a progress window;
  // the grid then pages over the matching records in the current order.
  void showFilter();
  void applyFilter();
  void clearFilter();
  bool filtered() const { return filter_ != nullptr; }
  // The grid ordered by the field of grid column c (a click on its header):
  // ascending, and descending when it is already sorted ascending by it. A
  // key whose first component is the field gives the ascending order; else
  // the records are sorted on all cores. The label column's header returns to
  // the order chosen in Sort By.
  void sortByColumn(int gridColumn);
  void sortBySelectedColumn() { sortByColumn(grid_ ? grid_->selectedColumn() : 0); }
  void clearSort();
  int sortedField() const { return sortField_; }
  bool sortedDescending() const { return sortDescending_; }
  class FilterBar* filterBar() const { return filterBar_; }

  // Looks at the data file now (the watch does this when the file system
  // says it changed, and every two seconds); true when the bar shows.
  bool lookForChanges();
  // The bar's Reload: the header and the page again from the file.
  void reload();

  // Edit > Undo Change (Alt+Backspace) and Redo Change: the file's last saved
  // change taken back, the change undone last written again, each only where
  // the file still holds what the other left; Edit > History lists the file's
  // changes with Undo and Redo for any of them. The journal of changes lives
  // in the dictionary's storage file.
  void undoChange();
  void redoChange();
  void showHistory();

 protected:
  void setUp() override;
  void opened() override;
  void refresh() override;
  void closing() override;
  void savePlacement() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  NewScn2(std::string path, bool readOnly, Dictionary& dictionary);
  enum class Loaded { Yes, Failed, Cancelled };
  Loaded loadUnderProgress(std::string& why, LoadResult& failure);
  void buildWindow();
  void layOut();
  void layOutDataTab();
  void layOutStructureTab();
  void fillStructureTab();
  void fillSortBy();
  void changeCodePage(CodePage cp);
  void releaseScan();

  // The grid and its window.
  void firstRefresh();
  void redisplay();
  void applyColumns();
  void columnsChanged();  // column set-up, widths shown, page rebuilt
  void move(GridMove m, bool extend = false);
  void afterMove();
  void postNewSelection();
  void newSelection();
  void selectionFromList();
  void selectionToList();
  void pageButtons();
  std::vector<int> shownWidths();

  // The pop-up menu.
  void buildGridMenu();
  void showGridMenu(const QPoint& at);
  void updateGridMenu();
  bool canChange() const;
  bool canCopy() const;
  void copyCell();

  // The commands.
  void changePressed();
  void formatPressed();
  void structureLineChosen();
  void orderChosen(int choice);
  void fieldLeft();
  void fieldRight();
  void left10();
  void right10();

  // Runs a find under its progress window; false when no record matched.
  bool runFind(const FindRequest& request);
  // The views: the filter's matches, a sort over them (or over every record).
  bool runFilter(bool quiet);
  bool runSort(int field, bool descending);
  void showSortMark();
  void afterSave();
  Journal* journal();
  void keepChange(const SavedChange& change);
  bool applyChange(const JournalEntry& e, bool undo);
  int keyLeadingWith(int field) const;
  void takeLook();  // the look that later looks compare with
  bool compressed();

  std::string path_;
  bool readOnly_ = false;
  std::optional<FindRequest> lastFind_;
  ScanSession session_;
  Grid* grid_ = nullptr;  // the session's grid once the file is loaded
  int instanceNumber_ = 0;
  bool aloneAtOpen_ = false;  // no other scanner ran when this one started
  bool counted_ = false;      // raised in the instance table
  bool started_ = false;      // the grid has been started
  bool applying_ = false;     // widths are being set by the program
  bool selectionPosted_ = false;
  bool syncing_ = false;
  int labelWidth_ = kLabelColumnWidth;

  QTabWidget* sheet_ = nullptr;
  QWidget* tab1_ = nullptr;
  QWidget* tab2_ = nullptr;
  QPushButton* change_ = nullptr;
  QPushButton* fieldLeft_ = nullptr;
  QPushButton* fieldRight_ = nullptr;
  QPushButton* left10_ = nullptr;
  QPushButton* right10_ = nullptr;
  QPushButton* format_ = nullptr;
  QLabel* prompt8_ = nullptr;
  QComboBox* sortBy_ = nullptr;
  QWidget* gridBox_ = nullptr;
  RecordList* list_ = nullptr;
  RecordScrollBar* scrollBar_ = nullptr;
  RecordModel* model_ = nullptr;
  QTreeWidget* listing_ = nullptr;
  std::vector<std::string> structureLines_;  // the structure listing as the tab shows it
  std::vector<std::pair<QLabel*, QLabel*>> facts_;
  QLabel* recordPos_ = nullptr;  // "Record n of N" of the highlighted row
  QPushButton* close_ = nullptr;
  QPushButton* help_ = nullptr;
  class FilterBar* filterBar_ = nullptr;
  std::shared_ptr<const RecordFilter> filter_;  // the filter applied, null without one
  std::shared_ptr<const ScanFile::ViewRows> filterRows_;
  std::unique_ptr<Journal> journal_;
  int sortField_ = 0;  // the field the grid is sorted by, 0 when none
  bool sortDescending_ = false;
  QMenu* gridMenu_ = nullptr;
  FileLook lastLook_;
  bool changing_ = false;  // a save of this scanner is under way
  QFrame* changedBar_ = nullptr;
  QFileSystemWatcher* watcher_ = nullptr;
  QTimer* poll_ = nullptr;
  QLabel* compressedNote_ = nullptr;
  struct GridMenuItem {
    QAction* action;
    std::function<bool()> canAct;
  };
  std::vector<GridMenuItem> gridMenuItems_;
};

}  // namespace vsk
