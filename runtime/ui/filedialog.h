#pragma once
// The file-open dialog: a title, a filter text of "label|pattern" pairs
// ("Clarion Data Files|*.DAT|All Files|*.*", the first pair selected) and a
// starting file name. Patterns match names without regard to case, so *.DAT
// also lists adv3.dat; "*.*" lists every file. Qt's own dialog (not the
// desktop's), so it behaves the same everywhere.
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace vsk::ui {

struct FileDialogRequest {
  std::string title;
  std::string filter;
  std::string initialPath;  // the starting file name (any length); empty: none
};

// The Qt name filters for a filter text: "Clarion Data Files (*.DAT)", ...
QStringList NameFilters(std::string_view filter);

// Shows the dialog; the chosen path, or nullopt when the user cancelled.
std::optional<std::string> AskFileToOpen(const FileDialogRequest& request, QWidget* parent = nullptr);

// Replaces the dialog (tests answer it without showing one); empty restores it.
using FileDialogRunner = std::function<std::optional<std::string>(const FileDialogRequest&)>;
void SetFileDialogRunner(FileDialogRunner runner);

}  // namespace vsk::ui
