#pragma once
// Checks of a path an export is about to write: that it is none of the files
// the export reads, and that a database to be replaced is a database.
#include <optional>
#include <string>
#include <vector>

namespace vsk {

// The input that is the same file as output (same device and inode), if any;
// none when output does not exist.
std::optional<std::string> InputAt(const std::string& output, const std::vector<std::string>& inputs);

// True when path is a regular file that begins with SQLite's 16-byte header.
bool IsSqliteDatabase(const std::string& path);

}  // namespace vsk
