// One copy of the program, as far as the shared files go: the tests in
// tests/copies start several of these at once. Each command prints the
// messages it was shown to stderr and exits 1 when there was any failure.
//
//   copy register DIR TAG N       registers N files TAG-1.DAT ... with a field each
//   copy start DIR                the start-up's first use of the dictionary
//   copy settings INI TAG N       writes N settings entries TAG-1 ... one write each
//   copy delete DIR NAME          deletes the entry of NAME.DAT with its fields
//   copy open DIR FILE.DAT        a scanner opening the file (registered, its
//                                 columns read from the dictionary) and closing it
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dictionary/dictionary.h"
#include "scanner/session.h"
#include "runtime/errors.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/profile.h"
#include "runtime/storage/keyedtable.h"

namespace {

class Printer : public vsk::MessagePresenter {
 public:
  vsk::Button Ask(const vsk::MessageSpec& m) override {
    std::fprintf(stderr, "message %d: %s: %s (%s)\n", m.number, m.title.c_str(), m.text.c_str(),
                 vsk::LastError().detail.c_str());
    ++shown;
    return m.defaultButton;
  }
  void Stop(const std::string& text) override {
    std::fprintf(stderr, "stop: %s\n", text.c_str());
    ++shown;
  }
  int shown = 0;
};

int Register(const std::string& dir, const std::string& tag, int n, Printer& p) {
  vsk::Dictionary d(dir);
  if (!d.Use(d.Qrxfil40) || !d.Use(d.Qrxfld40)) return 1;
  int failed = 0;
  for (int i = 1; i <= n; ++i) {
    const std::int32_t number = d.RegisterFile(tag + "-" + std::to_string(i) + ".DAT", "CPY");
    if (number <= 0) {
      ++failed;
      continue;
    }
    d.RegisterField(number, 1, "CPY:FIELD", 3, 10);
  }
  d.Release(d.Qrxfld40);
  d.Release(d.Qrxfil40);
  return failed || p.shown ? 1 : 0;
}

int Start(const std::string& dir, Printer& p) {
  vsk::Dictionary d(dir);
  if (!d.Use(d.Qrxfil40)) return 1;
  d.Release(d.Qrxfil40);
  return p.shown ? 1 : 0;
}

int Settings(const std::string& ini, const std::string& tag, int n) {
  vsk::Profile profile(ini);
  int failed = 0;
  for (int i = 1; i <= n; ++i) {
    if (!profile.Put("Copies", tag + "-" + std::to_string(i), std::to_string(i))) {
      std::fprintf(stderr, "%s\n", vsk::LastError().detail.c_str());
      ++failed;
    }
  }
  return failed ? 1 : 0;
}

int Delete(const std::string& dir, const std::string& name, Printer& p) {
  vsk::Dictionary d(dir);
  if (!d.Use(d.Qrxfil40)) return 1;
  int rc = 1;
  if (d.FindFile(name, "CPY") == vsk::kNoError) rc = d.DelQrxfil40();
  d.Release(d.Qrxfil40);
  return rc || p.shown ? 1 : 0;
}

int Open(const std::string& dir, const std::string& path, Printer& p) {
  vsk::Dictionary d(dir);
  vsk::Profile profile(dir + "/VESKOR22.INI");
  vsk::ScanSession session(d, profile);
  const vsk::LoadResult loaded = session.Start(path, true);
  if (loaded.status != vsk::kScanOk) {
    std::fprintf(stderr, "the scanner did not open %s (%d)\n", path.c_str(), static_cast<int>(loaded.status));
    return 1;
  }
  session.Open(20);
  if (!session.Close({})) return 1;
  return p.shown ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Printer printer;
  vsk::SetMessagePresenter(&printer);
  // The copies test what several writers keep, not how long one waits: under
  // the sanitizers on a machine of two cores eight copies can hold the lock
  // past the program's own wait, so the copies wait longer.
  vsk::SetStorageBusyTimeout(60000);
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "register" && argc == 5) return Register(argv[2], argv[3], std::atoi(argv[4]), printer);
  if (cmd == "start" && argc == 3) return Start(argv[2], printer);
  if (cmd == "settings" && argc == 5) return Settings(argv[2], argv[3], std::atoi(argv[4]));
  if (cmd == "delete" && argc == 4) return Delete(argv[2], argv[3], printer);
  if (cmd == "open" && argc == 4) return Open(argv[2], argv[3], printer);
  std::fprintf(stderr, "usage: copy register DIR TAG N | start DIR | settings INI TAG N | delete DIR NAME | open DIR FILE.DAT\n");
  return 2;
}
