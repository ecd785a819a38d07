/*
 * Keeps the registered widgets in guarded pointers, so both lookups return null before
 * registration and again once Qt has destroyed the widget.
 */
#include "runtime/ui/framewindow.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>

namespace vsk::ui {

namespace {
struct Frame {
  QPointer<QMainWindow> window;
  QPointer<QMdiArea> area;
};
Frame& TheFrame() {
  static Frame f;
  return f;
}
}  // namespace

void RegisterFrame(QMainWindow* frame, QMdiArea* area) {
  TheFrame().window = frame;
  TheFrame().area = area;
}
QMainWindow* FrameWindow() { return TheFrame().window; }
QMdiArea* FrameMdiArea() { return TheFrame().area; }

}  // namespace vsk::ui
