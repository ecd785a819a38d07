#pragma once
// The program's frame: the main window and its MDI area, as the frame
// registers them (through SetFrame, runtime/ui/procedure.h). Message boxes,
// the help window and MDI children find their parent here.
class QMainWindow;
class QMdiArea;

namespace vsk::ui {

void RegisterFrame(QMainWindow* frame, QMdiArea* area);
QMainWindow* FrameWindow();
QMdiArea* FrameMdiArea();

}  // namespace vsk::ui
