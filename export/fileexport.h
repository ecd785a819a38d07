#pragma once
// The export of one data file through a row writer: what vskdump writes, and
// what the program's own export writes with the same options.
#include <optional>
#include <string>

#include "export/options.h"
#include "export/output.h"

namespace vsk {

// A failure that ends the run: the reason and the exit code.
struct Failure {
  int code = 1;
  std::string reason;
};

// Writes the export that o asks for to out. What was read before a failure
// has been written; the failure then names the damage.
std::optional<Failure> ExportFile(const Options& o, Out& out);

}  // namespace vsk
