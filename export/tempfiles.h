#pragma once
// Files an export writes under a temporary name before it renames them into
// place. A run that is interrupted (Ctrl+C, a terminal closed, a kill) removes
// them on its way out, so nothing half written stays behind.
#include <string>

namespace vsk {

// Remembers path until it is forgotten (at most a few dozen at once; more are
// not remembered).
void RememberTemporary(const std::string& path);
void ForgetTemporary(const std::string& path);

// From now on SIGINT, SIGTERM and SIGHUP remove the temporary files and then
// end the process as the signal would have.
void RemoveTemporariesOnSignals();

}  // namespace vsk
