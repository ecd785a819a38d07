#pragma once
// What every window test program shares: one QApplication on the offscreen
// platform that stays up when its last window closes, and a way to let the
// event loop run for a while. Header-only, so the toolkit-free support
// library stays free of Qt.
#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <cstdio>
#include <string>

namespace vsk::testing {

// The first call makes the application, named after the test program; later
// calls return it. The offscreen platform's notes about what it cannot do are
// dropped; every other warning still reaches stderr.
inline QApplication& OffscreenApp(const char* programName) {
  static std::string name = programName;
  static int argc = 1;
  static char* argv[] = {name.data(), nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
      if (msg.startsWith("This plugin does not support") || msg.startsWith("QStandardPaths:")) return;
      if (type != QtDebugMsg) fprintf(stderr, "%s\n", qPrintable(msg));
    });
    auto* a = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return a;
  }();
  return *app;
}

// Runs the event loop for ms milliseconds, deleting what was handed to
// deleteLater on the way, so a closed window is really gone afterwards.
inline void PumpEvents(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  } while (t.elapsed() < ms);
}

}  // namespace vsk::testing
