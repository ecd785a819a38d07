// Every damaged file of the suite opened in the real scanner window
// (offscreen): a file the loader takes shows its readable rows and pages with
// the keys in record and key order; one it refuses ends the scanner without a
// window and without a message box, the status bar naming the file. No case
// shows a message box or leaves a scanner behind.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "damaged_files.h"
#include "dictionary/dictionary.h"
#include "format/paths.h"
#include "scan_dictionary.h"
#include "scanner/ui/loadingwindow.h"
#include "scanner/ui/newscn2.h"
#include "runtime/ui/procedure.h"
#include "tests/support/qt_env.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/samples.h"

namespace vsk::hardening {
namespace {

QApplication& App() { return testing::OffscreenApp("hardening_uitests"); }

void Pump(int ms = 20) { testing::PumpEvents(ms); }

std::string Trimmed(const QString& s) { return s.trimmed().toStdString(); }

class DamagedWindowTest : public ::testing::TestWithParam<DamagedCase> {
 protected:
  void SetUp() override {
    App();
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    SetDictionary(&dict.dictionary());
    frame = std::make_unique<QMainWindow>();
    area = new QMdiArea;
    frame->setCentralWidget(area);
    frame->resize(1200, 800);
    frame->show();
    ui::SetFrame(frame.get(), area);
    LoadingWindow::SetTimerInterval(1);
  }
  void TearDown() override {
    ui::CloseAllProcedures();
    Pump(10);
    EXPECT_EQ(NewScn2::Running(), 0);
    ui::SetFrame(nullptr, nullptr);
    frame.reset();
    SetDictionary(nullptr);
    LoadingWindow::SetTimerInterval(120);
  }

  fixture::TempDir config;
  ScanDictionary dict;
  testing::RecordingPresenter presenter;
  std::unique_ptr<QMainWindow> frame;
  QMdiArea* area = nullptr;
};

// Ctrl+End, Page Up to the top, Ctrl+Home, Page Down to the bottom, a row up
// and down: the page never holds more rows than it shows.
void PageWithKeys(NewScn2* s) {
  auto* list = s->findChild<QTableView*>("?LIST");
  ASSERT_NE(list, nullptr);
  const int page = s->grid().pageSize();
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(list, k, mods);
    Pump(2);
    EXPECT_LE(list->model()->rowCount(), page);
  };
  key(Qt::Key_End, Qt::ControlModifier);
  for (int i = 0; i < 20; ++i) key(Qt::Key_PageUp);
  key(Qt::Key_Home, Qt::ControlModifier);
  for (int i = 0; i < 20; ++i) key(Qt::Key_PageDown);
  key(Qt::Key_Up);
  key(Qt::Key_Down);
}

TEST_P(DamagedWindowTest, ShowsReadableRowsOrSaysWhyNot) {
  const DamagedCase& c = GetParam();
  if (c.readsSamples) VSK_REQUIRE_SAMPLES();
  fixture::TempDir dir;
  const SoundFiles sound = WriteSoundFiles(dir);
  const std::string path = c.make(dir, sound);
  frame->statusBar()->clearMessage();

  NewScn2* s = NewScn2::Start(path, false);
  Pump();
  if (!c.loadMessage.empty()) {
    // The one message, which may go on with the file's path.
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown.front().text.substr(0, c.loadMessage.size()), c.loadMessage);
    presenter.shown.clear();
  }
  // Records the file does not hold are named in the status line too.
  if (const std::size_t at = c.loadMessage.find("lies past the end"); at != std::string::npos) {
    const std::string status = frame->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(status + ".", c.loadMessage);
  }
  if (c.loadStatus != 0) {
    // One message box naming the file and the reason, the same line in the status bar.
    EXPECT_EQ(s, nullptr);
    EXPECT_TRUE(area->subWindowList().isEmpty());
    const std::string status = frame->statusBar()->currentMessage().toStdString();
    EXPECT_NE(status.find(ShortName(path)), std::string::npos) << status;
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].title, "File Not Scanned");
    EXPECT_EQ(presenter.shown[0].text.rfind(status, 0), 0u) << presenter.shown[0].text;
    EXPECT_NE(presenter.shown[0].text.find(path), std::string::npos) << presenter.shown[0].text;
    // The check made before the scan's options finds the same, except a
    // missing memo file, which only the load looks for.
    presenter.Reset();
    const bool headFails = c.loadStatus != kScanNoMemo;
    EXPECT_EQ(NewScn2::CheckFile(path), !headFails);
    EXPECT_EQ(presenter.shown.size(), headFails ? 1u : 0u);
    return;
  }
  EXPECT_TRUE(presenter.shown.empty()) << "a message box: " << presenter.shown.front().text;
  EXPECT_TRUE(NewScn2::CheckFile(path));
  ASSERT_NE(s, nullptr);
  auto* list = s->findChild<QTableView*>("?LIST");
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->model()->rowCount(), 0);
  EXPECT_EQ(Trimmed(list->model()->index(0, 0).data().toString()), c.firstLabel);
  if (c.firstLabel.back() == '?') {
    auto* pos = s->findChild<QLabel*>("?RECORDPOS");
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->text().toStdString(), "Record 1 of 12 (not in the file)");
  }
  PageWithKeys(s);

  auto* sortBy = s->findChild<QComboBox*>("?LIST3");
  ASSERT_NE(sortBy, nullptr);
  ASSERT_EQ(sortBy->count(), 2);          // "Record #" and the key
  QTest::keyClick(sortBy, Qt::Key_Down);  // choose the key, as the user does
  Pump();
  // Key order, or record order again when the key file cannot be read.
  EXPECT_EQ(sortBy->currentIndex(), s->grid().order());
  PageWithKeys(s);
  if (!c.keyStatus.empty()) {
    const std::string status = frame->statusBar()->currentMessage().toStdString();
    EXPECT_NE(status.find(c.keyStatus), std::string::npos) << status;
  }
  QTest::keyClick(sortBy, Qt::Key_Up);  // back to "Record #": the grid starts from the top
  Pump();
  EXPECT_EQ(sortBy->currentIndex(), 0);
  EXPECT_EQ(Trimmed(list->model()->index(0, 0).data().toString()), c.firstLabel);
  EXPECT_TRUE(presenter.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedWindowTest, ::testing::ValuesIn(DamagedCases()),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vsk::hardening
