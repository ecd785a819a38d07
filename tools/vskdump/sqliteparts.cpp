#include "tools/vskdump/sqliteparts.h"

#include <algorithm>
#include <system_error>

namespace vsk {

SqliteParts::SqliteParts(const Options& o, const std::vector<std::string>& files, const std::string& target,
                         int threads)
    : o_(o), files_(files), target_(target) {
  const int parallel = std::max(1, std::min<int>(threads, static_cast<int>(files.size())));
  // Each table's rows made on its share of the cores.
  jobsEach_ = std::max(1, threads / parallel);
  // One table per thread ahead of the copy at most: the disk holds that
  // many beside the database at once, and a signal's clean-up knows each.
  window_ = std::min<std::size_t>(static_cast<std::size_t>(parallel) + 1, 32);
  for (std::size_t i = 0; i < files.size(); ++i) parts_.push_back(std::make_unique<Part>());
  try {
    for (int t = 0; t < parallel; ++t) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {  // as many as start
  }
}

SqliteParts::~SqliteParts() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& p : parts_) p->progress.cancel = true;
  for (std::thread& t : threads_) t.join();
  for (auto& p : parts_) p->db.Abandon();
}

void SqliteParts::Work() {
  for (std::size_t i; (i = next_.fetch_add(1)) < files_.size();) {
    {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [&] { return stopping_ || i < taken_ + window_; });
      if (stopping_) return;
    }
    Part& p = *parts_[i];
    Options each = o_;
    each.file = files_[i];
    // The first table is waited for before any copy: more threads make it
    // (and sort its indexes).
    each.jobs = i == 0 ? std::max(jobsEach_, 8) : jobsEach_;
    each.progress = &p.progress;
    // A temporary beside the database, under a name of its own; its
    // indexes sorted on the table's share of the cores.
    p.db.SetSortThreads(each.jobs - 1);
    if (p.db.Open(target_ + ".part", SqliteOutput::Existing::Refuse).empty()) {
      p.fail = ExportFileToSqlite(each, p.db, p.notes);
      p.opened = p.db.Close().empty();
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      p.done = true;
    }
    cv_.notify_all();
  }
}

bool SqliteParts::Take(std::size_t i, SqliteOutput& db, std::vector<std::string>& notes,
                       std::optional<Failure>& fail) {
  if (threads_.empty() || i >= parts_.size()) return false;
  Part& p = *parts_[i];
  {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return p.done; });
  }
  // Removed once copied or left; the next table may start.
  struct Remove {
    SqliteParts& parts;
    Part& p;
    ~Remove() {
      p.db.Abandon();
      {
        std::lock_guard<std::mutex> lock(parts.m_);
        ++parts.taken_;
      }
      parts.cv_.notify_all();
    }
  } remove{*this, p};
  if (!p.opened || (p.fail && p.fail->code == 3)) return false;
  bool clashed = false;
  if (std::string why = db.CopyTables(p.db.temporaryPath(), clashed); !why.empty()) {
    notes.clear();
    fail = Failure{3, why};
    return true;
  }
  if (clashed) return false;
  notes = std::move(p.notes);
  fail = std::move(p.fail);
  return true;
}

}  // namespace vsk
