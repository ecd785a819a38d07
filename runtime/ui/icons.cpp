/*
 * Turns an icon name into an icon that the application's current style draws, so the pictures
 * follow the platform's look and a QApplication must exist before the first call.
 */
#include "runtime/ui/icons.h"

#include <QApplication>
#include <QStyle>

namespace vsk::ui {

QIcon NamedIcon(IconName name) {
  // The picture for a value that no case matches, so the style is asked for a valid pixmap even
  // then.
  QStyle::StandardPixmap p = QStyle::SP_FileDialogContentsView;
  switch (name) {
    case IconName::Opts: p = QStyle::SP_FileDialogListView; break;
    case IconName::Hammer: p = QStyle::SP_FileDialogDetailedView; break;
    case IconName::Select: p = QStyle::SP_DialogApplyButton; break;
    case IconName::Insert: p = QStyle::SP_FileDialogNewFolder; break;
    case IconName::Change: p = QStyle::SP_FileDialogDetailedView; break;
    case IconName::Delete: p = QStyle::SP_TrashIcon; break;
    case IconName::Close: p = QStyle::SP_DialogCloseButton; break;
    case IconName::Help: p = QStyle::SP_DialogHelpButton; break;
    case IconName::Save: p = QStyle::SP_DialogSaveButton; break;
    case IconName::Cancel: p = QStyle::SP_DialogCancelButton; break;
  }
  return QApplication::style()->standardIcon(p);
}

}  // namespace vsk::ui
