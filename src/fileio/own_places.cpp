/*
 * Lists the places on disk that the program itself writes to or runs from, and translates a Linux
 * path back into the notation of a source that contains it. Both work on Linux paths and share one
 * strict test of containment. The list is reduced so that no place repeats another or lies inside
 * a listed folder.
 */
#include "fileio/own_places.h"

#include "base/path_strings.h"
#include "fileio/program_paths.h"
#include "fileio/system_paths.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/user_folders/user_folders.h"
#include "platform/volumes/volumes.h"

namespace {

// "/logs//" becomes "/logs", while "/" stays as it is.
std::string WithoutFinalSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Strictly below: a folder is not inside itself, and "/logs2" is not inside "/logs" because a
// slash must follow. Except for "/", `folder` must come without a final slash.
bool Inside(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (folder == "/" || path[folder.size()] == '/');
}

// A log file set by the user, as a Linux path; empty when it lies in the log folder anyway.
std::string LogFileElsewhere(const MyCString& file, const std::string& logFolder) {
  std::string linux;
  if (file.IsEmpty() || !SystemPathOf(file, &linux)) return std::string();
  return Inside(linux, logFolder) ? std::string() : linux;
}

}  // namespace

std::vector<OwnPlace> ProgramOwnPlaces() {
  const std::string logs = platform::OwnLogFolder();
  std::vector<OwnPlace> candidates = {
      {logs, true, true},
      {platform::OwnCacheFolder(), true, true},
      {platform::OwnRuntimeFolder(), true, true},
      {platform::OwnFallbackRuntimeBase(), true, true},
      {platform::RegDatabasePath(HKEY_CURRENT_USER), false, true},
      {platform::ProgramFolder(), true, false},
  };
  // Logs the settings put elsewhere, each file by its name.
  for (const MyCString& file : {GetCopyLogPath(), GetArchiveLogPath(), GetRecoveryLogPath()})
    if (const std::string elsewhere = LogFileElsewhere(file, logs); !elsewhere.empty())
      candidates.push_back({elsewhere, false, true});
  std::vector<OwnPlace> places;
  for (OwnPlace& place : candidates) {
    place.linuxPath = WithoutFinalSlash(place.linuxPath);
    if (place.linuxPath.empty() || place.linuxPath[0] != '/' || place.linuxPath == "/") continue;
    bool held = false;
    // Compared with all candidates, not just those already accepted, so the order of the list does
    // not matter. Later ones are not trimmed yet, hence the trimming here.
    for (const OwnPlace& other : candidates)
      if (other.folder && !other.linuxPath.empty() && Inside(place.linuxPath, WithoutFinalSlash(other.linuxPath)))
        held = true;
    bool twice = false;
    for (const OwnPlace& taken : places) twice = twice || taken.linuxPath == place.linuxPath;
    if (!held && !twice) places.push_back(place);
  }
  return places;
}

// If the source C:\data lies at /srv/data, then /srv/data/a/b gives C:\data\a\b. The source
// itself, or a path outside it, gives an empty string.
MyCString PathBelowSource(const MyCString& source, const std::string& linuxPath) {
  std::string sourceAt;
  if (source.IsEmpty() || linuxPath.empty() || !SystemPathOf(source, &sourceAt)) return MyCString();
  sourceAt = WithoutFinalSlash(sourceAt);
  if (!Inside(linuxPath, sourceAt)) return MyCString();
  // The root already ends in its slash, so one character is dropped; otherwise the folder and the
  // slash after it.
  std::string rest = linuxPath.substr(sourceAt == "/" ? 1 : sourceAt.size() + 1);
  for (char& c : rest)
    if (c == '/') c = '\\';
  MyCString below = GetWithoutTrailingBackslash(source);
  AppendBackslashIfMissing(below);
  return below + rest.c_str();
}
