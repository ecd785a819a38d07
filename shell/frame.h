#pragma once
// The frame Main: the program's one MDI frame window ("Veskor 2.2") with its
// menu bar and tool bar; every command it starts runs as its own thread.
#include <QMainWindow>
#include <QPointer>
#include <string>

#include "runtime/ui/procedure.h"

class QAction;
class QMdiArea;
class QMenu;
class QToolBar;
class QToolButton;

namespace vsk::shell {

class Main : public QMainWindow {
  Q_OBJECT

 public:
  // qrxfil40: the frame's use of the data-file table, acquired by Open() and
  // released when the frame closes.
  explicit Main(ui::TableUse qrxfil40 = {});
  ~Main() override;

  // The frame's set-up: window prologue, the table use, then the window shown
  // and restored from section "Main". False when the table could not be
  // opened (the program is stopping; the window is not shown).
  bool Open();

  QMdiArea* mdiArea() const { return area_; }
  // The tool-bar button of a control name ("?OPENBUTTON", ...), or null.
  QToolButton* toolButton(const char* control) const;
  // The menu action of a control name ("?OPEN", "?TILE", ...), or null.
  QAction* menuAction(const char* control) const;
  std::int32_t response() const { return response_; }
  // The status bar names the dictionary in use (its storage file).
  void showDictionary(const std::string& storagePath);

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Data files dropped on the frame open as Open opens them.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildMenus();
  void buildToolBar();
  void fillWindowMenu();
  void arrange(bool cascade);
  void arrangeIcons();
  void closeActiveWindow();
  void editAction(const char* control);
  void fillRecentFiles();
  void openRecent(const std::string& path);
  void reopenLastSession();

  ui::TableUse qrxfil40_;
  bool holdsTable_ = false;
  bool closed_ = false;
  std::int32_t response_ = 0;
  QMdiArea* area_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  QAction* windowListStart_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QAction* recentStart_ = nullptr;  // the recent files follow this separator
};

// The frame's title.
inline constexpr const char* kFrameTitle = "Veskor 2.2";

}  // namespace vsk::shell
