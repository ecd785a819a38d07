#pragma once
// The window procedure: the one pattern every window of the program follows.
//
// A window procedure is a QWidget subclass holding the window's controls and
// its own state. It runs in one of two ways:
//
//   auto* w = new PckLst(...);      // modeless: an MDI child of the frame (or a
//   w->open();                      // top-level window when there is no frame);
//                                   // deletes itself when it closes
//
//   FilScan form(...);              // modal: a dialog with its own event loop
//   int response = form.runModal(); // (QDialog::exec); returns kCompleted or
//                                   // kCancelled; the object outlives the run
//
// Opening, in this order: the procedure keeps the request it is run with
// (open / runModal) as request() and sets its response to kCancelled;
// acquires its tables (useTable; a table that cannot be opened ends the
// program through the standard open, and then open() returns false and
// runModal() kCancelled); creates the window around the widget; restores the
// placement from its section (placementSections(), the procedure's name
// unless set); enters the list of open windows; gives every button whose tool
// tip is empty its status-bar text as tool tip (push and tool buttons); then
// calls setUp(). When the window first shows: refresh(), then opened().
// A modeless window is shown before its placement is restored; a modal one is
// placed before it shows.
//
// While open: gaining the focus clears the BringForward flag (activating and
// restoring this window when it was set) and calls refresh(); minimising hides
// every other window of the list, restoring or maximising shows them again;
// F1 shows helpTopic(); with setOkCancel the Enter key presses OK and Esc
// presses Cancel; setHelpButton makes a button show the help topic.
//
// Closing (the close box, closeWindow(), the frame closing, the orderly stop):
// canClose() may refuse (not during the orderly stop); then closing() runs, the
// tables are released, the window leaves the list, its placement is saved,
// the response becomes kCancelled when it is 0, and the onClosed callbacks
// run on the procedure's thread (they read response()).
//
// Thread: the procedure takes CurrentThread() when it is constructed and keeps
// that run-time thread alive until it has closed (threadNumber()).
//
// Controls are found by their objectName, the control's name with its
// question mark ("?OK", "?LIST"); give every control one.
//
// A table use, with the dictionary's use counters:
//   Dictionary* d = GetDictionary();
//   useTable({"Qrxfld40", [d] { return d->Use(d->Qrxfld40); }, [d] { d->Release(d->Qrxfld40); }});
// Overriding resizeEvent, closeEvent or keyPressEvent: call the base first.
// After runModal() returns, check StopRequested() before going on: the
// orderly stop closes modal windows too.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "runtime/globals.h"
#include "runtime/threads.h"
#include "runtime/ui/framewindow.h"
#include "runtime/ui/help.h"  // the help topics that windows name

class QAbstractButton;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;

namespace vsk::ui {

// The frame registers itself here (runtime/ui/framewindow.h keeps it); MDI
// children open in its area, and F1 shows help from then on.
void SetFrame(QMainWindow* frame, QMdiArea* area);

// A table a procedure uses. acquire raises the table's use count, opening the
// table through the standard open when the count was 0; it returns false when
// the table could not be opened (the program is then stopping). release lowers
// the count and closes the table when it reaches 0.
struct TableUse {
  std::string name;
  std::function<bool()> acquire;
  std::function<void()> release;
};

class WindowProcedure : public QWidget {
  Q_OBJECT

 public:
  // name: the procedure's name ("PckLst"), also its placement section.
  // helpTopic: the help topic its window names ("~Scanning_the_File").
  explicit WindowProcedure(std::string name, std::string helpTopic = "~Contents",
                           QWidget* parent = nullptr);
  ~WindowProcedure() override;

  const std::string& name() const { return name_; }
  const std::string& helpTopic() const { return helpTopic_; }

  // --- Before open() / runModal() -------------------------------------------
  void useTable(TableUse use);
  // A window the user cannot resize keeps the size it opens with (set the size
  // with resize() or setDefinitionSize before opening).
  void setResizable(bool resizable);
  bool resizable() const { return resizable_; }
  // The window's size in dialog units, as its definition gives it.
  void setDefinitionSize(int widthDlu, int heightDlu);
  // Sections the placement is restored from (in order; a later one that holds
  // a placement wins) and saved to. Default: { name() }.
  void setPlacementSections(std::vector<std::string> sections);
  const std::vector<std::string>& placementSections() const { return sections_; }
  // Enter presses ok, Esc presses cancel (either may be null; both may be the
  // one button that closes the window). Empty status-bar texts of OK and
  // Cancel become "Save all Changes" and "Cancel all Changes" when they are
  // two buttons.
  void setOkCancel(QAbstractButton* ok, QAbstractButton* cancel);
  // The button shows the help topic; an empty status-bar text becomes
  // "Display Help Contents".
  void setHelpButton(QAbstractButton* help);
  // A control that keeps its distance to the window's right edge on resizing.
  void keepRightDistance(QWidget* control);

  // --- Running ----------------------------------------------------------------
  // Opens the window modelessly. False when a table could not be opened (the
  // object then deletes itself later). The window deletes itself on close.
  bool open(std::int32_t request = kBrowseRequest);
  // Runs the window as a modal dialog until it closes; returns the response.
  int runModal(std::int32_t request = kBrowseRequest);

  // --- While open -------------------------------------------------------------
  std::int32_t request() const { return request_; }
  std::int32_t response() const { return response_; }
  void setResponse(std::int32_t response) { response_ = response; }
  int threadNumber() const { return hold_.thread(); }
  bool isOpen() const { return opened_ && !closed_; }
  // The window around the widget: the MDI sub-window, the dialog, or the widget
  // itself when it is a top-level window. Null before opening.
  QWidget* container() const { return container_; }
  QMdiSubWindow* subWindow() const;
  // Closes the window (the close event a button posts).
  void closeWindow();
  void showHelp();
  // Runs after the closing steps, as this procedure's thread (the window is
  // about to be deleted; do not touch its controls).
  void onClosed(std::function<void()> callback);
  // Makes this window the active one and restores it when minimised.
  void bringToFront();
  // The smallest size of its window (container()) at which it is still of
  // use, for arranging windows: its minimum size unless the window says more.
  virtual QSize usefulSize() const;

 protected:
  virtual void setUp() {}                   // own set-up: titles, hiding, values
  virtual void opened() {}                  // first show: select the first control
  virtual void refresh() {}                 // first show and each gain of focus
  virtual bool canClose() { return true; }  // may ask the user and refuse
  virtual void closing() {}                 // own closing work, before the steps
  // The placement steps; override for a procedure with rules of its own.
  // Defaults: restore from / save to each of placementSections().
  virtual void restorePlacement();
  virtual void savePlacement();

  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class ProcedureDialog;
  bool prologue(std::int32_t request);
  void prepareContainer();
  void enterOpenList();
  void firstShown();
  bool finishClosing();
  void releaseTables();
  void windowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);
  void focusGained();

  std::string name_;
  std::string helpTopic_;
  std::vector<std::string> sections_;
  std::vector<TableUse> tables_;
  std::size_t acquired_ = 0;
  ThreadHold hold_;
  std::int32_t request_ = 0;
  std::int32_t response_ = 0;
  bool resizable_ = true;
  QSize definitionSize_;
  QPointer<QAbstractButton> ok_, cancel_, help_;
  struct RightControl {
    QPointer<QWidget> widget;
    int left = 0;  // left position at open
  };
  std::vector<RightControl> rightControls_;
  int widthAtOpen_ = -1;
  QPointer<QWidget> container_;
  bool opened_ = false;
  bool shown_ = false;
  bool closed_ = false;
  bool hiddenByOther_ = false;
  std::vector<std::function<void()>> closedCallbacks_;
};

// The list of open windows, in the order they opened.
std::vector<WindowProcedure*> OpenProcedures();
// The open procedures of a name (e.g. to refuse a second instance).
std::vector<WindowProcedure*> FindProcedures(const std::string& name);
// Closes every open procedure window (the frame closing, the orderly stop).
// Modal ones close too; their runModal() returns.
void CloseAllProcedures();

// Work that the orderly stop runs after the windows have closed (closing the
// tables that no window held, for instance).
void AddStopAction(std::function<void()> action);

// The orderly stop's end: closes the frame (which closes its windows first,
// each running its closing steps) and every other window, runs the stop
// actions, and leaves every running event loop with exitCode. Runs once; before the
// main event loop has started it only closes, and main returns ExitCode().
void EndProgram(int exitCode);
bool ProgramEnding();
int ExitCode();

// The exit code of a program ended by the orderly stop.
inline constexpr int kStopExitCode = 1;

}  // namespace vsk::ui
