#pragma once
// What the edit-window tests share: one QApplication on the offscreen
// platform, a fixture with its own settings directory and a recording message
// presenter, a script that answers modal windows as they open (nested ones
// too), and data files written into a temporary directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editing/slots.h"
#include "format/scanfile.h"
#include "runtime/errors.h"
#include "runtime/profile.h"
#include "runtime/globals.h"
#include "runtime/ui/procedure.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/qt_env.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/tempdir.h"

namespace vsk::edittest {

inline QApplication& App() { return testing::OffscreenApp("editing_uitests"); }

inline void Pump(int ms = 10) { testing::PumpEvents(ms); }

// Answers modal windows in the order they open: the n-th window that opens is
// handed to step n, which must close it. A step runs from a timer of its own,
// so it may open further modal windows (the memo editor from the form) that
// later steps answer. A window without a step, or one that a step leaves open,
// is closed, so a test cannot hang.
class ModalScript {
 public:
  using Step = std::function<void(QWidget* window)>;
  ModalScript() {
    App();
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.setInterval(5);
    timer_.start();
  }
  void Then(Step step) { steps_.push_back(std::move(step)); }

  int stepsRun() const { return run_; }
  int unexpected() const { return unexpected_; }
  int leftOpen() const { return leftOpen_; }
  std::vector<std::string> titles;  // the windows seen, in order

 private:
  static void CloseWindow(QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w))
      d->reject();
    else
      w->close();
  }
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    for (const auto& s : seen_) {
      if (s == w) return;
    }
    seen_.emplace_back(w);
    titles.push_back(w->windowTitle().toStdString());
    QPointer<QWidget> window(w);
    if (run_ >= static_cast<int>(steps_.size())) {
      ++unexpected_;
      CloseWindow(w);
      return;
    }
    Step step = steps_[static_cast<std::size_t>(run_++)];
    QTimer::singleShot(0, [this, step, window] {
      if (!window) return;
      step(window);
      if (window && window->isVisible()) {
        ++leftOpen_;
        CloseWindow(window);
      }
    });
  }

  QTimer timer_;
  std::vector<Step> steps_;
  std::vector<QPointer<QWidget>> seen_;
  int run_ = 0;
  int unexpected_ = 0;
  int leftOpen_ = 0;
};

template <class W>
W* Find(QWidget* root, const char* name) {
  if (!root) return nullptr;
  if (root->objectName() == QLatin1String(name)) {
    if (auto* w = qobject_cast<W*>(root)) return w;
  }
  return root->findChild<W*>(QString::fromLatin1(name));
}

inline QLineEdit* Entry(QWidget* root, int n) {
  return Find<QLineEdit>(root, QStringLiteral("?EDITDATA%1").arg(n, 2, 10, QLatin1Char('0')).toLatin1().constData());
}

// Types text into an entry through key events, as the user would (insert()
// for characters outside ASCII, which key events cannot carry).
inline void TypeInto(QWidget* e, const QString& text) {
  bool ascii = true;
  for (QChar c : text) ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
  if (ascii) {
    QTest::keyClicks(e, text);
  } else if (auto* line = qobject_cast<QLineEdit*>(e)) {
    line->insert(text);
  }
}

// Replaces an entry's text as the user would: Ctrl+A, Delete, then typing.
inline void Retype(QLineEdit* e, const QString& text) {
  ASSERT_NE(e, nullptr);
  e->setFocus();
  QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(e, Qt::Key_Delete);
  TypeInto(e, text);
}

// Retypes a value cell of a table as the user would: the cell made current,
// F2 opens its editor, which is retyped, and Enter keeps the text. Returns the
// text the editor held when Enter was pressed (empty when no editor opened).
inline QString RetypeCell(QTableWidget* table, int row, int column, const QString& text) {
  table->setFocus();
  table->setCurrentCell(row, column);
  QTest::keyClick(table, Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (!editor) editor = table->viewport()->findChild<QLineEdit*>();
  if (!editor) return {};
  Retype(editor, text);
  const QString typed = editor->text();
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the view keeps the text from a queued call
  return typed;
}

inline void Click(QWidget* root, const char* name) {
  auto* b = Find<QPushButton>(root, name);
  ASSERT_NE(b, nullptr) << name;
  b->click();
}

// One field of a fixture file as the grid hands it to the form.
inline EditField FieldOf(const fixture::DataFileSpec& spec, std::size_t i, std::string picture = {}) {
  const fixture::Layout l = fixture::LayOut(spec);
  const fixture::FieldSpec& f = spec.fields[i];
  EditField e;
  e.FldType = f.type;
  e.FldName = f.name;
  e.FldOffset = l.offsets[i];
  e.FldLength = l.lengths[i];
  e.FldDecSig = f.sig;
  e.FldDecDec = f.dec;
  e.Picture = std::move(picture);
  if (!f.dims.empty()) e.shape = GaplessShape(f.dims, e.FldLength);
  return e;
}

class EditWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    GLO::READONLY = GLO::READOPT = 0;
    ClearLastError();
  }
  void TearDown() override {
    ui::CloseAllProcedures();
    Pump(5);
  }

  // Writes the fixture file as NAME (a memo file beside it is written by the test), then
  // opens it as the scanner does.
  void OpenScan(const fixture::DataFileSpec& spec, Access access = Access::ReadWriteDenyWrite,
                const std::string& name = "TEST.DAT") {
    scan_.reset();
    path_ = dir_.File(name);
    fixture::WriteDataFile(path_, spec);
    OpenExisting(access);
  }
  void OpenExisting(Access access = Access::ReadWriteDenyWrite) {
    scan_.reset();  // a read-write open locks the file
    scan_ = std::make_unique<ScanFile>();
    ASSERT_EQ(scan_->OpenData(path_, access), 0);
    ASSERT_EQ(scan_->ReadHead(), 0);
    scan_->OpenMemo();  // missing for files without memo
  }
  std::string DataBytes() const { return fixture::ReadFileBytes(path_); }
  // The data area of record n as the file holds it.
  std::string RecordData(const fixture::DataFileSpec& spec, int n) const {
    const fixture::Layout l = fixture::LayOut(spec);
    const std::size_t head = spec.dbase ? 1 : 5;
    return DataBytes().substr(
        static_cast<std::size_t>(l.dataStart) + static_cast<std::size_t>(n - 1) * l.recordLength + head,
        static_cast<std::size_t>(l.dataLength));
  }
  std::string MessageTexts() const {
    std::string all;
    for (const auto& m : presenter_.shown) all += m.title + ": " + m.text + "\n";
    return all;
  }

  fixture::TempDir config_;
  fixture::TempDir dir_;
  testing::RecordingPresenter presenter_;
  std::string path_;
  std::unique_ptr<ScanFile> scan_;
};

}  // namespace vsk::edittest
