#pragma once
// The frame's commands. Each Start... call starts the command as a new thread
// (the lowest free number from 2 on) and returns without waiting for it.
#include <functional>
#include <optional>
#include <string>

#include "dictionary/ui/runpicklist.h"
#include "runtime/codepage.h"

namespace vsk::shell {

// The windows the Open and Pick commands end in: the scanner NewScn2 and the
// pick list PckLst. Tests put recorders in their place to run the commands
// without those windows.
struct CommandWindows {
  // Runs the scanner on a data file, in the code page chosen for this scan,
  // as the current thread (its InstanceNumber); returns once its window is
  // open, or at once when the load fails.
  std::function<void(const std::string& path, bool readOnly, CodePage codePage)> scan;
  // Shows the pick list asked to select; done is called once when it closes.
  std::function<void(PickDone done)> pick;
  // Before the options are asked: false (after telling the user why) when
  // the file is known to be unusable, which ends the command.
  std::function<bool(const std::string& path)> check;
};
CommandWindows& Windows();
// Puts the program's own windows back.
void ResetWindows();

// Open: the file dialog "Select File to Scan" (unless a path is handed over by
// the pick list or the command line), then the Scanner Screen Options window
// (or, for a file known to be unusable, a message box instead), then the
// scanner. readOnly (the command line's --read-only) opens the
// scanner read-only at once, without the options window.
void StartOpenCommand(std::optional<std::string> path = std::nullopt, bool readOnly = false);
// The Open command's body, run as the current thread (the pick command runs it
// on its own thread).
void OpenCommand(std::optional<std::string> path = std::nullopt, bool readOnly = false);

// The path of the data file to scan; keeps the last one between Open
// commands (the file dialog starts there).
inline std::string DataFilePath;

// Pick: the pick list asked to select, then Open on the file's last path.
void StartPickCommand();
// Setup Options (Vskopt) and About, as MDI children.
void StartSetupOptions();
void StartAbout();

// The file dialog's title and filter.
inline constexpr const char* kOpenTitle = "Select File to Scan";
inline constexpr const char* kOpenFilter = "Clarion Data Files|*.DAT|XBase Data Files|*.DBF|All Files|*.*";

// One line in the frame's status bar (the silent failures' only report).
void ShowStatus(const std::string& text);

}  // namespace vsk::shell
