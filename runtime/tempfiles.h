#pragma once
// Files written under a temporary name before they are renamed into place
// (exports, databases, the settings file). Every temporary has one form,
// ".NAME.vsk-XXXXXX" beside the file NAME it becomes, which no file of a user
// ("report.csv.backup") has. While it is written its writer holds an
// open-file-description lock on one byte far past its end; a run that is
// killed leaves the file without the lock, and the next one that makes a
// temporary in that folder removes it once it is over a minute old. A run
// that is interrupted by a signal (Ctrl+C, a terminal closed, a kill other
// than -9) removes its own on the way out.
#include <string>

namespace vsk {

// Makes the temporary for the file name in the folder open as dirFd (whose
// path, for messages and the clean-up, is dirPath: "" for the current one),
// created new (never through a symbolic link) with mode 0666 less the umask,
// locked and remembered for the clean-up. Stale temporaries of the folder go
// first. Returns the descriptor, or -1 with errno set; path gets the
// temporary's path.
int CreateTemporaryAt(int dirFd, const std::string& dirPath, const std::string& name, std::string& path);
// The same beside target (a path).
int CreateTemporary(const std::string& target, std::string& path);

// Whether name has the form of a temporary.
bool IsTemporaryName(const std::string& name);

// Remembers path until it is forgotten (at most a few dozen at once; more are
// not remembered).
void RememberTemporary(const std::string& path);
void ForgetTemporary(const std::string& path);

// From now on SIGINT, SIGTERM and SIGHUP remove the temporary files and then
// end the process as the signal would have; a file grown past the size limit
// (SIGXFSZ) fails its write instead of ending the process.
void RemoveTemporariesOnSignals();

}  // namespace vsk
