/*
 * Keeps lists of file paths in a settings profile as numbered entries, File1 upward. A change
 * reads the list, edits it in memory and writes it back one Put per entry, with the old length
 * passed along so that leftover slots can be blanked.
 */
#include "runtime/recentfiles.h"

#include <algorithm>

namespace vsk {

namespace {

constexpr const char* kRecent = "RecentFiles";
constexpr const char* kSession = "LastSession";
// Room kept in a section: entries past the list's end are cleared up to here,
// so a shorter list leaves no old names behind.
constexpr std::size_t kSessionMost = 64;

// An empty or missing entry ends the list, which is why blanking a slot is enough to cut it short.
// A path stored twice keeps its first place.
std::vector<std::string> ReadList(const Profile& profile, const char* section, std::size_t most) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i <= most; ++i) {
    std::string path = profile.Get(section, "File" + std::to_string(i), "");
    if (path.empty()) break;
    if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(std::move(path));
  }
  return out;
}

// Slots from the new length up to the old one are blanked: going from 5 paths to 4 writes File1 to
// File4 and empties File5. The first failing Put stops the work, and entries already written stay.
bool WriteList(Profile& profile, const char* section, const std::vector<std::string>& paths, std::size_t most,
               std::size_t before) {
  const std::size_t n = std::min(paths.size(), most);
  for (std::size_t i = 0; i < n; ++i)
    if (!profile.Put(section, "File" + std::to_string(i + 1), paths[i])) return false;
  for (std::size_t i = n; i < before; ++i)
    if (!profile.Put(section, "File" + std::to_string(i + 1), "")) return false;
  return true;
}

}  // namespace

std::vector<std::string> RecentFiles(const Profile& profile) { return ReadList(profile, kRecent, kMaxRecentFiles); }

bool AddRecentFile(Profile& profile, const std::string& path) {
  std::vector<std::string> list = RecentFiles(profile);
  const std::size_t before = list.size();
  // Erasing first moves a known path to the front instead of repeating it. A ninth path makes the
  // list 9 long, and WriteList drops the last.
  list.erase(std::remove(list.begin(), list.end(), path), list.end());
  list.insert(list.begin(), path);
  return WriteList(profile, kRecent, list, kMaxRecentFiles, before);
}

bool RemoveRecentFile(Profile& profile, const std::string& path) {
  std::vector<std::string> list = RecentFiles(profile);
  const std::size_t before = list.size();
  list.erase(std::remove(list.begin(), list.end(), path), list.end());
  // An unlisted path counts as success and writes nothing.
  return list.size() == before || WriteList(profile, kRecent, list, kMaxRecentFiles, before);
}

bool ClearRecentFiles(Profile& profile) {
  return WriteList(profile, kRecent, {}, kMaxRecentFiles, RecentFiles(profile).size());
}

std::vector<std::string> LastSessionFiles(const Profile& profile) { return ReadList(profile, kSession, kSessionMost); }

bool SaveSessionFiles(Profile& profile, const std::vector<std::string>& paths) {
  return WriteList(profile, kSession, paths, kSessionMost, LastSessionFiles(profile).size());
}

}  // namespace vsk
