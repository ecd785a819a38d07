/*
 * Shows standard messages as modal Qt boxes and translates between the program's button values and
 * Qt's. A question goes through AskMessage() to the installed presenter, or to a temporary
 * MessageBoxPresenter when there is none; Ask() builds the box, runs it and maps the pressed
 * button back. Stop() shows the final text and then hands over to the end function.
 */
#include "runtime/ui/messagebox.h"

#include <QMainWindow>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <vector>

#include "runtime/ui/framewindow.h"
#include "runtime/ui/procedure.h"

namespace vsk::ui {

namespace {
// The active modal window comes first, since a box with another parent could open behind the
// window that blocks input.
QWidget* BoxParent() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  return FrameWindow();
}

Button FromStandard(QMessageBox::StandardButton b) {
  switch (b) {
    case QMessageBox::Ok: return Button::Ok;
    case QMessageBox::Cancel: return Button::Cancel;
    case QMessageBox::Yes: return Button::Yes;
    case QMessageBox::No: return Button::No;
    case QMessageBox::Retry: return Button::Retry;
    default: return Button::None;
  }
}

QMessageBox::StandardButton ToStandard(Button b) {
  switch (b) {
    case Button::Ok: return QMessageBox::Ok;
    case Button::Cancel: return QMessageBox::Cancel;
    case Button::Yes: return QMessageBox::Yes;
    case Button::No: return QMessageBox::No;
    case Button::Retry: return QMessageBox::Retry;
    default: return QMessageBox::NoButton;
  }
}
}  // namespace

QMessageBox* MakeMessageBox(const MessageSpec& m, QWidget* parent) {
  auto* box = new QMessageBox(parent);
  box->setObjectName(QStringLiteral("?MESSAGE"));
  box->setWindowTitle(QString::fromStdString(m.title));
  // Plain text keeps characters such as < in a message from being read as markup.
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(m.text));
  box->setIcon(m.icon == Icon::Question      ? QMessageBox::Question
              : m.icon == Icon::Information ? QMessageBox::Information
                                            : QMessageBox::Warning);
  QMessageBox::StandardButtons buttons;
  switch (m.buttons) {
    case Buttons::Ok: buttons = QMessageBox::Ok; break;
    case Buttons::YesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case Buttons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::RetryCancel: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
  }
  box->setStandardButtons(buttons);
  QMessageBox::StandardButton def = ToStandard(m.defaultButton);
  // A default that is not among the box's buttons is ignored, and Qt then picks one itself.
  if (def != QMessageBox::NoButton && (buttons & def)) box->setDefaultButton(def);
  return box;
}

MessageBoxPresenter::MessageBoxPresenter(QString finalTitle, EndFunction end)
    : finalTitle_(std::move(finalTitle)), end_(std::move(end)) {}

Button AskMessage(const MessageSpec& message) {
  if (MessagePresenter* p = GetMessagePresenter()) return p->Ask(message);
  MessageBoxPresenter boxes;
  return boxes.Ask(message);
}

Button MessageBoxPresenter::Ask(const MessageSpec& message) {
  // exec() runs an event loop in which the parent can be destroyed and take the box with it. The
  // QPointer then turns null, and the answer is None.
  QPointer<QMessageBox> box = MakeMessageBox(message, BoxParent());
  box->exec();
  if (!box) return Button::None;
  Button pressed = Button::None;
  if (QAbstractButton* clicked = box->clickedButton()) pressed = FromStandard(box->standardButton(clicked));
  // For example, a YesNo box that ends without a known button answers No, and a RetryCancel box
  // answers Cancel.
  if (pressed == Button::None) {
    // Closed without a button (close box, Esc): the answer that changes nothing.
    switch (message.buttons) {
      case Buttons::Ok: pressed = Button::Ok; break;
      case Buttons::YesNo: pressed = Button::No; break;
      case Buttons::YesNoCancel:
      case Buttons::OkCancel:
      case Buttons::RetryCancel: pressed = Button::Cancel; break;
    }
  }
  delete box;
  return pressed;
}

void MessageBoxPresenter::Stop(const std::string& finalText) {
  // Once the program is ending no further box is shown, but the end function is still called.
  if (!ProgramEnding()) {
    QMessageBox box(QMessageBox::Critical, finalTitle_, QString::fromStdString(finalText), QMessageBox::Ok,
                    BoxParent());
    box.setObjectName(QStringLiteral("?FINALMESSAGE"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
  // EndProgram() returns at once when an ending is already under way, so a repeated stop does no
  // harm on that path.
  if (end_) end_(kStopExitCode);
  else EndProgram(kStopExitCode);
}

}  // namespace vsk::ui
