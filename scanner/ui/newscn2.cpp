#include "scanner/ui/newscn2.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <vector>

#include "dictionary/dictionary.h"
#include "format/listing.h"
#include "format/paths.h"
#include "scanner/loader.h"
#include "scanner/ui/filterbar.h"
#include "scanner/ui/findwindows.h"
#include "scanner/ui/loadingwindow.h"
#include "runtime/codepage.h"
#include "runtime/errors.h"
#include "runtime/fixedtext.h"
#include "runtime/globals.h"
#include "runtime/messages.h"
#include "runtime/profile.h"
#include "runtime/ui/dialogunits.h"
#include "runtime/ui/listformat.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/placement.h"
#include "runtime/ui/waitcursor.h"

#include "dictionary/ui/structtbl.h"
#include "editing/ui/changerecord.h"
#include "editing/ui/reports.h"
#include "editing/slots.h"

namespace vsk {

namespace {

// The instance table's entry of the scanner: its count of running instances.
// The limit of 60 instances is not enforced: nothing in the program can reach it.
int& RunningCount() {
  static int count = 0;
  return count;
}

// The window's size as its definition gives it, in dialog units.
constexpr int kWindowWidth = 440;
constexpr int kWindowHeight = 240;
constexpr int kMinWidth = 200;
constexpr int kMinHeight = 120;

int X(double dlu) { return ui::DluToPixelsX(dlu); }
int Y(double dlu) { return ui::DluToPixelsY(dlu); }
QRect Box(int x, int y, int w, int h) { return ui::DluToPixels(QRect(x, y, w, h)); }

void StatusLine(const std::string& text) {
  if (QMainWindow* frame = ui::FrameWindow()) frame->statusBar()->showMessage(QString::fromStdString(text), 10000);
}

bool Stopping() { return StopRequested() || ui::ProgramEnding(); }

// A file that cannot be scanned: a message box naming it and the reason, and
// the same in one line in the status bar.
void ReportFailure(const std::string& path, const LoadResult& result) {
  StatusLine(LoadFailureLine(ShortName(path), result));
  const LoadFailureMessage m = FailureMessage(path, result);
  ShowWarning(m.title, m.text);
}

// A font is fixed-pitch when a narrow and a wide letter take the same room;
// the font database's own flag is not trusted, since a substituted family can
// claim it.
bool EvenPitch(const QFont& font) {
  const QFontMetricsF m(font);
  return m.horizontalAdvance(QLatin1Char('i')) == m.horizontalAdvance(QLatin1Char('W'));
}

// The structure listing's font: the first fixed-pitch one of the usual
// families, the system's fixed font, or any family the machine has.
QFont ListingFont() {
  const int size = QApplication::font().pointSize();
  std::vector<QFont> candidates;
  for (const char* family : {"Courier New", "DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Monospace"}) {
    QFont font(family, size > 0 ? size : 9);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    candidates.push_back(font);
  }
  candidates.push_back(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isFixedPitch(family)) candidates.emplace_back(family, size > 0 ? size : 9);
  }
  for (const QFont& font : candidates) {
    if (EvenPitch(font)) return font;
  }
  return candidates.front();
}

QPushButton* MakeButton(const QString& text, const char* name, const char* tip, QStyle::StandardPixmap icon,
                    QStyle* style, bool withIcon) {
  auto* b = withIcon ? new QPushButton(style->standardIcon(icon), text) : new QPushButton(text);
  b->setObjectName(name);
  if (tip && *tip) b->setToolTip(tip);
  b->setAutoDefault(false);
  return b;
}

// The prompts of the header facts, by the fact's control.
const char* PromptOf(const std::string& control) {
  if (control == "?SHORTNAME") return "?PROMPT1";
  if (control == "?ACTIVERECORDS") return "?PROMPT2";
  if (control == "?CFH:NUMDELS") return "?PROMPT3";
  if (control == "?CFH:RECLEN") return "?PROMPT4";
  if (control == "?CFH:CHGTIME") return "?PROMPT5";
  if (control == "?CFH:CHGDATE") return "?PROMPT6";
  if (control == "?FILSIZE") return "?PROMPT7";
  if (control == "?PROTECTION") return "?PROMPTPROTECTION";
  if (control == "?ATTRIBUTES") return "?PROMPTATTRIBUTES";
  return "";
}

}  // namespace

int NewScn2::Running() { return RunningCount(); }

QSize NewScn2::usefulSize() const {
  const QSize least = WindowProcedure::usefulSize();
  if (!container() || !list_) return least;
  // The grid grows with the window, so the rest of the window keeps its size.
  const int rowHeight = std::max(list_->verticalHeader()->defaultSectionSize(), 1);
  const int rest = container()->height() - list_->viewport()->height();
  return least.expandedTo(QSize(least.width(), rest + kUsefulRows * rowHeight + 2));
}

bool NewScn2::CheckFile(const std::string& path) {
  LoadResult checked;
  {
    ui::WaitCursor wait;
    checked = CheckScannable(path);
  }
  if (checked.status == kScanOk) return true;
  ReportFailure(path, checked);
  return false;
}

NewScn2::NewScn2(std::string path, bool readOnly, Dictionary& dictionary)
    : WindowProcedure("NewScn2", "~Scanning_the_File"),
      path_(std::move(path)),
      readOnly_(readOnly),
      session_(dictionary, AppProfile()) {}

NewScn2::~NewScn2() { releaseScan(); }

// What the scanner holds besides its window: its files, its use of the
// dictionary's tables and its entry in the instance table.
void NewScn2::releaseScan() {
  grid_ = nullptr;
  if (model_) model_->detach();
  session_.Abandon();
  if (counted_) {
    counted_ = false;
    RunningCount() = std::max(RunningCount() - 1, 0);
  }
}

NewScn2* NewScn2::Start(const std::string& path, bool readOnly, CodePage codePage) {
  const std::string name = ShortName(path);
  Dictionary* dictionary = GetDictionary();
  if (dictionary == nullptr) {
    StatusLine(name + ": not scanned, no dictionary is open");
    return nullptr;
  }
  // A file another scanner here holds read-write cannot be opened to write
  // again; say which holds it rather than blaming another program.
  if (!readOnly) {
    for (ui::WindowProcedure* p : ui::FindProcedures("NewScn2")) {
      auto* other = static_cast<NewScn2*>(p);
      if (!other->readOnly() && SameFile(other->path(), path)) {
        LoadResult held;
        held.status = kScanOpenHere;
        ReportFailure(path, held);
        return nullptr;
      }
    }
  }
  // The scanner's state, and whether another scanner is running now.
  auto* scanner = new NewScn2(path, readOnly, *dictionary);
  scanner->instanceNumber_ = scanner->threadNumber();
  scanner->aloneAtOpen_ = RunningCount() == 0;

  // The dictionary's tables and the load. A failed or cancelled load ends
  // the scanner silently.
  std::string why;
  LoadResult failure;
  const Loaded loaded = scanner->loadUnderProgress(why, failure);
  if (loaded != Loaded::Yes) {
    scanner->releaseScan();
    delete scanner;
    if (Stopping()) return nullptr;
    // A load the user cancelled needs no message.
    if (loaded == Loaded::Failed) ReportFailure(path, failure);
    else StatusLine(why);
    return nullptr;
  }

  // The code page chosen for this scan (a failed write of the choice to the
  // dictionary goes unnoticed, as registration's own write does).
  scanner->session_.SetCodePage(codePage);
  scanner->buildWindow();
  QPointer<NewScn2> alive(scanner);
  if (const std::string& memo = scanner->session_.load().memoMissing; !memo.empty())
    ShowWarning("Memo File Missing", MemoMissingText(memo));
  if (!alive) return nullptr;
  if (scanner->session_.load().unregistered)
    StatusLine(name + ": the dictionary is in use by another copy of the program; the file is not registered");
  // A file cut short in its records is said once when the scan starts; its
  // missing rows keep their "?" and the status line keeps the reason.
  if (const std::string& cut = scanner->session_.load().pastEnd; !cut.empty()) {
    StatusLine(name + ": " + cut);
    ShowWarning("Damaged File", name + ": " + cut + ".\n\n" + path);
  }
  if (!alive) return nullptr;
  if (!scanner->open()) {
    // Not opened (the program is stopping) or closed at once: the window
    // deletes itself, and with it goes what it held.
    if (alive) alive->releaseScan();
    return nullptr;
  }
  return scanner;
}

NewScn2::Loaded NewScn2::loadUnderProgress(std::string& why, LoadResult& failure) {
  const std::string name = ShortName(path_);
  LoadResult result;
  bool ran = false;
  LoadingWindow window(
      QString::fromStdString(name), path_,
      [&](const ProgressStep& step) {
        ran = true;
        result = session_.Start(path_, readOnly_, step);
        return result.status == kScanOk;
      },
      ui::FrameWindow());
  const LoadingWindow::Outcome outcome = window.run();
  if (outcome == LoadingWindow::Outcome::Loaded && session_.loaded() && !Stopping()) {
    grid_ = &session_.grid();
    return Loaded::Yes;
  }
  // Whatever the load opened is closed again.
  session_.Abandon();
  if (outcome == LoadingWindow::Outcome::Cancelled) {
    why = name + ": loading cancelled";
    return Loaded::Cancelled;
  }
  if (!ran) {
    // The window closed before the load began: nothing was tried.
    why = name + ": not loaded";
    return Loaded::Cancelled;
  }
  failure = result;
  why = LoadFailureLine(name, result);
  return Loaded::Failed;
}

// --- The window -------------------------------------------------------------------

void NewScn2::buildWindow() {
  setWindowTitle("File Scanner");
  QStyle* st = style();

  sheet_ = new QTabWidget(this);
  sheet_->setObjectName("?SHEET1");
  tab1_ = new QWidget;
  tab1_->setObjectName("?TAB1");
  tab2_ = new QWidget;
  tab2_->setObjectName("?TAB2");
  sheet_->addTab(tab1_, "File Data");
  sheet_->addTab(tab2_, "File Structure");

  // "File Data".
  change_ = MakeButton("Open", "?CHANGE", "Change the Highlighted Record", QStyle::SP_FileDialogDetailedView, st, true);
  change_->setParent(tab1_);
  fieldLeft_ = MakeButton("", "?FIELDLEFT", "Move the Selected Field to the Left", QStyle::SP_ArrowLeft, st, true);
  fieldRight_ = MakeButton("", "?FIELDRIGHT", "Move the Selected Field to the Right", QStyle::SP_ArrowRight, st, true);
  left10_ = MakeButton("", "?LEFT10", "Scroll 10 Fields to the Left", QStyle::SP_MediaSeekBackward, st, true);
  right10_ = MakeButton("", "?RIGHT10", "Scroll 10 Fields to the Right", QStyle::SP_MediaSeekForward, st, true);
  format_ = MakeButton("Format", "?FORMAT", "Changes Format for all fields", QStyle::SP_FileDialogListView, st, false);
  for (QPushButton* b : {fieldLeft_, fieldRight_, left10_, right10_, format_}) b->setParent(tab1_);
  prompt8_ = new QLabel("S&ort By", tab1_);
  prompt8_->setObjectName("?PROMPT8");
  sortBy_ = new QComboBox(tab1_);
  sortBy_->setObjectName("?LIST3");
  sortBy_->addItems({"Record #", "Key #1", "Key #2"});
  prompt8_->setBuddy(sortBy_);

  gridBox_ = new QWidget(tab1_);
  auto* gridLayout = new QHBoxLayout(gridBox_);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->setSpacing(0);
  list_ = new RecordList;
  model_ = new RecordModel(*grid_, list_);
  list_->setModel(model_);
  // Columns the user has not sized fit their widest texts in the list's fonts.
  const QPointer<RecordList> list(list_);
  grid_->SetMeasures([list](const std::string& t) { return list ? list->cellWidth(QString::fromStdString(t)) : 1; },
                     [list](const std::string& t) { return list ? list->headerWidth(QString::fromStdString(t)) : 1; });
  scrollBar_ = new RecordScrollBar;
  gridLayout->addWidget(list_, 1);
  gridLayout->addWidget(scrollBar_);

  // "File Structure".
  listing_ = new QTreeWidget(tab2_);
  listing_->setObjectName("?LIST2");
  listing_->setAccessibleName("Scanning Structure");
  listing_->setColumnCount(1);
  listing_->setHeaderLabels({"File Structure"});
  listing_->setRootIsDecorated(false);
  listing_->setUniformRowHeights(true);
  listing_->setFont(ListingFont());
  listing_->header()->setStretchLastSection(false);
  listing_->setTextElideMode(Qt::ElideNone);
  // 280 dialog units, or what 70 characters of the fixed-pitch font take.
  const int lineWidth = QFontMetrics(listing_->font()).horizontalAdvance(QString(70, QLatin1Char('M')));
  listing_->header()->resizeSection(0, std::max(X(280), lineWidth + X(8)));
  for (const HeaderFact& fact : HeaderFacts(session_.file())) {
    auto* prompt = new QLabel(QString::fromStdString(fact.label), tab2_);
    prompt->setObjectName(PromptOf(fact.control));
    auto* value = new QLabel(tab2_);
    value->setObjectName(QString::fromStdString(fact.control));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    facts_.emplace_back(prompt, value);
  }

  recordPos_ = new QLabel(this);
  recordPos_->setObjectName("?RECORDPOS");
  close_ = MakeButton("Close", "?CLOSE", "Closes Current Window", QStyle::SP_DialogCloseButton, st, true);
  close_->setParent(this);
  help_ = MakeButton("Help", "?HELP", "", QStyle::SP_DialogHelpButton, st, true);
  help_->setParent(this);
  setHelpButton(help_);

  // The bar over the sheet that says another program changed the file.
  changedBar_ = new QFrame(this);
  changedBar_->setObjectName("?CHANGEDBAR");
  changedBar_->setFrameShape(QFrame::StyledPanel);
  changedBar_->setAutoFillBackground(true);
  {
    QPalette bar = changedBar_->palette();
    bar.setColor(QPalette::Window, QColor(255, 244, 196));
    bar.setColor(QPalette::WindowText, Qt::black);
    changedBar_->setPalette(bar);
    auto* row = new QHBoxLayout(changedBar_);
    row->setContentsMargins(X(4), Y(1), X(4), Y(1));
    auto* text = new QLabel(kChangedByOtherText, changedBar_);
    text->setObjectName("?CHANGEDTEXT");
    auto* reloadButton = MakeButton("&Reload", "?RELOAD", "Read the file's header and the page again",
                                    QStyle::SP_BrowserReload, st, true);
    reloadButton->setParent(changedBar_);
    row->addWidget(text, 1);
    row->addWidget(reloadButton);
    connect(reloadButton, &QPushButton::clicked, this, [this] { reload(); });
  }
  changedBar_->hide();
  poll_ = new QTimer(this);
  poll_->setInterval(2000);
  connect(poll_, &QTimer::timeout, this, [this] { lookForChanges(); });
  watcher_ = new QFileSystemWatcher(this);
  watcher_->addPath(QString::fromStdString(path_));
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this](const QString& file) {
    // A file replaced by another keeps being watched under its name.
    if (!watcher_->files().contains(file)) watcher_->addPath(file);
    lookForChanges();
  });

  if (compressed()) {
    compressedNote_ = new QLabel("The file's records are compressed; they cannot be shown or exported.", tab1_);
    compressedNote_->setObjectName("?COMPRESSEDNOTE");
    compressedNote_->setAlignment(Qt::AlignCenter);
    compressedNote_->setWordWrap(true);
  }

  setDefinitionSize(kWindowWidth, kWindowHeight);
  setMinimumSize(ui::DluToPixels(QSize(kMinWidth, kMinHeight)));
  setPlacementSections({"NewScn2", "FilScn" + std::to_string(instanceNumber_)});
  tab1_->installEventFilter(this);
  tab2_->installEventFilter(this);

  // The grid's events.
  connect(list_, &RecordList::moveRequested, this, [this](GridMove m) { move(m, list_->extending()); });
  connect(scrollBar_, &RecordScrollBar::moveRequested, this, [this](GridMove m) { move(m, false); });
  connect(scrollBar_, &RecordScrollBar::dragged, this, [this](int percent) {
    if (!grid_) return;
    {
      ui::WaitCursor wait;
      if (!grid_->DragThumb(percent)) return;
    }
    afterMove();
  });
  connect(list_, &RecordList::changeRequested, this, [this] { changePressed(); });
  connect(list_, &QAbstractItemView::doubleClicked, this, [this] { changePressed(); });
  connect(list_, &RecordList::otherKey, this, [this] { postNewSelection(); });
  connect(list_, &RecordList::rowsThatFitChanged, this, [this](int rows) {
    if (!started_ || !grid_) return;
    {
      ui::WaitCursor wait;
      grid_->SetPageSize(rows);
    }
    redisplay();
  });
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { selectionFromList(); });
  QHeaderView* header = list_->horizontalHeader();
  connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    if (applying_ || size <= 0 || !grid_) return;
    const int width = ui::PixelsToDluX(size);
    if (section == 0) labelWidth_ = width;
    grid_->SetColumnWidth(section + 1, width);
  });
  connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
    if (!grid_) return;
    grid_->SetSelectedColumn(section + 1);
    newSelection();
    // A click on a header also orders the rows by its column.
    sortByColumn(section + 1);
  });

  // The commands.
  connect(change_, &QPushButton::clicked, this, [this] { changePressed(); });
  connect(fieldLeft_, &QPushButton::clicked, this, [this] { fieldLeft(); });
  connect(fieldRight_, &QPushButton::clicked, this, [this] { fieldRight(); });
  connect(left10_, &QPushButton::clicked, this, [this] { left10(); });
  connect(right10_, &QPushButton::clicked, this, [this] { right10(); });
  connect(format_, &QPushButton::clicked, this, [this] { formatPressed(); });
  connect(sortBy_, &QComboBox::activated, this, [this](int choice) { orderChosen(choice); });
  connect(sheet_, &QTabWidget::currentChanged, this, [this] { redisplay(); });
  connect(listing_, &QTreeWidget::itemActivated, this, [this] { structureLineChosen(); });
  connect(close_, &QPushButton::clicked, this, [this] { closeWindow(); });

  buildGridMenu();
}

// --- The grid's pop-up menu ---------------------------------------------------

void NewScn2::buildGridMenu() {
  gridMenu_ = new QMenu(this);
  gridMenu_->setObjectName("?GRIDMENU");
  connect(list_, &RecordList::menuRequested, this, [this](const QPoint& at) { showGridMenu(at); });
  connect(gridMenu_, &QMenu::aboutToShow, this, [this] { updateGridMenu(); });
  addGridMenuItem("?POPCHANGE", "&Change", QKeySequence(Qt::Key_Return), [this] { return canChange(); },
                  [this] { changePressed(); });
  addGridMenuItem("?POPCOPY", "C&opy", QKeySequence::Copy, [this] { return canCopy(); }, [this] { copyCell(); });
  // Go to and find, as the frame's Edit menu names them too: the window's
  // keys, wherever the focus is in the scanner.
  auto canSearch = [this] { return grid_ != nullptr && started_; };
  addGridMenuItem("?POPFIND", "&Find...", QKeySequence(Qt::CTRL | Qt::Key_F), canSearch, [this] { findRecord(); },
                  KeyScope::Window);
  addGridMenuItem("?POPFINDNEXT", "Find &Next", QKeySequence(Qt::Key_F3), canSearch, [this] { findAgain(true); },
                  KeyScope::Window);
  addGridMenuItem("?POPFINDPREVIOUS", "Find Pre&vious", QKeySequence(Qt::SHIFT | Qt::Key_F3), canSearch,
                  [this] { findAgain(false); }, KeyScope::Window);
  addGridMenuItem("?POPGOTO", "&Go To...", QKeySequence(Qt::CTRL | Qt::Key_G), canSearch, [this] { goToRecord(); },
                  KeyScope::Window);
  addGridMenuItem("?POPUNDOCHANGE", "&Undo Change", QKeySequence(Qt::ALT | Qt::Key_Backspace), canSearch,
                  [this] { undoChange(); });
  addGridMenuItem("?POPREDOCHANGE", "&Redo Change", QKeySequence(), canSearch, [this] { redoChange(); });
  addGridMenuItem("?POPHISTORY", "&History...", QKeySequence(), canSearch, [this] { showHistory(); });
  addGridMenuItem("?POPFILTER", "F&ilter...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), canSearch,
                  [this] { showFilter(); }, KeyScope::Window);
  addGridMenuItem("?POPSORT", "&Sort by This Column", QKeySequence(), canSearch,
                  [this] { sortByColumn(grid_->selectedColumn()); });
  // The code pages, the one in use checked.
  QMenu* pages = gridMenu_->addMenu(QStringLiteral("Code &Page"));
  pages->setObjectName("?POPCODEPAGE");
  auto* group = new QActionGroup(pages);
  for (const std::string& name : CodePageNames()) {
    QAction* a = pages->addAction(QString::fromStdString(name));
    a->setObjectName(QString::fromStdString("?POPCODEPAGE:" + name));
    a->setCheckable(true);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, name] {
      if (auto cp = CodePageByName(name)) changeCodePage(*cp);
    });
  }
  connect(pages, &QMenu::aboutToShow, this, [this, pages] {
    const std::string now = grid_ ? CodePageName(grid_->codePage()) : std::string();
    for (QAction* a : pages->actions()) {
      a->setChecked(a->text().toStdString() == now);
      a->setEnabled(grid_ != nullptr && started_);
    }
  });
}

QAction* NewScn2::addGridMenuItem(const char* name, const QString& text, const QKeySequence& keys,
                                  std::function<bool()> canAct, std::function<void()> act, KeyScope scope) {
  auto* action = new QAction(text, gridMenu_);
  action->setObjectName(name);
  action->setShortcut(keys);
  gridMenu_->addAction(action);
  if (scope == KeyScope::Grid) {
    action->setShortcutContext(Qt::WidgetShortcut);
    list_->addAction(action);
  } else {
    // A window shortcut inside a workspace window acts only while the focus
    // is in that window, so each scanner answers for itself.
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
  }
  connect(action, &QAction::triggered, this, [canAct, act] {
    // A shortcut reaches here without the menu's check.
    if (!canAct || canAct()) act();
  });
  gridMenuItems_.push_back({action, std::move(canAct)});
  return action;
}

void NewScn2::updateGridMenu() {
  for (const GridMenuItem& item : gridMenuItems_) item.action->setEnabled(!item.canAct || item.canAct());
}

// A right click has selected the row under the mouse first (the list does
// that on any press).
void NewScn2::showGridMenu(const QPoint& at) { gridMenu_->popup(list_->viewport()->mapToGlobal(at)); }

bool NewScn2::canChange() const { return grid_ && !grid_->empty() && grid_->selected() >= 1; }

bool NewScn2::canCopy() const { return grid_ && list_ && list_->currentIndex().isValid(); }

// The cell under the cursor, as the grid shows it; several rows selected:
// those rows under a header line, as tab-separated text.
void NewScn2::copyCell() {
  if (!canCopy()) return;
  if (!grid_->HasRange()) {
    // The whole value, never the cut text a cell shows.
    const QModelIndex at = list_->currentIndex();
    QString whole = QString::fromStdString(grid_->CellWholeText(at.row() + 1, at.column() + 1));
    qsizetype end = whole.size();
    while (end > 0 && whole.at(end - 1) == u' ') --end;
    whole.truncate(end);
    QGuiApplication::clipboard()->setText(whole);
    return;
  }
  CopyText copied;
  {
    ui::WaitCursor wait;
    copied = grid_->CopyRange();
  }
  if (copied.refused) {
    ShowWarning("Copy", "Copy takes at most 100,000 rows. Export the file to get more of it out.");
    return;
  }
  QGuiApplication::clipboard()->setText(QString::fromStdString(copied.text));
}

void NewScn2::goToRecord() {
  if (!grid_ || !started_ || compressed()) return;
  const std::int64_t numrecs = file().position.numrecs;
  // A text that names no record is refused in the window, which stays open.
  const std::optional<QString> typed = GoToRecord::Ask(numrecs, this, [numrecs](const QString& text) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok) return "\"" + text.toStdString() + "\" is not a record number.";
    return GoToRangeMessage(n, numrecs);
  });
  if (!typed) return;
  const qlonglong n = typed->trimmed().toLongLong();
  GoToJob job = grid_->StartGoTo(n);
  const std::optional<JobState> end = RunScanJob(job, "Going to record " + QString::number(n), this);
  if (!end) {
    afterMove();  // cancelled: the page as it was
    return;
  }
  if (*end != JobState::Found) {
    ShowWarning("Go To Record", filtered() ? "Record " + std::to_string(n) + " does not meet the filter."
                                           : GoToNotInKeyMessage(n));
    afterMove();
    return;
  }
  grid_->ShowAt(job.found());
  afterMove();
  list_->setFocus();  // the grid's keys and shortcuts act again
}

void NewScn2::findRecord() {
  if (!grid_ || !started_ || compressed()) return;
  // The find runs from the window, which says "Not found" and stays open
  // when no record matches.
  FindRecord::Ask(lastFind_.value_or(FindRequest{}), grid_->ShownFieldChoices(), this,
                  [this](const FindRequest& request) {
                    lastFind_ = request;
                    return runFind(request);
                  });
}

void NewScn2::findAgain(bool forward) {
  if (!grid_ || !started_ || compressed()) return;
  if (!lastFind_) return findRecord();
  FindRequest r = *lastFind_;
  r.forward = forward;
  runFind(r);
}

bool NewScn2::runFind(const FindRequest& request) {
  std::optional<FindJob> job = grid_->StartFind(request);
  if (!job) {
    std::string bytes;
    std::size_t bad = 0;
    if (!request.text.empty() && !Utf8ToBytes(request.text, grid_->codePage(), bytes, bad)) {
      ShowWarning("Find", CodePageMessage("Find", request.text, bad, grid_->codePage()));
      return true;  // said, and nothing more to say
    }
    StatusLine("Not found");
    return false;
  }
  const std::optional<JobState> end = RunScanJob(*job, "Finding \"" + QString::fromStdString(request.text) + "\"", this);
  const bool notFound = end && *end != JobState::Found;
  if (end && *end == JobState::Found) grid_->ShowAt(job->found());
  if (notFound) StatusLine("Not found");
  afterMove();
  list_->setFocus();  // the grid's keys and shortcuts act again
  return !notFound;
}

void NewScn2::setUp() {
  // The grid's format text; the format of the window definition for a
  // file seen for the first time. Its label column keeps the user's width;
  // the field columns come from the column set-up.
  const std::vector<ui::ListColumn> columns = ui::ParseListFormat(session_.SavedListFormat());
  if (!columns.empty() && columns.front().width > 0) labelWidth_ = columns.front().width;
  // Not sized by the user (the old default): as wide as its header and labels.
  if (labelWidth_ == kLabelColumnWidth) labelWidth_ = grid_->FittedLabelWidth();
  grid_->SetColumnWidth(1, labelWidth_);
  // The column map and the column set-up come with the session's opening
  // when the window first shows. The title:
  setWindowTitle(QString::fromStdString(ScannerTitle(session_.shortName(), readOnly_)));
  // The ten-field buttons.
  pageButtons();
  // The Sort By choices, the first one chosen.
  {
    const QSignalBlocker block(sortBy_);
    fillSortBy();
    sortBy_->setCurrentIndex(0);
  }
  fillStructureTab();
  // The controls for the current size.
  layOut();
  // Counted in the instance table.
  ++RunningCount();
  counted_ = true;
}

void NewScn2::fillSortBy() {
  sortBy_->clear();
  for (const std::string& choice : session_.file().tables.sortList)
    sortBy_->addItem(QString::fromStdString(BytesToUtf8(Clip(choice), grid_->codePage())));
  if (sortBy_->count() == 0) sortBy_->addItem("Record #");
}

// Code Page in the grid menu: the file's texts read again in the code page
// chosen, which the dictionary keeps for the file's next scan.
void NewScn2::changeCodePage(CodePage cp) {
  if (!grid_ || cp == grid_->codePage()) return;
  if (!session_.SetCodePage(cp))
    StatusLine(session_.shortName() + ": the code page is used but could not be kept in the dictionary");
  {
    const QSignalBlocker block(sortBy_);
    const int chosen = sortBy_->currentIndex();
    fillSortBy();
    sortBy_->setCurrentIndex(std::clamp(chosen, 0, sortBy_->count() - 1));
  }
  fillStructureTab();
  columnsChanged();
}

void NewScn2::fillStructureTab() {
  listing_->clear();
  QList<QTreeWidgetItem*> items;
  structureLines_ = BuildListing(session_.file().head);
  for (const std::string& line : structureLines_)
    items.push_back(new QTreeWidgetItem(QStringList{QString::fromStdString(BytesToUtf8(line, grid_->codePage()))}));
  listing_->addTopLevelItems(items);
  const std::vector<HeaderFact> facts = HeaderFacts(session_.file());
  for (std::size_t i = 0; i < facts.size() && i < facts_.size(); ++i) {
    const HeaderFact& fact = facts[i];
    QLabel* value = facts_[i].second;
    // The file's name comes from the path, every other fact is a number.
    value->setText(QString::fromStdString(fact.value));
    value->setAlignment(fact.control == "?SHORTNAME" ? Qt::AlignLeft | Qt::AlignVCenter
                                                     : Qt::AlignRight | Qt::AlignVCenter);
  }
}

// The placement goes to the scanner's own section, and to "NewScn2" only
// from a scanner that started while no other ran, so that the placement
// kept there stays that of the first scanner.
void NewScn2::savePlacement() {
  if (!container()) return;
  ui::SavePlacement(container(), "FilScn" + std::to_string(instanceNumber_));
  if (aloneAtOpen_) ui::SavePlacement(container(), "NewScn2");
}

// Closing: the column widths into the field definitions, the tables
// released, the file's path and the grid's format text into "FileNames", the
// files closed, the instance table's count lowered.
void NewScn2::closing() {
  if (grid_) {
    const int label = list_->columnWidth(0);
    if (label > 0) {
      labelWidth_ = ui::PixelsToDluX(label);
      grid_->SetColumnWidth(1, labelWidth_);
    }
    const std::vector<int> widths = shownWidths();
    const std::string name = Clip(session_.shortName());
    grid_ = nullptr;
    model_->detach();
    if (!session_.Close(widths))
      StatusLine(name + ": the settings file could not be written (" + LastError().detail + ")");
    if (const RunError& e = session_.closeFailure(); e.failed())
      ShowWarning("Close", name + " could not be closed properly (" + e.detail +
                               "). Check that the changes saved in it are there.");
  }
  releaseScan();
}

// --- Geometry ---------------------------------------------------------------------

void NewScn2::resizeEvent(QResizeEvent* event) {
  WindowProcedure::resizeEvent(event);
  layOut();
}

bool NewScn2::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == tab1_) layOutDataTab();
    if (watched == tab2_) layOutStructureTab();
  }
  return WindowProcedure::eventFilter(watched, event);
}

// The sheet grows with the window; Close and Help keep their distances to
// the right and bottom edges.
void NewScn2::layOut() {
  if (!sheet_) return;
  const int w = width(), h = height();
  int top = Y(4);
  if (changedBar_ && changedBar_->isVisible()) {
    const int barHeight = std::max(changedBar_->sizeHint().height(), Y(16));
    changedBar_->setGeometry(X(4), Y(2), std::max(w - X(8), 1), barHeight);
    top = Y(2) + barHeight + Y(2);
  }
  sheet_->setGeometry(X(4), top, std::max(w - X(8), 1), std::max(h - top - Y(22), 1));
  const QSize button = ui::DluToPixels(QSize(45, 14));
  help_->setGeometry(w - X(49), h - Y(19), button.width(), button.height());
  close_->setGeometry(w - X(98), h - Y(19), button.width(), button.height());
  recordPos_->setGeometry(X(6), h - Y(17), std::max(w - X(106), 1), Y(10));
}

// The buttons and the Sort By list stay where they are; the grid grows with
// the tab; Change keeps its distances to the right and bottom edges.
void NewScn2::layOutDataTab() {
  const int w = tab1_->width(), h = tab1_->height();
  fieldLeft_->setGeometry(Box(4, 4, 18, 14));
  fieldRight_->setGeometry(Box(24, 4, 18, 14));
  left10_->setGeometry(Box(48, 4, 18, 14));
  right10_->setGeometry(Box(68, 4, 18, 14));
  format_->setGeometry(Box(92, 4, 40, 14));
  prompt8_->setGeometry(Box(142, 6, 32, 10));
  sortBy_->setGeometry(Box(176, 4, 100, 14));
  int top = Y(22);
  if (filterBar_ && filterBar_->isVisible()) {
    const int barHeight = filterBar_->neededHeight();
    filterBar_->setGeometry(X(4), top, std::max(w - X(8), 1), barHeight);
    top += barHeight + Y(2);
  }
  gridBox_->setGeometry(X(4), top, std::max(w - X(8), 1), std::max(h - top - Y(22), 1));
  const QSize button = ui::DluToPixels(QSize(45, 14));
  change_->setGeometry(w - X(49), h - Y(18), button.width(), button.height());
  if (compressedNote_) compressedNote_->setGeometry(X(8), Y(40), std::max(w - X(16), 1), Y(20));
}

// The header facts stay where they are; the listing grows with the tab.
void NewScn2::layOutStructureTab() {
  const int w = tab2_->width(), h = tab2_->height();
  // The values are as wide as their widest text (a long file name), and the
  // listing starts after them. The protection's words ("owned, encrypted")
  // take more room than a number: its short prompt leaves it the width of
  // both columns.
  auto textWidth = [](const QLabel* label) { return label->fontMetrics().horizontalAdvance(label->text()) + X(2); };
  auto isWide = [](const QLabel* value) {
    return value->objectName() == "?PROTECTION" || value->objectName() == "?ATTRIBUTES";
  };
  int valueWidth = X(66);
  for (const auto& fact : facts_)
    if (!isWide(fact.second)) valueWidth = std::max(valueWidth, textWidth(fact.second));
  int right = X(72) + valueWidth;
  for (std::size_t i = 0; i < facts_.size(); ++i) {
    const int y = 6 + 14 * static_cast<int>(i);
    const bool wide = isWide(facts_[i].second);
    facts_[i].first->setGeometry(Box(4, y, wide ? 40 : 66, 10));
    if (wide) {
      const int width = std::max(X(92), textWidth(facts_[i].second));
      facts_[i].second->setGeometry(X(46), Y(y), width, Y(10));
      right = std::max(right, X(46) + width);
    } else {
      facts_[i].second->setGeometry(X(72), Y(y), valueWidth, Y(10));
    }
  }
  const int left = std::max(X(142), right + X(4));
  listing_->setGeometry(left, Y(4), std::max(w - left - X(4), 1), std::max(h - Y(8), 1));
}

// --- The grid ---------------------------------------------------------------------

// When the window has opened: the field table from the dictionary, the column
// set-up, the first page with its first row selected.
void NewScn2::firstRefresh() {
  started_ = true;
  {
    ui::WaitCursor wait;
    session_.Open(list_->rowsThatFit());
  }
  applyColumns();
  redisplay();
  if (compressed()) StatusLine(session_.shortName() + ": " + kCompressedReason);
  poll_->start();
}

void NewScn2::opened() {
  if (!started_) firstRefresh();
  // The grid takes the keys; Enter there does what ?CHANGE does.
  list_->setFocus();
}

void NewScn2::refresh() {
  if (!grid_) return;
  if (!started_)
    firstRefresh();
  else
    redisplay();
}

// The window display routine: rows, selection, scroll thumb and buttons.
void NewScn2::redisplay() {
  if (!grid_ || !list_) return;
  if (container() && container()->isMinimized()) return;
  syncing_ = true;
  model_->sync();
  selectionToList();
  syncing_ = false;
  scrollBar_->setDraggable(grid_->order() == 0 || grid_->HasView());
  scrollBar_->setThumb(grid_->ThumbPosition());
  recordPos_->setText(QString::fromStdString(grid_->RecordStatus()));
  if (const std::string damage = grid_->TakeKeyDamage(); !damage.empty())
    StatusLine(ShortName(KeyFilePath(path_, grid_->order())) + ": key file damaged (" + damage +
               "), the rows it leads to are shown");
  const FieldButtons fields = grid_->fieldButtons();
  fieldLeft_->setEnabled(fields.left);
  fieldRight_->setEnabled(fields.right);
  pageButtons();
  // What is shown now is what the file held: later looks compare with it.
  if (!changedBar_->isVisible()) takeLook();
}

bool NewScn2::compressed() { return RecordsCompressed(session_.file().head.cfh); }

void NewScn2::takeLook() {
  if (!grid_) return;
  std::vector<std::int64_t> records;
  for (const GridRow& r : grid_->rows()) records.push_back(r.position.record);
  lastLook_ = LookAt(session_.file(), records);
}

bool NewScn2::lookForChanges() {
  if (!grid_ || !started_ || changing_) return changedBar_ && changedBar_->isVisible();
  if (changedBar_->isVisible()) return true;
  std::vector<std::int64_t> records;
  for (const GridRow& r : grid_->rows()) records.push_back(r.position.record);
  if (LookAt(session_.file(), records) == lastLook_) return false;
  changedBar_->show();
  layOut();
  return true;
}

void NewScn2::reload() {
  if (!grid_) return;
  changedBar_->hide();
  {
    ui::WaitCursor wait;
    session_.file().ReloadHeader();
    grid_->RefreshGrid();
  }
  fillStructureTab();
  layOut();
  redisplay();
  list_->setFocus();
}

void NewScn2::pageButtons() {
  const PageButtons pages = grid_->pageButtons();
  left10_->setEnabled(pages.left10);
  right10_->setEnabled(pages.right10);
}

void NewScn2::selectionToList() {
  QItemSelectionModel* selection = list_->selectionModel();
  if (grid_->empty() || grid_->selected() < 1) {
    selection->clear();
    return;
  }
  const int column = std::clamp(grid_->selectedColumn(), 1, kGridFields + 1) - 1;
  const QModelIndex at = model_->index(grid_->selected() - 1, column);
  selection->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // The other rows of a range on this page.
  for (int r = 1; r <= grid_->rowCount(); ++r) {
    if (r != grid_->selected() && grid_->InRange(r))
      selection->select(model_->index(r - 1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  list_->verticalScrollBar()->setValue(0);
}

// A click or a key of the list's own chose a row or a column.
void NewScn2::selectionFromList() {
  if (syncing_ || !grid_) return;
  const QModelIndex at = list_->selectionModel()->currentIndex();
  if (!at.isValid()) return;
  const bool extending = list_->extending();
  grid_->SetExtending(extending);
  grid_->Select(at.row() + 1);
  grid_->SetSelectedColumn(at.column() + 1);
  newSelection();
  // The list marks the clicked row alone once the click is done; the range
  // is shown after it.
  if (extending) {
    QTimer::singleShot(0, this, [this] {
      if (!grid_ || !list_) return;
      syncing_ = true;
      selectionToList();
      syncing_ = false;
    });
  }
}

void NewScn2::applyColumns() {
  applying_ = true;
  list_->setColumnWidth(0, X(std::max(labelWidth_, 1)));
  const auto& columns = grid_->columns();
  for (int k = 1; k <= kGridFields; ++k) {
    const GridColumn& c = columns[static_cast<std::size_t>(k) - 1];
    const bool shown = c.field != 0;
    list_->setColumnHidden(k, !shown);
    if (shown) list_->setColumnWidth(k, X(std::max(c.width, 1)));
  }
  applying_ = false;
  model_->sync();
}

// Each field column's width as the list shows it, in dialog units.
std::vector<int> NewScn2::shownWidths() {
  std::vector<int> widths(kGridFields, 0);
  const auto& columns = grid_->columns();
  for (int k = 1; k <= kGridFields; ++k) {
    const GridColumn& c = columns[static_cast<std::size_t>(k) - 1];
    const int px = list_->columnWidth(k);
    widths[static_cast<std::size_t>(k) - 1] = c.field != 0 && px > 0 ? ui::PixelsToDluX(px) : c.width;
  }
  return widths;
}

void NewScn2::columnsChanged() {
  grid_->ColumnSetup();
  applyColumns();
  {
    ui::WaitCursor wait;
    grid_->RefreshGrid();
  }
  redisplay();
}

void NewScn2::move(GridMove m, bool extend) {
  if (!grid_) return;
  grid_->SetExtending(extend);
  switch (m) {
    case GridMove::Up: grid_->ScrollUp(); break;
    case GridMove::Down: grid_->ScrollDown(); break;
    case GridMove::PageUp: grid_->PageUp(); break;
    case GridMove::PageDown: grid_->PageDown(); break;
    case GridMove::Top: {
      ui::WaitCursor wait;
      grid_->ScrollTop();
      break;
    }
    case GridMove::Bottom: {
      ui::WaitCursor wait;
      grid_->ScrollBottom();
      break;
    }
  }
  afterMove();
}

void NewScn2::afterMove() {
  redisplay();
  // A run of moves posts one new-selection event.
  if (grid_->TakeSelectionPost()) {
    QTimer::singleShot(0, this, [this] {
      if (grid_) newSelection();
    });
  }
}

void NewScn2::postNewSelection() {
  if (selectionPosted_) return;
  selectionPosted_ = true;
  QTimer::singleShot(0, this, [this] {
    selectionPosted_ = false;
    if (grid_) newSelection();
  });
}

void NewScn2::newSelection() {
  grid_->NewSelection();
  redisplay();
}

// --- Commands ---------------------------------------------------------------------

// ?CHANGE, Enter and a double click on the grid: the record form over the
// highlighted record, then the columns and the page again from the file.
void NewScn2::changePressed() {
  if (!grid_ || grid_->empty() || grid_->selected() < 1) return;
  QPointer<NewScn2> self(this);
  const EditFieldList fields = grid_->BuildEditFieldList();
  const RowPosition row = grid_->row(grid_->selected()).position;
  // The scanner's own save is no other program's change.
  const bool barShown = changedBar_->isVisible();
  changing_ = true;
  ChangeRecord(session_.file(), fields, row, readOnly_, grid_->codePage(),
               [this](const SavedChange& change) { keepChange(change); });
  if (!self) return;
  changing_ = false;
  if (!isOpen()) return;
  if (!barShown) changedBar_->hide();
  afterSave();
  columnsChanged();
  list_->setFocus();
}

// ?FORMAT: the field list window over the file's field definitions; then the
// field table from the dictionary, the columns, and the page from the file.
void NewScn2::formatPressed() {
  if (!grid_) return;
  QPointer<NewScn2> self(this);
  OpenFieldList(session_.load().datnumb, session_.shortName());
  if (!self || !isOpen() || !grid_) return;
  grid_->RefreshFieldTable();
  columnsChanged();
}

// ?LIST2, Enter or a double click: the field definition form for the field
// named by the line's first 16 characters; then the field table, the columns
// and the page again. A line without a definition changes nothing.
void NewScn2::structureLineChosen() {
  if (!grid_) return;
  QTreeWidgetItem* item = listing_->currentItem();
  if (!item) return;
  const int line = listing_->indexOfTopLevelItem(item);
  const std::vector<std::string>& listing = structureLines_;
  if (line < 0 || static_cast<std::size_t>(line) >= listing.size()) return;
  QPointer<NewScn2> self(this);
  grid_->RefreshFieldTable();
  const std::int32_t response =
      ChangeFieldFromListing(session_.load().datnumb, listing[static_cast<std::size_t>(line)], session_.shortName());
  if (!self || !isOpen() || !grid_ || response == kNoResponse) return;
  grid_->RefreshFieldTable();
  columnsChanged();
}

// ?LIST3: record order or a key's order, rebuilt from the top. A key whose
// file is missing or cannot be read leaves record order, without a message.
void NewScn2::orderChosen(int choice) {
  if (!grid_) return;
  int order = 0;
  {
    ui::WaitCursor wait;
    order = grid_->SelectOrder(choice);
  }
  // A new order drops a column's sort; a filter is applied again in it.
  sortField_ = 0;
  sortDescending_ = false;
  showSortMark();
  QPointer<NewScn2> self(this);
  if (filter_ && filterBar_) {
    runFilter(true);
    if (!self) return;
  }
  if (order != choice) {
    const QSignalBlocker block(sortBy_);
    sortBy_->setCurrentIndex(order);
    const std::string damage = grid_->TakeKeyDamage();
    StatusLine(ShortName(KeyFilePath(path_, choice)) +
               (damage.empty() ? ": key file missing or unreadable" : ": key file damaged (" + damage + ")") +
               ", rows stay in record order");
  }
  // The grid takes the focus once the key that chose the order is done with:
  // Enter in the open list must not reach the grid, where it opens the record.
  QTimer::singleShot(0, list_, [list = list_] { list->setFocus(); });
  redisplay();
}

void NewScn2::fieldLeft() {
  if (!grid_) return;
  if (grid_->MoveFieldLeft()) applyColumns();
  list_->setFocus();
  redisplay();
}

void NewScn2::fieldRight() {
  if (!grid_) return;
  if (grid_->MoveFieldRight()) applyColumns();
  list_->setFocus();
  redisplay();
}

// The grid keeps the widths the user gave the columns (sectionResized), and
// saves them for the page being left.
void NewScn2::left10() {
  if (!grid_) return;
  if (grid_->ScrollFieldsLeft()) applyColumns();
  redisplay();
}

void NewScn2::right10() {
  if (!grid_) return;
  if (grid_->ScrollFieldsRight()) applyColumns();
  redisplay();
}

}  // namespace vsk
