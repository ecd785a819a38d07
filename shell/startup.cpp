#include "shell/startup.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include "shell/commands.h"
#include "shell/options.h"
#include "runtime/messages.h"
#include "runtime/globals.h"
#include "runtime/ui/help.h"
#include "runtime/ui/messagebox.h"


namespace vsk::shell {

std::optional<std::string> FileFromArguments(const QStringList& arguments) {
  for (const QString& a : arguments) {
    if (a.isEmpty()) continue;
    if (arguments.size() > 1) std::fprintf(stderr, "veskor22: opening only the first file named\n");
    return QFileInfo(a).absoluteFilePath().toStdString();
  }
  return std::nullopt;
}

std::unique_ptr<Program> Program::Start(const std::optional<std::string>& file) {
  std::unique_ptr<Program> p(new Program);
  // The help file.
  ui::SetHelpSource(kHelpSource);
  // The dictionary's table names from the current directory.
  p->dictionary_ = std::make_unique<Dictionary>(QDir::currentPath().toStdString());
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
  if (file) {
    // As the pick list hands a path over: no file dialog.
    const std::string path = *file;
    QTimer::singleShot(0, p->frame_.get(), [path] { StartOpenCommand(path); });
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
