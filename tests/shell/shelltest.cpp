/*
 * Drives window tests without a user: a timer polls for the active modal window and passes a newly
 * seen one to the next queued answer, while the fixture replaces process-wide state for the length
 * of a test. SetUp points the settings and the working directory at temporary directories, resets
 * the globals and installs hooks that record scan requests. TearDown closes the windows before it
 * resets those hooks and lets the directories go. A ModalAnswers must exist before the call that
 * opens a modal window, because that call may block in its own event loop.
 */
#include "tests/shell/shelltest.h"

#include <unistd.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "runtime/messages.h"
#include "runtime/profile.h"
#include "runtime/ui/filedialog.h"
#include "runtime/globals.h"
#include "runtime/ui/help.h"
#include "runtime/ui/procedure.h"
#include "runtime/threads.h"
#include "shell/commands.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/qt_env.h"

namespace vsk::testing {

QApplication& App() { return testing::OffscreenApp("shell_tests"); }

ModalAnswers::ModalAnswers() {
  App();
  timer_ = new QTimer;
  timer_->setInterval(5);
  QObject::connect(timer_, &QTimer::timeout, [this] { Poll(); });
  timer_->start();
}

ModalAnswers::~ModalAnswers() {
  timer_->stop();
  delete timer_;
  std::string all;
  for (const auto& t : titles) all += "\"" + t + "\" ";
  EXPECT_EQ(unexpected_, 0) << "modal windows not answered; seen: " << all;
}

void ModalAnswers::Add(std::function<void(QWidget*)> answer) { answers_.push_back(std::move(answer)); }

void ModalAnswers::Poll() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w || !w->isVisible()) return;
  for (const QPointer<QWidget>& s : seen_) {
    if (s == w) {
      // An answer that did not close its window: close it rather than hang.
      if (since_.elapsed() > 3000) {
        ++unexpected_;
        if (auto* d = qobject_cast<QDialog*>(w))
          d->reject();
        else
          w->close();
        // A window that stays open despite the rejection gets another 3 s before it is counted
        // again.
        since_.restart();
      }
      return;
    }
  }
  // Recorded before the answer runs, so a window its answer leaves open is recognised at the next
  // poll and does not use up a second answer.
  seen_.push_back(w);
  since_.restart();
  titles.push_back(w->windowTitle().toStdString());
  if (answered_ < static_cast<int>(answers_.size())) {
    auto& answer = answers_[answered_++];
    answer(w);
  } else {
    ++unexpected_;
    if (auto* d = qobject_cast<QDialog*>(w))
      d->reject();
    else
      w->close();
  }
}

void ShellTest::SetUp() {
  App();
  config_ = std::make_unique<fixture::TempDir>();
  work_ = std::make_unique<fixture::TempDir>();
  setenv("XDG_CONFIG_HOME", config_->path().c_str(), 1);
  char buf[4096];
  oldDir_ = getcwd(buf, sizeof buf) ? buf : "/";
  ASSERT_EQ(chdir(work_->path().c_str()), 0);
  GLO::READONLY = GLO::READOPT = 0;
  GLO::CODEPAGE = CodePage::CP437;
  shell::DataFilePath.clear();
  BringForward = false;
  ui::SetFileDialogRunner({});
  shell::ResetWindows();
  shell::Windows().pick = [](PickDone done) { done(kCancelled, {}); };
  shell::Windows().check = [](const std::string&) { return true; };  // the fixtures' files are stand-ins
  shell::Windows().scan = [this](const std::string& path, bool readOnly, CodePage codePage) {
    scans_.push_back({path, readOnly, ui::CurrentThread(), CodePageName(codePage)});
  };
}

void ShellTest::TearDown() {
  ui::CloseAllProcedures();
  ui::CloseHelp();
  Pump(5);
  shell::ResetWindows();
  ui::SetFileDialogRunner({});
  // Back to the old directory before work_ is released, so the process is not left standing in a
  // temporary one.
  EXPECT_EQ(chdir(oldDir_.c_str()), 0);
  work_.reset();
  config_.reset();
}

std::string ShellTest::IniPath() const { return config_->path() + "/VESKOR22/VESKOR22.INI"; }

std::string ShellTest::IniText() const {
  if (!std::filesystem::exists(IniPath())) return {};
  return fixture::ReadFileBytes(IniPath());
}

std::string ShellTest::Ini(const std::string& section, const std::string& key) const {
  return AppProfile().Get(section, key, "");
}

void ShellTest::Pump(int ms) { testing::PumpEvents(ms); }

}  // namespace vsk::testing
