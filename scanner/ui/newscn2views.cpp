// The scanner's filter line and its sorts by column: the window side of the
// views (scanner/filter.h, scanner/sort.h).
#include "scanner/ui/newscn2.h"

#include <QComboBox>
#include <QPointer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QStatusBar>

#include "editing/ui/reports.h"
#include "runtime/datetime.h"
#include "runtime/fixedtext.h"
#include "runtime/ui/placement.h"
#include "dictionary/dictionary.h"
#include "editing/ui/changerecord.h"
#include "runtime/storage/keyedtable.h"
#include "scanner/sort.h"
#include "scanner/ui/historywindow.h"
#include "scanner/undo.h"
#include "scanner/ui/filterbar.h"
#include "scanner/ui/findwindows.h"

namespace vsk {

namespace {

// The text stays in the status bar for ten seconds (10000 ms); while there is no frame window it
// is dropped.
void Say(const std::string& text) {
  if (QMainWindow* frame = ui::FrameWindow()) frame->statusBar()->showMessage(QString::fromStdString(text), 10000);
}

// 1 gives "1 record"; 0 and any larger number take the plural, as in "0 records".
std::string Count(std::size_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); }

}  // namespace

// The bar is built on the first call and kept, so its three buttons are connected once. The field
// list is filled anew at each call, from the choices the grid offers at that moment.
void NewScn2::showFilter() {
  if (!grid_ || !started_) return;
  if (!filterBar_) {
    filterBar_ = new FilterBar(tab1_);
    connect(filterBar_, &FilterBar::applyRequested, this, [this] { applyFilter(); });
    connect(filterBar_, &FilterBar::clearRequested, this, [this] { clearFilter(); });
    // Hiding the bar leaves filter_ and filterRows_ alone: the rows stay filtered until
    // clearFilter() runs.
    connect(filterBar_, &FilterBar::hideRequested, this, [this] {
      filterBar_->hide();
      layOutDataTab();
      list_->setFocus();
    });
    connect(filterBar_, &FilterBar::heightChanged, this, [this] { layOutDataTab(); });
  }
  std::vector<std::pair<int, std::string>> fields;
  for (const auto& [field, header] : grid_->ShownFieldChoices()) fields.emplace_back(field, header);
  filterBar_->SetFields(fields);
  sheet_->setCurrentWidget(tab1_);
  filterBar_->show();
  layOutDataTab();
  if (QLineEdit* value = filterBar_->valueEdit(0)) value->setFocus();
}

// The filter over the order chosen in Sort By; true when it ran to its end.
bool NewScn2::runFilter(bool quiet) {
  // Make() yields either the filter or the text of what is wrong with the conditions. In the
  // second case the grid has not been touched yet, so the view in force stays.
  auto made = RecordFilter::Make(filterBar_->Conditions(), file().tables.fields, grid_->codePage(), TodaySerial());
  if (auto* why = std::get_if<std::string>(&made)) {
    ShowWarning("Filter", *why);
    return false;
  }
  auto filter = std::make_shared<const RecordFilter>(std::get<RecordFilter>(std::move(made)));
  // Asked before ClearView(), which drops the view. The shared pointer keeps the old rows at hand
  // for the cancelled case; it stays null if no view was in force.
  const auto before = file().HasView() ? std::shared_ptr<const ScanFile::ViewRows>(filterRows_) : nullptr;
  grid_->ClearView();
  FilterJob job(file(), filter);
  const std::optional<JobState> end = RunScanJob(job, "Filtering " + QString::fromStdString(shortName()), this);
  // An empty result and any end other than Found count alike as cancelled.
  if (!end || *end != JobState::Found) {
    // Cancelled: the filter in force before stays.
    if (filter_ && before) grid_->ShowView(before, static_cast<std::int64_t>(before->size()));
    Say("Filter cancelled");
    return false;
  }
  // Filter and rows are replaced together, and not before the job has found its rows, so
  // filterRows_ belongs to the filter in filter_.
  filter_ = std::move(filter);
  filterRows_ = job.rows();
  grid_->ShowView(filterRows_, static_cast<std::int64_t>(filterRows_->size()));
  if (!quiet) Say(Count(filterRows_->size()) + " match the filter");
  return true;
}

void NewScn2::applyFilter() {
  if (!grid_ || !filterBar_) return;
  // The window can be gone by the time a job returns; self turns null then, and no member may be
  // used after that.
  QPointer<NewScn2> self(this);
  // runFilter() shows its matches in the order of the file's view, which loses a sort by column. A
  // sort on a field that leads no key is therefore run again, over the new matches.
  if (runFilter(false) && self && sortField_ != 0 && keyLeadingWith(sortField_) == 0) runSort(sortField_, sortDescending_);
  if (!self) return;
  afterMove();
}

void NewScn2::clearFilter() {
  if (!grid_) return;
  // Read before the view is cleared, because HasView() is part of the answer.
  const bool sorted = sortField_ != 0 && file().HasView();
  // Both go before runSort() is called: it sorts the filter's rows as long as they are set, and
  // every record otherwise.
  filter_.reset();
  filterRows_.reset();
  QPointer<NewScn2> self(this);
  if (sorted) {
    // The sort stays, over every record again.
    grid_->ClearView();
    if (!runSort(sortField_, sortDescending_) || !self) return;
  } else {
    grid_->ClearView();
  }
  Say("Every record is shown again");
  afterMove();
}

// The number of the first key whose leading component is the field, counted from 1, or 0 if there
// is none. If keys[2] is the first to begin with field 5, the result is 3; a key on fields 3 and 5
// does not count for field 5. Keys without components are passed over.
int NewScn2::keyLeadingWith(int field) const {
  const std::vector<KeyDescriptor>& keys = grid_->keys();
  for (std::size_t k = 0; k < keys.size(); ++k)
    if (!keys[k].components.empty() && keys[k].components.front().CompField == field) return static_cast<int>(k) + 1;
  return 0;
}

// The sort over the filter's matches, or over every record of the order in use.
bool NewScn2::runSort(int field, bool descending) {
  const FieldTable& fields = file().tables.fields;
  // Field numbers count from 1, the table from 0: field 1 is fields[0], and with 12 fields 12 is
  // the last one accepted.
  if (field < 1 || static_cast<std::size_t>(field) > fields.size()) return false;
  // The starting rows are set up before the job is made, so that a view left by an earlier sort is
  // not what gets sorted. They are also what stays in the grid if the job does not finish.
  if (filter_ && filterRows_)
    grid_->ShowView(filterRows_, static_cast<std::int64_t>(filterRows_->size()));
  else
    grid_->ClearView();
  SortJob job(file(), fields[static_cast<std::size_t>(field) - 1], grid_->codePage(), descending);
  const std::string header = grid_->ScreenText(Clip(fields[static_cast<std::size_t>(field) - 1].descriptor.FldName));
  const std::optional<JobState> end = RunScanJob(job, "Sorting by " + QString::fromStdString(header), this);
  if (!end || *end != JobState::Found) {
    // A job that failed gives its reason in failure(); an empty reason means that it was
    // cancelled.
    Say(job.failure().empty() ? "Sort cancelled" : "Not sorted: " + job.failure());
    return false;
  }
  // The count handed over with the rows is the number of matches under a filter, and -1 without
  // one.
  grid_->ShowView(job.rows(), filter_ ? static_cast<std::int64_t>(filterRows_->size()) : -1);
  return true;
}

// The first click on a column sorts it ascending, a second one descending, a third ascending
// again; another column starts ascending. A key that begins with the field is preferred to a sort
// job, since it already holds the order.
void NewScn2::sortByColumn(int gridColumn) {
  if (!grid_ || !started_) return;
  const GridColumn* column = grid_->Column(gridColumn);
  // The first grid column and columns without a field have nothing to sort by: a click there ends
  // the sort.
  if (gridColumn <= 1 || column == nullptr || column->field == 0) return clearSort();
  const int field = column->field;
  const bool descending = sortField_ == field && !sortDescending_;
  QPointer<NewScn2> self(this);
  // Keys serve the ascending case; a descending sort goes to runSort().
  const int key = descending ? 0 : keyLeadingWith(field);
  bool done = false;
  if (key != 0) {
    // The key gives the order; the filter is applied again in it.
    orderChosen(key);
    if (!self) return;
    // orderChosen() returns nothing, so the grid is asked whether the order was really taken. If
    // not, the sort job below does the work.
    done = grid_->order() == key;
    if (done) {
      // Without the block, setting the index would signal a new choice in Sort By and start the
      // change of order again.
      const QSignalBlocker block(sortBy_);
      sortBy_->setCurrentIndex(key);
    }
  }
  if (!done) done = runSort(field, descending);
  if (!self) return;
  if (done) {
    sortField_ = field;
    sortDescending_ = descending;
  }
  showSortMark();
  afterMove();
}

// Without a sort in force the mark is put right and the view stays as it is. Otherwise the
// filter's rows come back, or every record if there is no filter. The order chosen in Sort By is
// not changed here.
void NewScn2::clearSort() {
  if (!grid_) return;
  const bool had = sortField_ != 0;
  sortField_ = 0;
  sortDescending_ = false;
  showSortMark();
  if (!had) return;
  if (filter_ && filterRows_)
    grid_->ShowView(filterRows_, static_cast<std::int64_t>(filterRows_->size()));
  else
    grid_->ClearView();
  afterMove();
}

void NewScn2::showSortMark() {
  QHeaderView* header = list_->horizontalHeader();
  int section = -1;
  // Grid columns count from 1 and header sections from 0, so a sort on grid column 3 is marked at
  // section 2. The search starts at 2 because column 1 takes no sort. With sortField_ at 0 the
  // loop does not run and the mark is hidden.
  for (int c = 2; c <= kGridFields + 1 && sortField_ != 0; ++c)
    if (const GridColumn* col = grid_->Column(c); col && col->field == sortField_) section = c - 1;
  header->setSortIndicatorShown(section >= 0);
  if (section >= 0) header->setSortIndicator(section, sortDescending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// After a record was saved: a record that no longer passes the filter stays
// in view until the filter is applied again.
void NewScn2::afterSave() {
  // LoadSelectedRecord() has to come first: Matches() tests the record in file().clv.
  if (!filter_ || !grid_ || grid_->LoadSelectedRecord() != kRecordLoaded) return;
  std::string scratch;
  if (!filter_->Matches(file().clv, scratch))
    Say("Record " + std::to_string(file().clv.RECNUMB) +
        " no longer matches the filter; it stays in view until the filter is applied again");
}

// --- The journal of changes -----------------------------------------------------

Journal* NewScn2::journal() {
  // Made at first use. A journal that could not be opened is kept, though null is returned, so
  // that keepChange() can tell its reason. Without a dictionary nothing is kept, and the next call
  // tries again.
  if (!journal_) {
    Dictionary* d = GetDictionary();
    if (d == nullptr) return nullptr;
    journal_ = std::make_unique<Journal>(StoragePath(d->directory()));
  }
  return journal_->ok() ? journal_.get() : nullptr;
}

void NewScn2::keepChange(const SavedChange& change) {
  Journal* j = journal();
  const std::vector<ChangedBytes> bytes = JournalBytes(change);
  // A save that changed no bytes leaves nothing to undo, so it passes without a message even if
  // there is no journal.
  if (bytes.empty()) return;
  // Record() answers 0 when the entry was not written. The save itself stands either way; the
  // message tells that it cannot be undone.
  if (j == nullptr || j->Record(IdentityOf(path_), change.record, change.memo, bytes) == 0)
    Say("Record " + std::to_string(change.record) + " was saved, but the change could not be kept for undo: " +
        (journal_ ? journal_->why() : std::string("no dictionary is open")));
}

// One change undone or redone; the page then shows the file as it is.
bool NewScn2::applyChange(const JournalEntry& e, bool undo) {
  if (!grid_) return false;
  if (readOnly_) {
    ShowWarning(undo ? "Undo Change" : "Redo Change", "The file is open read only: nothing was written.");
    return false;
  }
  Journal* j = journal();
  if (j == nullptr) return false;
  // The scanner's own write is no other program's change.
  const bool barShown = changedBar_->isVisible();
  QPointer<NewScn2> self(this);
  // Set around the write so that the window can tell its own change from one made elsewhere.
  changing_ = true;
  const UndoReport r = ApplyJournalEntry(file(), *j, e, undo, RunOffTheWindow);
  changing_ = false;
  if (!r.text.empty()) ShowWarning(r.title, r.text);
  if (!self || !grid_) return false;
  if (r.end == UndoReport::Done) {
    Say(std::string(undo ? "Undone: " : "Redone: ") + (e.memo ? "the memo of record " : "record ") +
        std::to_string(e.record) + " as saved at " + e.at);
    grid_->RefreshGrid();
    afterMove();
    // A bar that was already up reports an earlier change by another program and stays; one that
    // came up during this write is hidden.
    if (!barShown) changedBar_->hide();
    takeLook();
  }
  return r.end == UndoReport::Done;
}

void NewScn2::undoChange() {
  Journal* j = journal();
  if (!grid_ || j == nullptr) return;
  // Looked up under the identity that keepChange() records with, so changes of other files are not
  // found here.
  const std::optional<JournalEntry> e = j->LastDone(IdentityOf(path_));
  if (!e) return Say("There is no change of " + shortName() + " to undo");
  applyChange(*e, true);
}

void NewScn2::redoChange() {
  Journal* j = journal();
  if (!grid_ || j == nullptr) return;
  // The counterpart of undoChange(): it takes the last change that was undone and writes it again.
  const std::optional<JournalEntry> e = j->LastUndone(IdentityOf(path_));
  if (!e) return Say("There is no undone change of " + shortName() + " to redo");
  applyChange(*e, false);
}

void NewScn2::showHistory() {
  Journal* j = journal();
  if (!grid_ || j == nullptr) return;
  // The window undoes and redoes through applyChange(), so the read-only check, the refresh of the
  // grid and the messages are the same as for the commands.
  HistoryWindow w(*j, IdentityOf(path_), QString::fromStdString(Clip(shortName())),
                  [this](const JournalEntry& e, bool undo) { return applyChange(e, undo); }, this);
  w.exec();
  list_->setFocus();
}

}  // namespace vsk
