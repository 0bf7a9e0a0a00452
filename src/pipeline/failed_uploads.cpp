/*
 * Keeps a job's list of failed parts as newline-separated text in one profile value. Both public
 * functions read the whole list, change it in memory and write it back whole, so two callers
 * working on the same job at once could overwrite each other's change. Removal checks each note
 * against the destination before it touches the disk and keeps only those worth another try.
 */
#include "pipeline/failed_uploads.h"

#include <strings.h>

#include "base/date_directories.h"
#include "base/path_strings.h"
#include "fileio/file_queries.h"
#include "fileio/screen_paths.h"
#include "platform/errors/errors.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"

namespace {

constexpr const char* kValue = "FailedZipParts";
constexpr const char* kPartPrefix = "ChronoarchiveData_";
constexpr const char* kPartSuffix = ".Zip";

// Empty lines are skipped, so "a\n\nb" gives two entries, and a last line without a line break
// still counts.
std::vector<MyCString> Noted(const MyCString& section) {
  std::vector<MyCString> parts;
  const std::string text = MyCString(App().GetProfileString(section, kValue, "")).str();
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) parts.push_back(MyCString(text.substr(at, end - at)));
    at = end + 1;
  }
  return parts;
}

// An empty list deletes the value instead of storing an empty text.
void Keep(const MyCString& section, const std::vector<MyCString>& parts) {
  MyCString text;
  for (const MyCString& p : parts) text += (text.IsEmpty() ? "" : "\n") + p;
  if (text.IsEmpty())
    DeleteAppRegistryValue(section, kValue, FALSE);
  else
    App().WriteProfileString(section, kValue, text);
}

// "<date directory>\ChronoarchiveData_<three digits>.Zip" below the destination: the only thing
// a note may name (it is read back from the registry, and the run deletes what it names).
bool IsPartBelow(const MyCString& destination, const MyCString& path) {
  // The trailing backslash makes the match end at a folder border: "D:\Backup" does not accept
  // "D:\Backup2\...".
  const std::string root = GetWithTrailingBackslash(destination).str();
  const std::string p = path.str();
  if (p.size() <= root.size() || strncasecmp(p.c_str(), root.c_str(), root.size()) != 0) return false;
  const std::string rest = p.substr(root.size());
  const size_t slash = rest.find('\\');
  if (slash == std::string::npos || !IsDateDirName(MyCString(rest.substr(0, slash)))) return false;
  // Everything after the first folder counts as the name, so a path with a further level fails the
  // name test.
  const std::string name = rest.substr(slash + 1);
  const size_t prefix = std::char_traits<char>::length(kPartPrefix);
  // The length is tested first, which keeps the suffix comparison inside the string. The prefix
  // has 18 characters, so a name must have 25: number 007 passes, 1000 does not.
  if (name.size() != prefix + 3 + 4 || strncasecmp(name.c_str(), kPartPrefix, prefix) != 0 ||
      strcasecmp(name.c_str() + prefix + 3, kPartSuffix) != 0)
    return false;
  for (size_t i = prefix; i < prefix + 3; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

}  // namespace

void NoteFailedUpload(const MyCString& jobSection, const MyCString& partPath) {
  std::vector<MyCString> parts = Noted(jobSection);
  // Compared without regard to case, so the same path in another spelling is not noted twice.
  for (const MyCString& p : parts)
    if (p.CompareNoCase(partPath) == 0) return;
  parts.push_back(partPath);
  Keep(jobSection, parts);
}

std::vector<MyCString> RemoveFailedUploads(const MyCString& jobSection, const MyCString& destination) {
  std::vector<MyCString> lines;
  const std::vector<MyCString> parts = Noted(jobSection);
  if (parts.empty()) return lines;
  std::vector<MyCString> kept;
  for (const MyCString& part : parts) {
    if (!IsPartBelow(destination, part)) continue;
    // Cleared so that the codes tested next come from the existence check and not from an earlier
    // call.
    SetLastError(0);
    // Gone already (the repair of a broken run took it, or the user): nothing to say.
    if (!ExistsOnDisk(part, FALSE) && (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND))
      continue;
    if (DeleteFile_(part, -1)) {
      lines.push_back("Part of a failed upload removed >" + ScreenPathOf(part) + "<");
      continue;
    }
    const DWORD error = GetLastError();
    // Its date directory is gone: so is the part.
    if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) continue;
    MyCString line;
    line.Format("Part of a failed upload could not be removed >%s< (Error %d)",
                static_cast<LPCTSTR>(ScreenPathOf(part)), static_cast<int>(error));
    lines.push_back(line);
    // Only a failure that leaves the part possibly in place, such as access denied, keeps the
    // note; the next call tries again.
    kept.push_back(part);
  }
  // `kept` is a subset of `parts`, so equal sizes mean that nothing changed and the registry needs
  // no write.
  if (kept.size() != parts.size()) Keep(jobSection, kept);
  return lines;
}
