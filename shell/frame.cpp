/*
 * Builds and runs the program's MDI frame: menus, tool bar, status bar and the workspace that
 * holds the child windows. The menu tables give each action a control name, and the connections
 * that follow look actions up by that name. Commands either start a procedure, act on the active
 * scanner, or work on the widget with the keyboard focus. The recent-file and window lists are
 * rebuilt whenever their menu is about to show. Open() must succeed before the frame is used;
 * closeEvent() saves the session, closes the children and gives the table back.
 */
#include "shell/frame.h"

#include <QLabel>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <QKeySequence>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include "editing/ui/reports.h"
#include "format/paths.h"
#include "scanner/ui/newscn2.h"
#include "shell/commands.h"
#include "shell/exportwindows.h"
#include "runtime/arrange.h"
#include "runtime/messages.h"
#include "runtime/profile.h"
#include "runtime/recentfiles.h"
#include "runtime/ui/dialogunits.h"
#include "runtime/ui/help.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/placement.h"

namespace vsk::shell {

namespace {
// One row of a menu table in buildMenus(), turned there into an action or a separator.
struct MenuItem {
  const char* text;  // "" for a separator
  // Becomes the action's object name, the key menuAction() searches for; a changed name must also
  // be changed where the action is connected.
  const char* control;
  const char* status;
  QList<QKeySequence> keys = {};  // shown beside the item, and acting anywhere in the frame
};

const char* const kMakerLine = "About Veskor 2.2 and the people who made it";
}  // namespace

// Only builds the widgets. The table is acquired in Open(), which can report failure where a
// constructor could not, and the size set at the end serves until Open() restores a stored
// placement.
Main::Main(ui::TableUse qrxfil40) : qrxfil40_(std::move(qrxfil40)) {
  setObjectName("Main");
  setWindowTitle(kFrameTitle);
  setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  ui::SetHelpTopic(this, ui::kContentsTopic);
  area_ = new QMdiArea;
  area_->setObjectName("?MDIAREA");
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(area_);
  buildMenus();
  buildToolBar();
  statusBar()->setObjectName("?STATUSBAR");
  // Room for a scanner window (440 x 240) with its frame around it.
  resize(ui::DluToPixels(QSize(520, 330)));
}

// The label is made on the first call and found again by its object name, so later calls change
// just the text and the messageChanged connection is made once.
void Main::showDictionary(const std::string& storagePath) {
  auto* label = statusBar()->findChild<QLabel*>("?DICTIONARY");
  if (!label) {
    label = new QLabel;
    label->setObjectName("?DICTIONARY");
    statusBar()->addPermanentWidget(label);
    // A note in the status bar gets the bar's whole width: the dictionary's
    // name, often a long path, steps aside while the note is shown.
    connect(statusBar(), &QStatusBar::messageChanged, label,
            [label](const QString& message) { label->setVisible(message.isEmpty()); });
  }
  label->setText(QString::fromStdString("Dictionary: " + storagePath));
}

// Covers a frame destroyed without a completed close. closeEvent() clears holdsTable_ after its
// own release, so the table is not released twice; the frame registration is withdrawn only if it
// still points to this window.
Main::~Main() {
  if (ui::FrameWindow() == this) ui::SetFrame(nullptr, nullptr);
  if (holdsTable_ && qrxfil40_.release) qrxfil40_.release();
}

// Creates the actions from tables first and connects them afterwards by control name. A name
// missing from the tables makes menuAction() return null, and that command would then do nothing.
void Main::buildMenus() {
  auto addMenu = [this](const char* title, const char* status, std::initializer_list<MenuItem> items) {
    QMenu* menu = menuBar()->addMenu(title);
    menu->menuAction()->setStatusTip(status);
    for (const MenuItem& item : items) {
      if (!*item.text) {
        menu->addSeparator();
        continue;
      }
      // Text after a tab in the item is displayed in the shortcut column but binds no key; only
      // the keys set through setShortcuts() below act. So Ctrl+O works from here, while "Ctrl-G"
      // beside Go To is just a label.
      QAction* a = menu->addAction(item.text);
      a->setObjectName(item.control);
      if (item.status) a->setStatusTip(item.status);
      if (!item.keys.isEmpty()) a->setShortcuts(item.keys);
    }
    return menu;
  };
  fileMenu_ = addMenu("&File", "Open, Pick & Exit",
          {{"&Open", "?OPEN", "Open a Data File", {QKeySequence(Qt::CTRL | Qt::Key_O)}},
           {"Pic&k", "?PICK", "Pick a Data File"},
           {"", nullptr, nullptr},
           {"Reopen &Last Session", "?REOPEN", "Open the files that were open when the program last ended"},
           {"Clear &Recent Files", "?CLEARRECENT", "Empty the list of files opened last"},
           {"", nullptr, nullptr},
           {"&Export...", "?EXPORT", "Export the scanned file to CSV or JSON lines"},
           // Ctrl+W and Ctrl+F4 are the keys of each window's own Close item;
           // the frame's item names them without taking them.
           {"&Close\tCtrl+W", "?CLOSEWINDOW", "Close the active window"},
           {"&Settings", "?SETTINGS", nullptr},
           {"", nullptr, nullptr},
           {"E&xit", "?EXIT", "Exit this application"}});
  addMenu("&Edit", "Edit Text",
          {{"&Undo\tCtrl-Z", "?UNDO", "Reverses last edit"},
           {"Cu&t\tCtrl-X", "?CUT", "Remove item to Windows Clipboard"},
           {"&Copy\tCtrl-C", "?COPY", "Copy item to Windows Clipboard"},
           {"&Paste\tCtrl-V", "?PASTE", "Paste contents of Windows Clipboard"},
           {"De&lete\tDel", "?DELETE", "Erases selected text"},
           {"", nullptr, nullptr},
           {"&Find...\tCtrl-F", "?FIND", "Find a value in the scanned file"},
           {"Find &Next\tF3", "?FINDNEXT", "Find the next record with the value"},
           {"Find Pre&vious\tShift-F3", "?FINDPREVIOUS", "Find the previous record with the value"},
           {"&Go To...\tCtrl-G", "?GOTO", "Go to a record by its number"},
           {"F&ilter...\tCtrl+Shift+F", "?FILTER", "Show only the records that meet conditions"},
           {"&Sort by Column", "?SORTCOLUMN", "Order the rows by the selected column (again: descending)"},
           {"", nullptr, nullptr},
           {"Undo C&hange\tAlt+Backspace", "?UNDOCHANGE", "Take back the last saved change of the file"},
           {"Redo Chan&ge", "?REDOCHANGE", "Save again the change taken back last"},
           {"Histor&y...", "?HISTORY", "List the saved changes of the file, to undo any of them"}});
  windowMenu_ = addMenu("&Window", "Arrange windows",
                        {{"T&ile", "?TILE", "Make all open windows visible"},
                         {"&Cascade", "?CASCADE", "Stack all open windows"},
                         {"&Arrange Icons", "?ARRANGE", "Align all window icons"}});
  // Marks where the list of open windows begins. fillWindowMenu() removes whatever follows it, so
  // fixed items must be added before this separator.
  windowListStart_ = windowMenu_->addSeparator();
  windowListStart_->setVisible(false);
  connect(windowMenu_, &QMenu::aboutToShow, this, &Main::fillWindowMenu);
  addMenu("&Help", "Windows Help",
          {{"&Contents", "?HELPINDEX", "View the contents of the help file"},
           {"&Search for Help On...", "?HELPSEARCH", "Search for help on a subject"},
           {"&How to Use Help", "?HELPONHELP", "How to use Windows Help"},
           {"&About QRX", "?ABOUT", kMakerLine}});

  connect(menuAction("?OPEN"), &QAction::triggered, this, [] { StartOpenCommand(); });
  connect(menuAction("?PICK"), &QAction::triggered, this, [] { StartPickCommand(); });
  // The recent files go between Pick's separator and Reopen Last Session.
  for (QAction* a : fileMenu_->actions())
    if (a->isSeparator()) {
      // The first separator in the menu is taken, so a separator added above Pick's would move the
      // recent files there.
      recentStart_ = a;
      break;
    }
  connect(fileMenu_, &QMenu::aboutToShow, this, &Main::fillRecentFiles);
  connect(menuAction("?REOPEN"), &QAction::triggered, this, &Main::reopenLastSession);
  connect(menuAction("?CLEARRECENT"), &QAction::triggered, this, [] {
    if (!ClearRecentFiles(AppProfile())) ShowStatus("The list of recent files could not be written");
  });
  // Without this Qt delivers no drag or drop events to the frame, and dragEnterEvent() and
  // dropEvent() would not run.
  setAcceptDrops(true);
  connect(menuAction("?SETTINGS"), &QAction::triggered, this, [] { StartSetupOptions(); });
  connect(menuAction("?CLOSEWINDOW"), &QAction::triggered, this, &Main::closeActiveWindow);
  connect(menuAction("?EXIT"), &QAction::triggered, this, &QWidget::close);
  // Find and go to work on the active scanner.
  auto onScanner = [this](void (NewScn2::*command)()) {
    // The window is looked up when the command is triggered, not when it is connected, so it
    // reaches the scanner active at that moment. With no active window, or one of another kind,
    // the command does nothing.
    return [this, command] {
      if (QMdiSubWindow* sub = area_->activeSubWindow())
        if (auto* scanner = qobject_cast<NewScn2*>(sub->widget())) (scanner->*command)();
    };
  };
  connect(menuAction("?FIND"), &QAction::triggered, this, onScanner(&NewScn2::findRecord));
  connect(menuAction("?FINDNEXT"), &QAction::triggered, this, onScanner(&NewScn2::findNext));
  connect(menuAction("?FINDPREVIOUS"), &QAction::triggered, this, onScanner(&NewScn2::findPrevious));
  connect(menuAction("?GOTO"), &QAction::triggered, this, onScanner(&NewScn2::goToRecord));
  connect(menuAction("?FILTER"), &QAction::triggered, this, onScanner(&NewScn2::showFilter));
  connect(menuAction("?SORTCOLUMN"), &QAction::triggered, this, onScanner(&NewScn2::sortBySelectedColumn));
  connect(menuAction("?UNDOCHANGE"), &QAction::triggered, this, onScanner(&NewScn2::undoChange));
  connect(menuAction("?REDOCHANGE"), &QAction::triggered, this, onScanner(&NewScn2::redoChange));
  connect(menuAction("?HISTORY"), &QAction::triggered, this, onScanner(&NewScn2::showHistory));
  connect(menuAction("?EXPORT"), &QAction::triggered, this, [this] {
    if (QMdiSubWindow* sub = area_->activeSubWindow())
      if (auto* scanner = qobject_cast<NewScn2*>(sub->widget())) ExportScanned(*scanner);
  });
  for (const char* c : {"?UNDO", "?CUT", "?COPY", "?PASTE", "?DELETE"}) {
    // Capturing the pointer by value is enough, because it points to a string literal that
    // outlives the loop.
    connect(menuAction(c), &QAction::triggered, this, [this, c] { editAction(c); });
  }
  connect(menuAction("?TILE"), &QAction::triggered, this, [this] { arrange(false); });
  connect(menuAction("?CASCADE"), &QAction::triggered, this, [this] { arrange(true); });
  connect(menuAction("?ARRANGE"), &QAction::triggered, this, &Main::arrangeIcons);
  connect(menuAction("?HELPINDEX"), &QAction::triggered, this, [] { ui::ShowHelpContents(); });
  connect(menuAction("?HELPSEARCH"), &QAction::triggered, this, [] { ui::ShowHelpSearch(); });
  connect(menuAction("?HELPONHELP"), &QAction::triggered, this, [] { ui::ShowHelpOnHelp(); });
  connect(menuAction("?ABOUT"), &QAction::triggered, this, [] { StartAbout(); });
}

void Main::buildToolBar() {
  toolBar_ = addToolBar("Tools");
  toolBar_->setObjectName("?TOOLBAR");
  toolBar_->setMovable(false);
  toolBar_->setFloatable(false);
  toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  struct Tool {
    const char* control;
    QStyle::StandardPixmap icon;
    const char* status;
    const char* tip;
  };
  auto add = [this](const Tool& t) {
    QAction* a = toolBar_->addAction(style()->standardIcon(t.icon), t.tip);
    a->setObjectName(t.control);
    a->setStatusTip(t.status);
    a->setToolTip(t.tip);
    // The button Qt creates for the action gets the same name as the action, because toolButton()
    // searches the buttons and not the actions.
    toolBar_->widgetForAction(a)->setObjectName(t.control);
    return a;
  };
  QAction* open = add({"?OPENBUTTON", QStyle::SP_DialogOpenButton, "Open a Data File", "Open a Data File"});
  QAction* pick = add({"?PICKBUTTON", QStyle::SP_FileDialogContentsView, "Pick a Data File", "Pick a Data File"});
  QAction* opts = add({"?VSKOPTS", QStyle::SP_FileDialogDetailedView, "Startup Options", "Startup Options"});
  // The spacer keeps "Help Contents" and "Exit" at their distance to the right edge.
  auto* spacer = new QWidget;
  spacer->setObjectName("?TOOLSPACER");
  // The expanding policy takes up the spare width of the bar, which pushes the buttons added after
  // it to the right.
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolBar_->addWidget(spacer);
  QAction* help = add({"?HELPBUTTON", QStyle::SP_DialogHelpButton, "Help Contents", "Help Contents"});
  QAction* exit = add({"?BUTTON5", QStyle::SP_DialogCloseButton, "Exit the Application", "Exit"});
  connect(open, &QAction::triggered, this, [] { StartOpenCommand(); });
  connect(pick, &QAction::triggered, this, [] { StartPickCommand(); });
  connect(opts, &QAction::triggered, this, [] { StartSetupOptions(); });
  connect(help, &QAction::triggered, this, [] { ui::ShowHelpContents(); });
  // The Exit button posts the close event to the frame.
  connect(exit, &QAction::triggered, this, [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); });
}

QToolButton* Main::toolButton(const char* control) const {
  for (QToolButton* b : toolBar_->findChildren<QToolButton*>()) {
    if (b->objectName() == control) return b;
  }
  return nullptr;
}

// Searches the descendants of the menu bar, so items inside the menus are found, while tool-bar
// actions such as "?OPENBUTTON" are not.
QAction* Main::menuAction(const char* control) const {
  for (QAction* a : menuBar()->findChildren<QAction*>()) {
    if (a->objectName() == control) return a;
  }
  return nullptr;
}

bool Main::Open() {
  // The frame's own response, as every procedure keeps one.
  response_ = kCancelled;
  if (qrxfil40_.acquire) {
    // Returning here leaves the frame unregistered and hidden; the caller must treat false as the
    // end of the start-up.
    if (!qrxfil40_.acquire() || StopRequested()) return false;
    holdsTable_ = true;
  }
  // Registers the frame and its workspace before the window appears and its placement is restored.
  // The destructor takes the registration back.
  ui::SetFrame(this, area_);
  show();
  ui::RestorePlacement(this, "Main");
  // The first size (or one stored on a larger screen) fits the screen, its
  // status bar and buttons in sight, whatever the scale.
  ui::FitOnScreen(this);
  return true;
}

void Main::closeEvent(QCloseEvent* event) {
  // Once a close has gone through, a further close event is accepted at once, so the session list
  // is not overwritten with an empty one and the table is not released again.
  if (closed_) {
    event->accept();
    return;
  }
  // The files open now can be reopened at the next start.
  std::vector<std::string> open;
  // Must run before the windows are closed, since the paths are read from the open scanners. The
  // cast is unchecked and relies on the lookup by name returning NewScn2 windows.
  for (ui::WindowProcedure* p : ui::FindProcedures("NewScn2")) open.push_back(static_cast<NewScn2*>(p)->path());
  SaveSessionFiles(AppProfile(), open);
  // Every other window first; each runs its own closing steps.
  ui::CloseAllProcedures();
  area_->closeAllSubWindows();
  // A procedure still open here keeps the frame open too, unless the program is being stopped or
  // is ending, in which case the close goes on regardless.
  if (!ui::OpenProcedures().empty() && !StopRequested() && !ui::ProgramEnding()) {
    event->ignore();  // a window asked to stay open
    return;
  }
  closed_ = true;
  if (holdsTable_ && qrxfil40_.release) qrxfil40_.release();
  // Tells the destructor that there is nothing left to release.
  holdsTable_ = false;
  ui::SavePlacement(this, "Main");
  ui::CloseHelp();
  if (!response_) response_ = kCancelled;
  event->accept();
}

// The recent files, newest first, each "&n NAME" with its path as status.
void Main::fillRecentFiles() {
  QList<QAction*> actions = fileMenu_->actions();
  const int start = actions.indexOf(recentStart_);
  QAction* reopen = menuAction("?REOPEN");
  // Walks a copy of the action list, so removing items from the menu does not shift the indexes.
  // Only names starting with "?RECENT" between the separator and Reopen are removed.
  for (int i = start + 1; i < actions.size() && actions[i] != reopen; ++i)
    if (actions[i]->objectName().startsWith("?RECENT")) {
      fileMenu_->removeAction(actions[i]);
      // Removing an action from a menu does not delete it; without this the old items would pile
      // up as children of the menu at each showing.
      actions[i]->deleteLater();
    }
  const std::vector<std::string> recent = RecentFiles(AppProfile());
  for (std::size_t i = 0; i < recent.size(); ++i) {
    const std::string& path = recent[i];
    // Numbering starts at 1: the entry at index 0 gets the text "&1 NAME" and the control name
    // "?RECENT1", with the digit as its access key.
    auto* a = new QAction(QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(ShortName(path))), fileMenu_);
    a->setObjectName(QString("?RECENT%1").arg(i + 1));
    a->setStatusTip(QString::fromStdString(path));
    fileMenu_->insertAction(reopen, a);
    // The path is captured as a copy, because the vector it comes from is gone when the item is
    // chosen.
    connect(a, &QAction::triggered, this, [this, path] { openRecent(path); });
  }
  reopen->setEnabled(!LastSessionFiles(AppProfile()).empty());
  menuAction("?CLEARRECENT")->setEnabled(!recent.empty());
}

void Main::openRecent(const std::string& path) {
  std::error_code ec;
  // The error_code overload reports trouble by returning false instead of throwing. The check is
  // made on choosing, as the file may have gone since the menu was filled.
  if (!std::filesystem::exists(path, ec)) {
    ShowWarning("Recent Files", path + " no longer exists; it is taken off the list of recent files.");
    RemoveRecentFile(AppProfile(), path);
    return;
  }
  StartOpenCommand(path);
}

// Files that exist are opened one by one, and the missing ones are gathered into a single warning
// after the loop. Unlike openRecent(), it leaves the stored list unchanged.
void Main::reopenLastSession() {
  std::string missing;
  for (const std::string& path : LastSessionFiles(AppProfile())) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
      StartOpenCommand(path);
    else
      missing += "\n" + path;
  }
  if (!missing.empty())
    ShowWarning("Reopen Last Session", "These files no longer exist:" + missing);
}

void Main::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData()->hasUrls()) return;
  // One local file among the URLs is enough to accept the drag; dropEvent() later skips the
  // others. Dropping two files and a web link therefore starts two open commands.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) return event->acceptProposedAction();
}

void Main::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasUrls()) return;
  bool any = false;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    StartOpenCommand(url.toLocalFile().toStdString());
    any = true;
  }
  if (any) event->acceptProposedAction();
}

void Main::fillWindowMenu() {
  // The open windows follow the separator, one item each.
  QList<QAction*> actions = windowMenu_->actions();
  int start = actions.indexOf(windowListStart_);
  // Everything after the separator belongs to the last showing of the menu and is discarded before
  // the list is built anew.
  for (int i = actions.size() - 1; i > start; --i) {
    windowMenu_->removeAction(actions[i]);
    actions[i]->deleteLater();
  }
  const QList<QMdiSubWindow*> windows = area_->subWindowList(QMdiArea::CreationOrder);
  windowListStart_->setVisible(!windows.isEmpty());
  int n = 0;
  for (QMdiSubWindow* w : windows) {
    ++n;
    // Only the first nine windows get a digit as access key: the ninth reads "&9 Title", the tenth
    // just "Title".
    QString text = n < 10 ? QString("&%1 %2").arg(n).arg(w->windowTitle()) : w->windowTitle();
    QAction* a = windowMenu_->addAction(text);
    a->setCheckable(true);
    a->setChecked(w == area_->activeSubWindow());
    // The items stay in the menu until it is next shown, so a window may be destroyed before its
    // item is triggered. The QPointer then turns null and the item does nothing.
    QPointer<QMdiSubWindow> target(w);
    connect(a, &QAction::triggered, this, [this, target] {
      if (!target) return;
      // A hidden or minimised window is brought back first, so that the one activated can be seen.
      if (target->isHidden()) target->show();
      if (target->isMinimized()) target->showNormal();
      area_->setActiveSubWindow(target);
    });
  }
}

// The active window of the workspace closes as its close box would close it.
void Main::closeActiveWindow() {
  QMdiSubWindow* active = area_->activeSubWindow();
  // Qt reports no active subwindow while the application itself is inactive; the current subwindow
  // is then the one meant.
  if (!active) active = area_->currentSubWindow();
  if (active) active->close();
}

// Cascade and Tile over the windows that are shown and not minimised, in the
// order they opened; each keeps at least the size at which it is of use.
void Main::arrange(bool cascade) {
  std::vector<QMdiSubWindow*> windows;
  std::vector<Extent> useful;
  for (QMdiSubWindow* w : area_->subWindowList(QMdiArea::CreationOrder)) {
    if (w->isHidden() || w->isMinimized()) continue;
    windows.push_back(w);
    // Takes the larger width and the larger height separately: 200 x 100 expanded to 150 x 180
    // gives 200 x 180. The procedure's useful size is merged in the same way.
    QSize least = w->minimumSize().expandedTo(w->minimumSizeHint());
    if (auto* p = qobject_cast<ui::WindowProcedure*>(w->widget())) least = least.expandedTo(p->usefulSize());
    useful.push_back({least.width(), least.height()});
  }
  // Needed because front() and back() below require at least one window.
  if (windows.empty()) return;
  const Extent workspace{area_->viewport()->width(), area_->viewport()->height()};
  // The offset from one cascaded window to the next, so that each title bar shows with 4 pixels to
  // spare. A title bar of 24 gives 28; one of 10 counts as 16 and gives 20.
  const int step = std::max(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.front()), 16) + 4;
  const std::vector<Box> boxes = cascade ? CascadeBoxes(useful, workspace, step) : TileBoxes(useful, workspace);
  // Remembered before the windows are moved, so that tiling can end with the same window active.
  // Cascading activates the last one instead, as it lies on top.
  QMdiSubWindow* active = area_->activeSubWindow();
  for (std::size_t i = 0; i < windows.size() && i < boxes.size(); ++i) {
    QMdiSubWindow* w = windows[i];
    // A maximised window is returned to its normal state first, so that the box applies to that
    // state.
    if (w->isMaximized()) w->showNormal();
    w->setGeometry(boxes[i].x, boxes[i].y, boxes[i].width, boxes[i].height);
    if (cascade) w->raise();  // the latest on top, every title bar in sight
  }
  if (cascade) area_->setActiveSubWindow(windows.back());
  else if (active) area_->setActiveSubWindow(active);
}

void Main::arrangeIcons() {
  // Minimised windows in a row along the bottom of the area, left to right.
  int x = 0;
  const int bottom = area_->viewport()->height();
  for (QMdiSubWindow* w : area_->subWindowList(QMdiArea::CreationOrder)) {
    if (!w->isMinimized() || w->isHidden()) continue;
    if (x > 0 && x + w->width() > area_->viewport()->width()) x = 0;
    // The lower edge rests on the bottom of the viewport: a height of 400 and a window 30 high
    // give y = 370.
    w->move(x, bottom - w->height());
    x += w->width();
  }
}

// Applies the command to the widget with the keyboard focus. With no focus, or a focus widget that
// holds no editable text, all the casts give null and nothing happens.
void Main::editAction(const char* control) {
  const std::string c = control;
  QWidget* focus = QApplication::focusWidget();
  QLineEdit* line = qobject_cast<QLineEdit*>(focus);
  if (!line) {
    // For spin boxes and editable combo boxes Qt reports the outer widget as focused, so the line
    // edit inside has to be fetched. A combo box that is not editable has none.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus)) line = spin->findChild<QLineEdit*>();
    else if (auto* combo = qobject_cast<QComboBox*>(focus)) line = combo->lineEdit();
  }
  if (line) {
    // Delete asks for a selection first, because QLineEdit::del() without one would erase the
    // character to the right of the cursor.
    if (c == "?UNDO") line->undo();
    else if (c == "?CUT") line->cut();
    else if (c == "?COPY") line->copy();
    else if (c == "?PASTE") line->paste();
    else if (c == "?DELETE" && line->hasSelectedText()) line->del();
    return;
  }
  // Generic because QTextEdit and QPlainTextEdit share these method names but no common base class
  // that declares them.
  auto run = [&c](auto* edit) {
    if (c == "?UNDO") edit->undo();
    else if (c == "?CUT") edit->cut();
    else if (c == "?COPY") edit->copy();
    else if (c == "?PASTE") edit->paste();
    else if (c == "?DELETE") {
      // textCursor() returns a copy, so the changed cursor is set back on the editor. Without a
      // selection nothing is removed.
      QTextCursor cursor = edit->textCursor();
      cursor.removeSelectedText();
      edit->setTextCursor(cursor);
    }
  };
  if (auto* text = qobject_cast<QTextEdit*>(focus)) run(text);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) run(plain);
}

}  // namespace vsk::shell
