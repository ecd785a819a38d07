#pragma once
// The files the user opened last, newest first (at most kMaxRecentFiles),
// and the files that were open when the program last ended, both kept in the
// settings profile: sections "RecentFiles" and "LastSession", entries File1,
// File2, ... The lists are read from the file each time, so copies of the
// program running side by side see each other's entries.
#include <cstddef>
#include <string>
#include <vector>

#include "runtime/profile.h"

namespace vsk {

inline constexpr std::size_t kMaxRecentFiles = 8;

std::vector<std::string> RecentFiles(const Profile& profile);
// Puts path first (once), dropping the oldest past the limit; false when the
// settings file cannot be written.
bool AddRecentFile(Profile& profile, const std::string& path);
bool RemoveRecentFile(Profile& profile, const std::string& path);
bool ClearRecentFiles(Profile& profile);

std::vector<std::string> LastSessionFiles(const Profile& profile);
bool SaveSessionFiles(Profile& profile, const std::vector<std::string>& paths);

}  // namespace vsk
