#include "shell/standard_exclusions.h"

#include <string>

#include "base/text_helpers.h"
#include "fileio/own_places.h"
#include "fileio/system_paths.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"

namespace {

// The drive that carries the Linux root folder: its virtual file systems are never backed up.
bool IsDriveOfLinuxRoot(const MyCString& driveRoot) {
  std::string linux;
  return SystemPathOf(driveRoot.Left(2) + "\\", &linux) && linux == "/";
}

// What Linux desktops and their programs keep for themselves and make again: caches (the
// thumbnails among them), the trash, temporary files, editors' backup and swap files, office
// and browser lock files. A folder pattern ends in "\*", as in any exclusion list.
const char* const kLinuxPatterns[] = {
    "*\\.cache\\*",               // caches, ~/.cache/thumbnails too
    "*\\.thumbnails\\*",          // the thumbnails of older desktops
    "*\\.local\\share\\Trash\\*",  // the desktop's trash
    "*\\.Trash-*\\*",             // the trash on other drives (.Trash-1000)
    "*.tmp",
    "*~",                          // editors' backup copies
    "*.swp",                       // vi's swap files
    "*\\.~lock.*#",               // office documents open elsewhere
    "*\\.parentlock",             // browser profiles in use
    "*\\SingletonLock",
};

const char* const kLinuxVirtualFolders[] = {"proc", "sys", "dev", "run"};

}  // namespace

void AddStandardExclusions(CStringList& list, const MyCString& sourcePath) {
  for (const char* pattern : kLinuxPatterns) list.AddTail(pattern);
  const int length = sourcePath.GetLength();
  const bool driveRoot = length >= 2 && length <= 3 && sourcePath[1] == ':';
  if (driveRoot && IsDriveOfLinuxRoot(sourcePath)) {
    for (const char* folder : kLinuxVirtualFolders) list.AddTail(sourcePath.Left(2) + "\\" + folder + "\\*");
  }
  // The programs' own logs, temporary files, endpoints, installed programs and settings store.
  // A place a pattern of the list leaves out already ("*\.cache\*") is not listed again.
  for (const OwnPlace& place : ProgramOwnPlaces()) {
    const MyCString below = PathBelowSource(sourcePath, place.linuxPath);
    if (below.IsEmpty()) continue;
    bool covered = false;
    for (POSITION at = list.GetHeadPosition(); at && !covered;) covered = MatchWildcard(list.GetNext(at), below) != FALSE;
    if (!covered) list.AddTail(below + (place.folder ? "\\*" : "*"));
  }
}

void ReloadExcludeLists(ShellState& state) {
  {
    JobConfiguration::View view = JobConfig().Lock();
    for (int i = 0; i < view.JobCount(); ++i) {
      SourcePathRecord* job = view.Job(i);
      if (!job || job->JobNumber < 0) continue;
      job->ExcludeList.RemoveAll();
      const MyCString section = MakePathName(job->JobNumber);
      for (int n = 0;; ++n) {
        MyCString pattern = GetAppRegistryString(section, MakeExcludeName(n), "");
        pattern.TrimLeft(' ');
        pattern.TrimRight(' ');
        if (pattern.IsEmpty()) break;
        job->ExcludeList.AddTail(pattern);
      }
    }
  }
  state.MarkConfigurationChanged();
  state.Windows().RefreshExclusionPage();
}
