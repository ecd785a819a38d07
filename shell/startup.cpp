#include "shell/startup.h"

#include <QDir>
#include <QTimer>
#include <cstdio>

#include "shell/commands.h"
#include "shell/options.h"
#include "runtime/messages.h"
#include "runtime/tempfiles.h"
#include "runtime/globals.h"
#include "runtime/ui/help.h"
#include "runtime/ui/messagebox.h"


namespace vsk::shell {

std::unique_ptr<Program> Program::Start(const std::vector<std::string>& files, bool readOnly) {
  std::unique_ptr<Program> p(new Program);
  // An export's temporary file goes with the program when a signal ends it.
  RemoveTemporariesOnSignals();
  // The help file.
  ui::SetHelpSource(kHelpSource);
  // The dictionary of the current directory (or the user's own, when the
  // current directory cannot be written), named from where it is.
  p->dictionary_ = std::make_unique<Dictionary>(DictionaryDirectory(QDir::currentPath().toStdString()));
  SetDictionary(p->dictionary_.get());
  Dictionary* dict = p->dictionary_.get();
  // The orderly stop closes what no window holds any more.
  static bool stopActionAdded = false;
  if (!stopActionAdded) ui::AddStopAction([] {
    if (Dictionary* d = GetDictionary()) {
      d->CLAVIEW.Close();
      d->Qrxfld40.Close();
      d->Qrxkey40.Close();
      d->Qrxfil40.Close();
    }
  });
  stopActionAdded = true;
  LoadOpenMode();
  // The frame holds its use of Qrxfil40 until it closes; the first start
  // creates the storage and the table here.
  ui::TableUse qrxfil40{"Qrxfil40", [dict] { return dict->Use(dict->Qrxfil40); },
                        [dict] { dict->Release(dict->Qrxfil40); }};
  p->frame_ = std::make_unique<Main>(std::move(qrxfil40));
  if (!p->frame_->Open()) return nullptr;
  p->frame_->showDictionary(StoragePath(dict->Qrxfil40.directory()));
  if (!files.empty()) {
    // As the pick list hands a path over: no file dialog. Each Open command
    // returns once its scanner is open (or its load failed), so the options
    // windows come one at a time.
    QTimer::singleShot(0, p->frame_.get(), [files, readOnly] {
      for (const std::string& path : files) {
        if (ui::ProgramEnding()) return;
        StartOpenCommand(path, readOnly);
      }
    });
  }
  return p;
}

Program::~Program() {
  if (frame_ && frame_->isVisible()) frame_->close();
  frame_.reset();
  if (GetDictionary() == dictionary_.get()) SetDictionary(nullptr);
  dictionary_.reset();
}

}  // namespace vsk::shell
