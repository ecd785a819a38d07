#include "export/exportjob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "export/fileexport.h"
#include "export/output.h"
#include "runtime/tempfiles.h"
#include "runtime/fixedtext.h"

namespace vsk {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void MarkClockFields(const FieldTable& fields, Options& o) {
  for (const FieldEntry& e : fields) {
    std::string pic = Upper(e.picture);
    pic.erase(0, pic.find_first_not_of(' '));
    const std::string name = Clip(e.descriptor.FldName);
    if (name.empty()) continue;
    if (pic.rfind("@D", 0) == 0) o.dateFields.push_back(name);
    else if (pic.rfind("@T", 0) == 0) o.timeFields.push_back(name);
  }
}

ExportJob::ExportJob(Options o, std::string target, std::int64_t records)
    : o_(std::move(o)), target_(std::move(target)), records_(records) {
  o_.progress = &progress_;
  o_.rowsDone = &read_;
}

ExportJob::~ExportJob() {
  if (thread_.joinable()) {
    Cancel();
    Finish();
  } else if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
    ForgetTemporary(temp_);
  }
}

// A job whose thread cannot be started fails, saying so; its temporary goes.
bool ExportJob::Start() {
  try {
    return StartThread();
  } catch (const std::system_error& e) {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
      ::unlink(temp_.c_str());
      ForgetTemporary(temp_);
      temp_.clear();
    }
    outcome_.reason = std::string("cannot start the export: ") + e.what();
    finishedOnce_ = true;
    finished_ = true;
    return false;
  }
}

bool ExportJob::StartThread() {
  if (o_.mode == Mode::Postgres) {
    thread_ = std::thread([this] { WorkPostgres(); });
    return true;
  }
  if (o_.mode == Mode::Sqlite) {
    // The database makes its own temporary file, on the job's thread.
    thread_ = std::thread([this] { WorkSqlite(); });
    return true;
  }
  // In the target's own folder, so that the rename at the end stays on one file system.
  const std::string folder = FolderOf(target_);
  fd_ = CreateTemporary(target_, temp_);  // removed should the program be killed meanwhile
  if (fd_ < 0) {
    outcome_.reason = "cannot write in the folder " + folder + ": " + std::strerror(errno);
    finishedOnce_ = true;
    finished_ = true;
    return false;
  }
  thread_ = std::thread([this] { Work(); });
  return true;
}

void ExportJob::Work() {
  std::FILE* f = ::fdopen(fd_, "wb");
  if (!f) {
    failure_ = std::string("cannot write ") + NameOf(target_) + ": " + std::strerror(errno);
    finished_ = true;
    return;
  }
  fd_ = -1;  // the stream owns it now
  {
    Out out(f);
    const std::optional<Failure> fail = ExportFile(o_, out);
    const bool written = out.Flush();
    bool synced = written && ::fsync(fileno(f)) == 0;
    if (fail)
      failure_ = fail->reason;
    else if (written && !synced)
      failure_ = "cannot write " + NameOf(target_) + ": " + std::strerror(errno);
    else if (!written)
      failure_ = "cannot write " + NameOf(target_) + ": " + out.reason();
  }
  if (std::fclose(f) != 0 && !failure_) failure_ = "cannot write " + NameOf(target_) + ": " + std::strerror(errno);
  finished_ = true;
}

void ExportJob::WorkSqlite() {
  SqliteOutput db;
  if (std::string why = db.Open(target_, existing_); !why.empty()) {
    failure_ = why;
  } else {
    std::vector<std::string> notes;
    const std::optional<Failure> fail = ExportFileToSqlite(o_, db, notes);
    outcome_.notes = std::move(notes);
    if (fail) {
      failure_ = fail->reason;  // db abandons its temporary file: the target stays as it was
    } else if (std::string why = db.Finish(); !why.empty()) {
      failure_ = why;
    } else {
      renamed_ = true;
    }
  }
  finished_ = true;
}

void ExportJob::WorkPostgres() {
  PgOutput db;
  db.SetExisting(pgExisting_);
  db.SetRefusalHint(" (the form can add a table beside it or replace it)");
  if (std::string why = db.Connect(target_, schema_, password_); !why.empty()) {
    failure_ = why;
  } else {
    outcome_.where = db.Where();
    std::vector<std::string> notes;
    // The table is committed, or rolled back when the export fails or is cancelled.
    const std::optional<Failure> fail = ExportFileToPostgres(o_, db, notes);
    outcome_.notes = std::move(notes);
    if (fail) failure_ = fail->reason;
    else renamed_ = true;
  }
  finished_ = true;
}

bool ExportJob::Finished() const { return finished_.load(); }

int ExportJob::Percent() const {
  if (records_ <= 0) return 0;
  return static_cast<int>(std::clamp<std::int64_t>(read_.load() * 100 / records_, 0, 100));
}

const ExportOutcome& ExportJob::Finish() {
  if (finishedOnce_) return outcome_;
  finishedOnce_ = true;
  if (thread_.joinable()) thread_.join();
  outcome_.written = progress_.written.load();
  if (failure_ && *failure_ == kExportCancelled && progress_.cancel) {
    outcome_.cancelled = true;
  } else if (failure_) {
    outcome_.reason = *failure_;
  } else if (renamed_) {
    outcome_.done = true;
  } else if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    outcome_.reason = "cannot rename the export to " + NameOf(target_) + ": " + std::strerror(errno);
  } else {
    outcome_.done = true;
    ForgetTemporary(temp_);
    temp_.clear();
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    ForgetTemporary(temp_);
  }
  return outcome_;
}

}  // namespace vsk
