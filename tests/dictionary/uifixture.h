#pragma once
// What the dictionary's window tests share: one QApplication on the offscreen
// platform, a dictionary in a temporary directory set as the program's, a
// settings file of the test's own, fixture data files written and scanned
// into the dictionary, and answers for the modal windows that open.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "format/header.h"
#include "format/scanfile.h"
#include "runtime/binfile.h"
#include "runtime/profile.h"
#include "runtime/globals.h"
#include "runtime/ui/procedure.h"
#include "tests/support/datafile_writer.h"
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

// A right click on a list's rows, then the pop-up menu's item with this text
// chosen from the keyboard, as the user would; false when the menu did not
// show or held no enabled item of that text (the menu is then closed).
inline bool ChooseFromPopupMenu(QAbstractItemView* view, const QString& item) {
  auto chosen = std::make_shared<bool>(false);
  auto shown = std::make_shared<bool>(false);
  QTimer::singleShot(10, [chosen, shown, item] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    *shown = true;
    for (QAction* a : menu->actions()) {
      if (a->text() == item && a->isEnabled()) {
        menu->setActiveAction(a);
        *chosen = true;
      }
    }
    if (*chosen)
      QTest::keyClick(menu, Qt::Key_Return);
    else
      menu->close();
  });
  const QPoint at(5, 5);
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &click);
  EXPECT_TRUE(*shown) << "no pop-up menu showed";
  return *chosen;
}

class DictionaryUiTest : public DictionaryTest {
 protected:
  void SetUp() override {
    App();
    DictionaryTest::SetUp();
    SetDictionary(dict.get());
    SetAppProfilePath(dir + "/VESKOR22.INI");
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

  // A fixture data file, written into the test's directory with one record
  // and scanned as a scan registers it: the head read back from the file,
  // then the entry (short name, file prefix) and one field definition per
  // descriptor read (name, type code, length). Returns the entry's number.
  struct FieldDef {
    const char* name;
    int type;
    std::int16_t length;
  };
  std::int32_t Register(const std::string& shortName, const std::string& prefix, const std::vector<FieldDef>& fields) {
    fixture::DataFileSpec spec;
    spec.filePrefix = prefix;
    spec.recordPrefix = prefix;
    for (const FieldDef& f : fields)
      spec.fields.push_back(fixture::OfType(static_cast<std::uint8_t>(f.type), f.name, f.length));
    spec.rows = {fixture::Row{}};
    const std::string path = dir + "/" + shortName;
    fixture::WriteDataFile(path, spec);

    ScanFile file;
    EXPECT_EQ(file.OpenData(path, Access::ReadOnlyDenyNone), kNoError) << path;
    EXPECT_EQ(file.ReadHead(), kNoError) << path;
    EXPECT_EQ(CheckHead(file.head), "") << path;
    EXPECT_EQ(file.head.fields.size(), fields.size()) << path;
    const std::int32_t n = dict->RegisterFile(file.ShortName(), file.head.cfh.FILEPRE, file.head.cfh.RECLEN);
    EXPECT_GT(n, 0) << shortName;
    for (std::size_t i = 0; i < file.head.fields.size(); ++i) {
      const FieldDescriptor& d = file.head.fields[i];
      dict->RegisterField(n, static_cast<std::int32_t>(i + 1), d.FldName, d.FldType,
                          static_cast<std::int16_t>(d.FldLength));
    }
    file.Close();
    return n;
  }
  Profile& Ini() { return AppProfile(); }

  std::unique_ptr<ModalGuard> guard;
};

}  // namespace vsk
