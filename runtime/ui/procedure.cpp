/*
 * Runs a window from opening to closing, either as an MDI sub-window, as a window of its own, or
 * inside a modal dialog. Opening acquires the tables, builds and places the container, enters the
 * procedure in a shared list and then calls setUp(), refresh() and opened(). Closing leads to
 * finishClosing(), which may refuse, and otherwise releases the tables, saves the placement and
 * runs the callbacks. The shared list also serves to hide and show the other windows around a
 * minimised one. EndProgram() sets a flag that stops windows from refusing, then closes them and
 * runs the stop actions.
 */
#include "runtime/ui/procedure.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "runtime/messages.h"
#include "runtime/ui/dialogunits.h"
#include "runtime/ui/help.h"
#include "runtime/ui/placement.h"

namespace vsk::ui {

namespace {

struct Registry {
  // Kept in opening order, which CloseAllProcedures() relies on. An entry turns null when its
  // window is destroyed, so readers test each one.
  std::vector<QPointer<WindowProcedure>> open;  // the list of open windows
};
Registry& Reg() {
  static Registry r;
  return r;
}

// While this holds, finishClosing() does not ask canClose().
bool Stopping() { return StopRequested() || ProgramEnding(); }

}  // namespace

// The modal window around a procedure: its closing goes through the procedure.
class ProcedureDialog : public QDialog {
 public:
  ProcedureDialog(WindowProcedure* content, QWidget* parent) : QDialog(parent), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the dialog the content's parent, so runModal() must take the content out
    // again before it deletes the dialog.
    layout->addWidget(content);
    setWindowTitle(content->windowTitle());
    setWindowIcon(content->windowIcon());
    content->installEventFilter(this);
  }
  // accept(), reject() and the close box all end here. Returning without the base call leaves the
  // dialog open and its event loop running.
  void done(int r) override {
    if (content_ && !content_->finishClosing()) return;
    QDialog::done(r);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == content_ && event->type() == QEvent::WindowTitleChange) setWindowTitle(content_->windowTitle());
    if (watched == content_ && event->type() == QEvent::WindowIconChange) setWindowIcon(content_->windowIcon());
    return QDialog::eventFilter(watched, event);
  }
  // QDialog itself would reject on Esc and click a default button on Enter, going past the
  // procedure's own key handling.
  void keyPressEvent(QKeyEvent* e) override {
    // Enter and Esc act only where the procedure says so (it handles them).
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      e->ignore();
      return;
    }
    QDialog::keyPressEvent(e);
  }
  void showEvent(QShowEvent* e) override {
    QDialog::showEvent(e);
    // Runs inside exec(), so opened() finds the dialog already on the screen.
    if (content_) content_->firstShown();
  }

 private:
  QPointer<WindowProcedure> content_;
};

void SetFrame(QMainWindow* frame, QMdiArea* area) {
  RegisterFrame(frame, area);
  InstallHelpKey();
}

WindowProcedure::WindowProcedure(std::string name, std::string helpTopic, QWidget* parent)
    : QWidget(parent),
      name_(std::move(name)),
      helpTopic_(std::move(helpTopic)),
      sections_{name_},
      hold_(CurrentThread()) {
  SetHelpTopic(this, helpTopic_);
  InstallHelpKey();
}

WindowProcedure::~WindowProcedure() {
  // finishClosing() sets closed_, so this part is skipped after a normal close. The derived part
  // of the object is already gone here, so only the tables and the list entry are dealt with.
  if (opened_ && !closed_) {
    // Destroyed without closing (its parent went first): give back what it holds.
    closed_ = true;
    releaseTables();
    auto& open = Reg().open;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    if (!response_) response_ = kCancelled;
  }
}

void WindowProcedure::useTable(TableUse use) { tables_.push_back(std::move(use)); }
void WindowProcedure::setResizable(bool resizable) { resizable_ = resizable; }
void WindowProcedure::setDefinitionSize(int w, int h) {
  // Kept in dialog units; being valid, it also tells prepareContainer() to use the widget's own
  // size instead of a size hint.
  definitionSize_ = QSize(w, h);
  resize(DluToPixels(definitionSize_));
}
void WindowProcedure::setPlacementSections(std::vector<std::string> sections) { sections_ = std::move(sections); }

void WindowProcedure::setOkCancel(QAbstractButton* ok, QAbstractButton* cancel) {
  ok_ = ok;
  cancel_ = cancel;
}

void WindowProcedure::setHelpButton(QAbstractButton* help) {
  help_ = help;
  if (help) connect(help, &QAbstractButton::clicked, this, [this] { showHelp(); });
}

void WindowProcedure::keepRightDistance(QWidget* control) {
  // The position noted here is read again in enterOpenList(), after layout and placement.
  if (control) rightControls_.push_back({control, control->x()});
}

// Null when the container is a dialog or the procedure itself, which is how other methods tell the
// cases apart.
QMdiSubWindow* WindowProcedure::subWindow() const { return qobject_cast<QMdiSubWindow*>(container_.data()); }

void WindowProcedure::onClosed(std::function<void()> callback) { closedCallbacks_.push_back(std::move(callback)); }

// Steps 1 and 3 of opening: request and response, then the tables.
bool WindowProcedure::prologue(std::int32_t request) {
  request_ = request;
  response_ = kCancelled;
  // acquired_ counts the tables held at each moment. If the third of three fails it is 2, so
  // releaseTables() gives back the second and the first but not the one that failed.
  for (acquired_ = 0; acquired_ < tables_.size(); ++acquired_) {
    const TableUse& t = tables_[acquired_];
    if (t.acquire && !t.acquire()) {
      releaseTables();
      return false;
    }
    if (Stopping()) {
      // This table was acquired before the stop was noticed, so it must be counted to be released
      // too.
      ++acquired_;
      releaseTables();
      return false;
    }
  }
  return true;
}

// Releases in the reverse order of acquiring. The count ends at 0, so a second call does nothing.
void WindowProcedure::releaseTables() {
  while (acquired_ > 0) {
    --acquired_;
    if (tables_[acquired_].release) tables_[acquired_].release();
  }
}

// Sizes the window around the widget and fixes it when it cannot be resized;
// gives buttons their tool tips and the OK, Cancel and Help buttons their
// status-bar texts.
void WindowProcedure::prepareContainer() {
  // Qt sets WA_Resized when a widget was given a size explicitly; without that, the container
  // adjusts to its contents.
  if (testAttribute(Qt::WA_Resized) || definitionSize_.isValid()) {
    QSize own = size();
    if (auto* sub = subWindow()) {
      // The difference is what the sub-window's frame adds. With hints of 308 by 230 and 300 by
      // 200 it is 8 by 30, so a widget of 400 by 300 gets a sub-window of 408 by 330.
      QSize extra = sub->sizeHint() - sizeHint();
      if (sizeHint().isValid() && extra.isValid()) sub->resize(own + extra);
      else sub->resize(own);
    } else if (container_ != this) {
      container_->resize(own);
    }
  } else if (container_ != this) {
    container_->adjustSize();
  }
  // Makes the minimum and maximum sizes equal, which is what IsResizable() tests when a placement
  // is restored.
  if (!resizable_) container_->setFixedSize(container_->size());

  // A window whose one button both confirms and closes keeps that button's own texts.
  if (ok_ && ok_ != cancel_ && ok_->statusTip().isEmpty()) ok_->setStatusTip("Save all Changes");
  if (cancel_ && cancel_ != ok_ && cancel_->statusTip().isEmpty()) cancel_->setStatusTip("Cancel all Changes");
  if (help_ && help_->statusTip().isEmpty()) help_->setStatusTip("Display Help Contents");
  for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
    if (!qobject_cast<QPushButton*>(b) && !qobject_cast<QToolButton*>(b)) continue;
    // Must follow the status texts set above, since an empty tool tip is filled from them.
    if (b->toolTip().isEmpty() && !b->statusTip().isEmpty()) b->setToolTip(b->statusTip());
  }
}

void WindowProcedure::enterOpenList() {
  Reg().open.push_back(this);
  // The starting point for resizeEvent(), which moves nothing while this width is negative. It is
  // taken after the placement is restored, as are the controls' positions below.
  widthAtOpen_ = width();
  for (RightControl& r : rightControls_) {
    if (r.widget) r.left = r.widget->x();
  }
}

bool WindowProcedure::open(std::int32_t request) {
  // A second call opens nothing and only reports whether the window is still open.
  if (opened_) return !closed_;
  if (!prologue(request)) {
    closed_ = true;
    // A failed open gives the procedure up, so the caller must not keep using it. The deletion
    // waits for the event loop, because the caller is still on the stack.
    deleteLater();
    return false;
  }
  opened_ = true;
  if (QMdiArea* area = FrameMdiArea()) {
    QMdiSubWindow* sub = area->addSubWindow(this);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setObjectName(QString::fromStdString(name_));
    container_ = sub;
    connect(sub, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates o, Qt::WindowStates n) { windowStateChanged(o, n); });
    // Ctrl+W and Ctrl+F4 close the window wherever its focus is, on every
    // platform: the keys move from the window menu's Close item (whose keys
    // depend on the platform's conventions) to an item of the window's own.
    const QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)};
    if (QMenu* menu = sub->systemMenu()) {
      for (QAction* a : menu->actions()) {
        QList<QKeySequence> own = a->shortcuts();
        // If both items held the same keys, Qt would see an ambiguous shortcut and trigger
        // neither.
        if (own.removeIf([&keys](const QKeySequence& k) { return keys.contains(k); }) > 0) a->setShortcuts(own);
      }
    }
    auto* closeKeys = new QAction(this);
    closeKeys->setObjectName(QStringLiteral("?CLOSEKEYS"));
    closeKeys->setShortcuts(keys);
    closeKeys->setShortcutContext(Qt::WindowShortcut);
    addAction(closeKeys);
    connect(closeKeys, &QAction::triggered, this, [this] { closeWindow(); });
  } else {
    setParent(nullptr);
    setWindowFlag(Qt::Window, true);
    setAttribute(Qt::WA_DeleteOnClose);
    container_ = this;
    // The procedure is its own container here and watches its own state changes and activation
    // through eventFilter().
    installEventFilter(this);
  }
  prepareContainer();
  container_->show();
  restorePlacement();
  bool stored = false;
  // One section with a stored position is enough to start from that position.
  for (const std::string& section : sections_) stored = stored || HasPlacement(AppProfile(), section);
  PlaceOpenedWindow(container_, stored);
  enterOpenList();
  setUp();
  firstShown();
  // False when setUp(), refresh() or opened() has already closed the window.
  return !closed_;
}

int WindowProcedure::runModal(std::int32_t request) {
  if (opened_) return response_;
  if (!prologue(request)) {
    closed_ = true;
    // Unlike in open(), the object is not deleted, so the caller can still read it after a
    // failure.
    return kCancelled;
  }
  opened_ = true;
  QWidget* parent = QApplication::activeModalWidget();
  if (!parent) parent = FrameWindow();
  // The event loop in exec() can destroy the procedure, so members are touched afterwards only
  // while this pointer is set.
  QPointer<WindowProcedure> self(this);
  auto* dialog = new ProcedureDialog(this, parent);
  dialog->setObjectName(QString::fromStdString(name_));
  dialog->setModal(true);
  container_ = dialog;
  dialog->installEventFilter(this);
  prepareContainer();
  // The dialog is not visible yet, so a stored maximised state is only set here and takes effect
  // when exec() shows it.
  restorePlacement();
  enterOpenList();
  setUp();
  // A stored placement off the screen is moved in (an unplaced dialog is
  // centred over its parent by the platform, inside the screen).
  if (!closed_ && !Stopping()) FitOnScreen(dialog);
  if (!closed_ && !Stopping()) dialog->exec();
  if (self) {
    finishClosing();  // closed some other way than through the dialog
    // Without this, deleting the dialog would delete the procedure as its child.
    setParent(nullptr);
  }
  delete dialog;
  return self ? response_ : kCancelled;
}

void WindowProcedure::firstShown() {
  // Both open() and the dialog's showEvent() lead here, and a dialog can be shown more than once.
  if (shown_) return;
  shown_ = true;
  refresh();
  opened();
}

void WindowProcedure::closeWindow() {
  // Closing the container leads to finishClosing() through its close handling. Without a container
  // the widget closes itself.
  if (container_) container_->close();
  else close();
}

void WindowProcedure::restorePlacement() {
  // The sections are applied in turn, so where several hold a placement the last one wins.
  for (const std::string& section : sections_) RestorePlacement(container_, section);
}

void WindowProcedure::savePlacement() {
  for (const std::string& section : sections_) SavePlacement(container_, section);
}

void WindowProcedure::showHelp() { ShowHelpTopic(helpTopic_); }

void WindowProcedure::bringToFront() {
  // Set before activating, so that the focusGained() call which follows does the raising and
  // clears the flag.
  BringForward = true;
  if (auto* sub = subWindow()) {
    if (QMdiArea* area = sub->mdiArea()) {
      // Activating the sub-window that is already active reports no change, so it is first made
      // inactive.
      if (area->activeSubWindow() == sub) area->setActiveSubWindow(nullptr);
      area->setActiveSubWindow(sub);
    }
  } else if (container_) {
    container_->raise();
    container_->activateWindow();
  }
  if (BringForward) focusGained();  // the platform did not report the activation
}

QSize WindowProcedure::usefulSize() const {
  if (!container_) return minimumSize();
  // Takes the larger value in each direction: a minimum of 200 by 100 and a hint of 150 by 180
  // give 200 by 180.
  return container_->minimumSize().expandedTo(container_->minimumSizeHint());
}

// Several paths come here for the same closing, so it must be repeatable: after the first success
// it returns true without doing anything. False means that canClose() refused and nothing was
// changed here.
bool WindowProcedure::finishClosing() {
  if (closed_) return true;
  if (!opened_) return true;
  if (!Stopping() && !canClose()) return false;
  // Set before closing(), so that a close triggered from within it does not run these steps twice.
  closed_ = true;
  closing();
  releaseTables();
  auto& open = Reg().open;
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  if (container_) savePlacement();
  // A response still at zero counts as cancelled.
  if (!response_) response_ = kCancelled;
  {
    ThreadScope scope(threadNumber());
    // Moved out first, so a callback that registers another one does not change the vector being
    // walked.
    auto callbacks = std::move(closedCallbacks_);
    for (auto& cb : callbacks) {
      if (cb) cb();
    }
  }
  // Given up last, after the callbacks have run.
  hold_.reset();
  return true;
}

void WindowProcedure::closeEvent(QCloseEvent* event) {
  if (finishClosing()) event->accept();
  else event->ignore();
}

void WindowProcedure::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && ok_ && ok_->isEnabled() && ok_->isVisible() && event->modifiers() == Qt::NoModifier) {
    ok_->click();
    return;
  }
  // Esc works with a hidden Cancel button too, as only its enabled state is tested. The click runs
  // whatever is connected to the button.
  if (event->key() == Qt::Key_Escape && cancel_ && cancel_->isEnabled()) {
    cancel_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void WindowProcedure::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (widthAtOpen_ < 0) return;
  // Measured from the opening width, so rounding or repeated resizing adds no drift. Opened at 400
  // with a control at 350, a width of 450 puts it at 400.
  const int delta = width() - widthAtOpen_;
  for (RightControl& r : rightControls_) {
    if (r.widget) r.widget->move(r.left + delta, r.widget->y());
  }
}

bool WindowProcedure::eventFilter(QObject* watched, QEvent* event) {
  // Sub-windows are left out, because their windowStateChanged signal already reports the same
  // changes.
  if (watched == container_ && !subWindow()) {
    if (event->type() == QEvent::WindowStateChange) {
      auto* e = static_cast<QWindowStateChangeEvent*>(event);
      windowStateChanged(e->oldState(), container_->windowState());
    } else if (event->type() == QEvent::WindowActivate) {
      focusGained();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void WindowProcedure::windowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState) {
  const Qt::WindowStates sizing = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
  // Mere activation changes are masked out, so they do not hide or show other windows.
  if ((oldState & sizing) != (newState & sizing) && isOpen()) {
    const bool minimised = newState & Qt::WindowMinimized;
    for (const auto& other : Reg().open) {
      if (!other || other == this || !other->container_) continue;
      if (minimised) {
        if (other->container_->isVisible()) {
          other->container_->hide();
          // Marks what this step hid, so that leaving the minimised state shows those windows
          // again and not ones hidden for another reason.
          other->hiddenByOther_ = true;
        }
      } else if (other->hiddenByOther_) {
        other->hiddenByOther_ = false;
        other->container_->show();
      }
    }
  }
  if ((newState & Qt::WindowActive) && !(oldState & Qt::WindowActive)) focusGained();
}

void WindowProcedure::focusGained() {
  if (BringForward) {
    // Cleared first, because the activation calls below can lead back into this method.
    BringForward = false;
    if (auto* sub = subWindow()) {
      if (sub->isMinimized()) sub->showNormal();
      if (QMdiArea* area = sub->mdiArea(); area && area->activeSubWindow() != sub) area->setActiveSubWindow(sub);
    } else if (container_) {
      if (container_->isMinimized()) container_->showNormal();
      container_->raise();
      container_->activateWindow();
    }
  }
  // Activation during opening comes too early for a refresh; firstShown() does the first one.
  if (shown_) refresh();
}

// Returns a copy, so callers can close windows while they walk it.
std::vector<WindowProcedure*> OpenProcedures() {
  std::vector<WindowProcedure*> out;
  for (const auto& p : Reg().open) {
    if (p) out.push_back(p);
  }
  return out;
}

std::vector<WindowProcedure*> FindProcedures(const std::string& name) {
  std::vector<WindowProcedure*> out;
  for (WindowProcedure* p : OpenProcedures()) {
    if (p->name() == name) out.push_back(p);
  }
  return out;
}

void CloseAllProcedures() {
  // Latest first, so a form closes before the window that called it.
  std::vector<WindowProcedure*> open = OpenProcedures();
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    // Closing one window can destroy others in the copied list, so each is checked just before
    // use.
    QPointer<WindowProcedure> p(*it);
    if (p) p->closeWindow();
  }
}

namespace {
struct StopState {
  std::vector<std::function<void()>> actions;
  // Set once by EndProgram() and not reset here, so later calls of it return at once.
  bool ending = false;
  int exitCode = 0;
};
StopState& Stop() {
  static StopState s;
  return s;
}
}  // namespace

void AddStopAction(std::function<void()> action) { Stop().actions.push_back(std::move(action)); }

void EndProgram(int exitCode) {
  StopState& s = Stop();
  if (s.ending) return;
  // Set before any window closes: it makes Stopping() true, so none can refuse, and it turns a
  // nested EndProgram() call into a no-op.
  s.ending = true;
  s.exitCode = exitCode;
  // Windows first: each runs its closing steps (placement, its table uses).
  if (QWidget* frame = FrameWindow()) frame->close();
  CloseAllProcedures();
  // Takes the remaining top-level windows, which are not procedures in the list.
  QApplication::closeAllWindows();
  // Then whatever is still open (tables no window held).
  for (auto& action : s.actions) {
    if (action) action();
  }
  // Only asks the main event loop to leave, so control still returns to the caller.
  QCoreApplication::exit(exitCode);
}

bool ProgramEnding() { return Stop().ending; }
int ExitCode() { return Stop().exitCode; }

}  // namespace vsk::ui
