#pragma once
// The edit windows' own warnings (a refused value, a failed write), shown
// through the installed message presenter like the standard messages, so
// that tests capture and answer them.
#include <string>

namespace vsk {

// Why operation failed with rc: the run time's text and code, then the
// system's reason when the last error is that failure ("Access Denied (5):
// /data/ORDERS.DAT: opened read only").
std::string FailureReason(int rc);

// A warning with one OK button.
void ShowWarning(const std::string& title, const std::string& text);
// A question with Yes and No, No the default; true for Yes.
bool AskYesNo(const std::string& title, const std::string& text);

}  // namespace vsk
