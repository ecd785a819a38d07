#pragma once
// What the shell's window tests share: one QApplication on the offscreen
// platform, a fixture that gives each test its own settings directory
// (XDG_CONFIG_HOME) and working directory, and answering modal windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace vsk::testing {

QApplication& App();

// Answers the modal windows that open from now on, in order: the n-th one
// that appears is handed to the n-th answer (which must close it). A window
// that opens with no answer left, or that its answer left open for 3 s, is
// rejected and counted as unexpected, so a test cannot hang.
class ModalAnswers {
 public:
  ModalAnswers();
  ~ModalAnswers();
  void Add(std::function<void(QWidget*)> answer);
  int answered() const { return answered_; }
  int unexpected() const { return unexpected_; }
  std::vector<std::string> titles;  // the titles of the windows seen, in order

 private:
  void Poll();
  std::vector<std::function<void(QWidget*)>> answers_;
  std::vector<QPointer<QWidget>> seen_;  // a closed window drops out (its address may come back)
  int answered_ = 0;
  int unexpected_ = 0;
  QElapsedTimer since_;
  class QTimer* timer_ = nullptr;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The settings file of this test, and one entry of it.
  std::string IniPath() const;
  std::string IniText() const;
  std::string Ini(const std::string& section, const std::string& key) const;
  // Runs the event loop for a while (posted events, timers).
  static void Pump(int ms = 20);

  std::unique_ptr<fixture::TempDir> config_;
  std::unique_ptr<fixture::TempDir> work_;
  std::string oldDir_;
  // What the scanner hook was asked to do.
  struct ScanCall {
    std::string path;
    bool readOnly;
    int thread;
    std::string codePage;  // the name of the code page the scan started with
  };
  std::vector<ScanCall> scans_;
};

// Widget lookups by objectName.
template <class W>
W* Find(QWidget* root, const char* name) {
  if (!root) return nullptr;
  if (root->objectName() == name) {
    if (auto* w = qobject_cast<W*>(root)) return w;
  }
  return root->findChild<W*>(name);
}

}  // namespace vsk::testing
