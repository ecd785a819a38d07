// The orderly stop as the program meets it: a final message in a box of its
// own, then every window closed (each saving its placement, a modal one
// included), every table closed, and the event loop left with the stop's exit
// code. Its own test program, since the stop ends the run.
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "shell/commands.h"
#include "runtime/messages.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/procedure.h"
#include "shell/startup.h"
#include "tests/shell/shelltest.h"

namespace vsk::testing {
namespace {

class StopTest : public ShellTest {};

TEST_F(StopTest, TheFinalMessageThenEveryWindowAndTableClosesAndTheProgramEnds) {
  ui::MessageBoxPresenter presenter("Veskor 2.2");  // the real end of the program
  SetMessagePresenter(&presenter);
  auto program = shell::Program::Start();
  ASSERT_NE(program, nullptr);
  Dictionary& dict = program->dictionary();
  shell::StartSetupOptions();
  ASSERT_EQ(ui::FindProcedures("Vskopt").size(), 1u);

  ModalAnswers answers;
  // Scanner Screen Options is open when a failure stops the program.
  answers.Add([](QWidget*) { QTimer::singleShot(0, [] { StopProgram("Disk Error"); }); });
  std::string final;
  answers.Add([&final](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    final = box->windowTitle().toStdString() + ": " + box->text().toStdString();
    box->button(QMessageBox::Ok)->click();
  });
  QTimer::singleShot(0, [this] {
    shell::StartOpenCommand(work_->File("CUSTOMER.DAT"));
  });
  const int rc = App().exec();

  EXPECT_EQ(rc, ui::kStopExitCode);
  EXPECT_EQ(final, "Veskor 2.2: Disk Error");
  EXPECT_EQ(answers.titles, (std::vector<std::string>{"Scanner Screen Options", "Veskor 2.2"}));
  EXPECT_TRUE(ui::OpenProcedures().empty());
  EXPECT_FALSE(program->frame()->isVisible());
  EXPECT_FALSE(dict.Qrxfil40.IsOpen());
  EXPECT_EQ(dict.Uses(dict.Qrxfil40), 0);
  EXPECT_TRUE(scans_.empty());  // the Open command did not go on to the scanner
  for (const char* section : {"Main", "Vskopt", "scanopts"}) EXPECT_FALSE(Ini(section, "XPosit").empty()) << section;
  SetMessagePresenter(nullptr);
}

}  // namespace
}  // namespace vsk::testing
