#pragma once
// What the dictionary's window tests share: one QApplication on the offscreen
// platform, a dictionary in a temporary directory set as the program's, a
// settings file of the test's own, fixture files registered as the scanner
// registers them, and answers for the modal windows that open.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "shell/runtime/profile.h"
#include "shell/runtime/ui/globals.h"
#include "shell/runtime/ui/procedure.h"
#include "tests/support/qt_env.h"

namespace vsk {

inline QApplication& App() { return testing::OffscreenApp("dictionary_uitests"); }

inline void Pump(int ms = 20) { testing::PumpEvents(ms); }

// Answers the next modal window that shows (one that was not the active
// modal window when this was called): answer gets it and must close it.
// Polls with single-shot timers, so that it also answers a window opened from
// inside another answer (a form opened over a form).
inline void WhenModal(std::function<void(QWidget*)> answer, int waitMs = 5000) {
  QPointer<QWidget> before = QApplication::activeModalWidget();
  auto elapsed = std::make_shared<QElapsedTimer>();
  elapsed->start();
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [before, answer, elapsed, poll, waitMs] {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->isVisible() && w != before.data()) {
      answer(w);
      *poll = nullptr;  // let go of the chain
      return;
    }
    if (elapsed->elapsed() > waitMs) {
      ADD_FAILURE() << "no modal window appeared";
      *poll = nullptr;
      return;
    }
    QTimer::singleShot(5, [poll] {
      if (*poll) (*poll)();
    });
  };
  QTimer::singleShot(5, [poll] {
    if (*poll) (*poll)();
  });
}

// Closes, and counts, a modal window that no answer took within a while, so
// that a test whose window did not expect a form cannot hang.
class ModalGuard {
 public:
  ModalGuard() {
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || !w->isVisible()) {
        seen_ = nullptr;
        return;
      }
      if (w != seen_) {
        seen_ = w;
        since_.start();
      } else if (since_.elapsed() > 3000) {
        ++closed;
        w->close();
      }
    });
    timer_.start();
  }
  int closed = 0;

 private:
  QTimer timer_;
  QPointer<QWidget> seen_;
  QElapsedTimer since_;
};

template <class W>
W* Find(QWidget* root, const char* name) {
  if (!root) return nullptr;
  if (root->objectName() == QLatin1String(name))
    if (auto* w = qobject_cast<W*>(root)) return w;
  return root->findChild<W*>(QString::fromLatin1(name));
}

// Types into an entry as the user would (textEdited follows).
inline void TypeInto(QWidget* root, const char* name, const QString& text) {
  auto* edit = Find<QLineEdit>(root, name);
  ASSERT_NE(edit, nullptr) << name;
  edit->selectAll();
  edit->insert(text);
}

class DictionaryUiTest : public DictionaryTest {
 protected:
  void SetUp() override {
    App();
    DictionaryTest::SetUp();
    SetDictionary(dict.get());
    SetAppProfilePath(dir + "/VESKOR22.INI");
    GlobalRequest = GlobalResponse = 0;
    FileName.clear();
    BringForward = false;
    guard = std::make_unique<ModalGuard>();
  }
  void TearDown() override {
    EXPECT_EQ(guard->closed, 0) << "a modal window was left unanswered";
    guard.reset();
    ui::CloseAllProcedures();
    Pump(5);
    SetDictionary(nullptr);
    DictionaryTest::TearDown();
  }

  // A file registered as the scanner registers it: the entry, then one field
  // definition per descriptor (name, type code, length).
  struct FieldDef {
    const char* name;
    int type;
    std::int16_t length;
  };
  std::int32_t Register(const std::string& shortName, const std::string& prefix, const std::vector<FieldDef>& fields) {
    const std::int32_t n = dict->RegisterFile(shortName, prefix);
    EXPECT_GT(n, 0) << shortName;
    for (std::size_t i = 0; i < fields.size(); ++i)
      dict->RegisterField(n, static_cast<std::int32_t>(i + 1), fields[i].name, fields[i].type, fields[i].length);
    return n;
  }
  Profile& Ini() { return AppProfile(); }

  std::unique_ptr<ModalGuard> guard;
};

}  // namespace vsk
