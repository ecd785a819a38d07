#pragma once
// Plugs the scanner into the shell: the Open command's last step (and a file
// named on the command line) runs NewScn2 on the chosen file.
namespace vsk {

void InstallScannerHooks();

}  // namespace vsk
