/*
 * Each runner sits in a function-local static, built on first use, so setters work whatever the
 * initialisation order; until set, its getter returns an empty function.
 */
#include "shell/runtime/ui/hooks.h"

namespace vsk::ui {

namespace {
ScannerRunner& Scanner() {
  static ScannerRunner r;
  return r;
}
PickListRunner& PickList() {
  static PickListRunner r;
  return r;
}
}  // namespace

void SetScannerRunner(ScannerRunner runner) { Scanner() = std::move(runner); }
const ScannerRunner& GetScannerRunner() { return Scanner(); }
void SetPickListRunner(PickListRunner runner) { PickList() = std::move(runner); }
const PickListRunner& GetPickListRunner() { return PickList(); }

}  // namespace vsk::ui
