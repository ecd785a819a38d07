#pragma once
// The frame's commands. Each Start... call starts the command as a new thread
// (the lowest free number from 2 on) and returns without waiting for it.
#include <string>

namespace vsk::shell {

// Open: the file dialog "Select File to Scan" (unless FileName holds a path
// handed over by the pick list or the command line), then the Scanner Screen
// Options window, then the scanner.
void StartOpenCommand();
// The Open command's body, run as the current thread (the pick command runs it
// on its own thread).
void OpenCommand();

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
