#include "shell/commands.h"

#include <QMainWindow>
#include <QStatusBar>
#include <filesystem>

#include "shell/about.h"
#include "shell/exportwindows.h"
#include "shell/options.h"
#include "dictionary/dictionary.h"
#include "format/paths.h"
#include "runtime/codepage.h"
#include "scanner/loader.h"
#include "scanner/ui/newscn2.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/profile.h"
#include "runtime/recentfiles.h"
#include "runtime/ui/filedialog.h"
#include "runtime/globals.h"
#include "runtime/ui/messagebox.h"
#include "runtime/threads.h"

namespace vsk::shell {

void ShowStatus(const std::string& text) {
  if (QMainWindow* frame = ui::FrameWindow()) frame->statusBar()->showMessage(QString::fromStdString(text), 10000);
}

namespace {
CommandWindows ProgramWindows() {
  return {[](const std::string& path, bool readOnly, CodePage codePage) {
            NewScn2* s = NewScn2::Start(path, readOnly, codePage);
            if (!s) return;
            AddExportItem(*s);
            // Listed first among the recent files (a settings file that
            // cannot be written costs only the list).
            std::error_code ec;
            const std::filesystem::path whole = std::filesystem::absolute(path, ec);
            AddRecentFile(AppProfile(), ec ? path : whole.lexically_normal().string());
          },
          RunPickList,
          [](const std::string& path) { return NewScn2::CheckFile(path); }};
}
}  // namespace

CommandWindows& Windows() {
  static CommandWindows w = ProgramWindows();
  return w;
}

void ResetWindows() { Windows() = ProgramWindows(); }

void OpenCommand(std::optional<std::string> path, bool readOnly) {
  // Every scan starts from the default open mode.
  GLO::READOPT = readOnly ? 1 : GLO::READONLY;
  if (path && !Clip(*path).empty()) {
    DataFilePath = *path;
  } else {
    std::optional<std::string> chosen = ui::AskFileToOpen({kOpenTitle, kOpenFilter, DataFilePath});
    if (!chosen) return;
    DataFilePath = *chosen;
  }
  if (Windows().check && !Windows().check(DataFilePath)) return;
  // The file's code page as last chosen, else the default.
  CodePage codePage = GLO::CODEPAGE;
  if (Dictionary* d = GetDictionary(); d && d->Use(d->Qrxfil40)) {
    if (auto cp = CodePageByName(d->LastCodePage(ShortName(DataFilePath)))) codePage = *cp;
    d->Release(d->Qrxfil40);
  }
  // An owned file, and one whose header says locked or read only, opens read
  // only unless the user unchecks it (a save checks the header again).
  const std::string why = ReadOnlyReason(DataFilePath);
  if (!why.empty()) GLO::READOPT = 1;
  if (!readOnly) {
    scanopts options(DataFilePath, why, codePage);
    options.runModal();
    if (StopRequested() || ui::ProgramEnding()) return;
    codePage = options.codePage();
  }
  Windows().scan(DataFilePath, GLO::READOPT != 0, codePage);
}

void StartOpenCommand(std::optional<std::string> path, bool readOnly) {
  ui::StartThread([path, readOnly] { OpenCommand(path, readOnly); });
}

void StartPickCommand() {
  ui::StartThread([] {
    // The pick list answers when its window closes; the rest runs as this thread.
    const int thread = ui::CurrentThread();
    ui::ThreadHold hold(thread);
    Windows().pick([thread, hold](std::int32_t response, const std::string& datName) {
      ui::ThreadScope scope(thread);
      if (response != kCompleted) return;
      OpenCommand(AppProfile().Get("FileNames", Clip(datName) + ".DATPath", ""));
    });
  });
}

void StartSetupOptions() {
  ui::StartThread([] { (new Vskopt)->open(); });
}

void StartAbout() {
  ui::StartThread([] { (new About)->open(); });
}

}  // namespace vsk::shell
