#include "shell/commands.h"

#include <QMainWindow>
#include <QStatusBar>

#include "shell/about.h"
#include "shell/options.h"
#include "shell/runtime/fixedtext.h"
#include "shell/runtime/messages.h"
#include "shell/runtime/profile.h"
#include "shell/runtime/ui/filedialog.h"
#include "shell/runtime/ui/globals.h"
#include "shell/runtime/ui/hooks.h"
#include "shell/runtime/ui/messagebox.h"
#include "shell/runtime/ui/threads.h"

namespace vsk::shell {

void ShowStatus(const std::string& text) {
  if (QMainWindow* frame = ui::FrameWindow()) frame->statusBar()->showMessage(QString::fromStdString(text), 10000);
}

void OpenCommand() {
  // Every scan starts from the default open mode.
  GLO::READOPT = GLO::READONLY;
  if (!Clip(FileName).empty()) {
    DataFilePath = FileName;
    FileName.clear();
  } else {
    std::optional<std::string> chosen = ui::AskFileToOpen({kOpenTitle, kOpenFilter, DataFilePath});
    if (!chosen) return;
    DataFilePath = *chosen;
  }
  scanopts options;
  options.runModal();
  if (StopRequested() || ui::ProgramEnding()) return;
  const ui::ScannerRunner& scanner = ui::GetScannerRunner();
  if (!scanner) {
    ShowStatus("No scanner in this build: " + DataFilePath + " was not opened");
    return;
  }
  scanner(DataFilePath, GLO::READOPT != 0);
}

void StartOpenCommand() { ui::StartThread(OpenCommand); }

void StartPickCommand() {
  ui::StartThread([] {
    const ui::PickListRunner& pick = ui::GetPickListRunner();
    if (!pick) {
      ShowStatus("No pick list in this build");
      return;
    }
    FileName.clear();
    GlobalRequest = kSelectRequest;
    // The pick list answers when its window closes; the rest runs as this thread.
    const int thread = ui::CurrentThread();
    ui::ThreadHold hold(thread);
    pick([thread, hold](std::int32_t response, const std::string& datName) {
      ui::ThreadScope scope(thread);
      if (response != kCompleted) {
        FileName.clear();
        return;
      }
      FileName = AppProfile().Get("FileNames", Clip(datName) + ".DATPath", "");
      OpenCommand();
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
