/*
 * Makes NewScn2::Start the shell's scanner runner; the scanner it returns is ignored.
 */
#include "scanner/ui/hooks.h"

#include "scanner/ui/newscn2.h"
#include "shell/runtime/ui/hooks.h"

namespace vsk {

void InstallScannerHooks() {
  ui::SetScannerRunner([](const std::string& path, bool readOnly) { NewScn2::Start(path, readOnly); });
}

}  // namespace vsk
