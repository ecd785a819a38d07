#pragma once
// Plugs the dictionary's windows into the shell: the pick command runs the
// pick list PckLst through this hook. The shell calls this at start-up.
#include "shell/runtime/ui/hooks.h"

namespace vsk {

void InstallDictionaryHooks();

// The pick command's window: a running pick list comes forward instead of a
// second one (done is then called at once, cancelled); otherwise PckLst
// opens, asked to select, and done gets its response and the chosen entry's
// DAT:DATNAME when it closes.
void RunPickList(ui::PickDone done);

}  // namespace vsk
