#include "shell/standard_exclusions.h"

#include <string>

#include "base/text_helpers.h"
#include "fileio/file_queries.h"
#include "fileio/system_paths.h"
#include "platform/volumes/volumes.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"

namespace {

constexpr const char* kDefaultWindowsDir = "C:\\Windows";
constexpr const char* kPersonalFolder =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\Personal";

bool BeginsWithNoCase(const MyCString& text, const MyCString& start) {
  return !start.IsEmpty() && text.GetLength() >= start.GetLength() &&
         text.Left(start.GetLength()).CompareNoCase(start) == 0;
}

MyCString WindowsDirectory() { return ExistsOnDisk("C:\\WINNT\\*") ? "C:\\WINNT" : kDefaultWindowsDir; }

// The folder that holds the user profiles: the personal folder cut before its second
// backslash; empty when that cannot be told.
MyCString ProfilesRoot() {
  const MyCString personal = GetRegistryString(HKEY_CURRENT_USER, kPersonalFolder, "");
  const int first = personal.Find('\\');
  const int second = first < 0 ? -1 : personal.Find('\\', first + 1);
  return second < 0 ? MyCString() : personal.Left(second);
}

// The drive that carries the Linux root folder: its virtual file systems are never backed up.
bool IsDriveOfLinuxRoot(const MyCString& driveRoot) {
  std::string linux;
  return SystemPathOf(driveRoot.Left(2) + "\\", &linux) && linux == "/";
}

// What decides the lists: the version the system runs as, and where the source lies.
struct Source {
  bool vista, driveRoot, onC, rootC, inWindows, inProfiles;
};

struct PatternList {
  bool (*applies)(const Source&);
  std::initializer_list<const char*> patterns;
};

const PatternList kLists[] = {
    {[](const Source&) { return true; },
     {"*.wbk", "*.bak", "*.tmp", "*\\~*", "*\\temp\\*", "*\\desktop.ini", "*\\Cookies\\*", "*\\Thumbs.db"}},
    {[](const Source& s) { return !s.vista && s.onC; },
     {"*\\Temporary Internet Files\\*", "*\\hiberfil.sys", "*\\ntdetect.com", "*\\ntldr", "*\\Desktop.htt",
      "*\\Perflib_Perfdata*"}},
    {[](const Source& s) { return !s.vista && s.rootC; }, {"C:\\Pagefile.sys"}},
    {[](const Source& s) { return !s.vista && s.driveRoot; }, {"*\\System Volume Information\\*", "*\\Recycler\\*"}},
    {[](const Source& s) { return !s.vista && (s.inProfiles || s.rootC); }, {"*\\UsrClass.dat*", "*\\ntuser.dat*"}},
    {[](const Source& s) { return !s.vista && (s.inWindows || s.rootC); },
     {"C:\\Windows\\SoftwareDistribution\\EventCache\\*", "C:\\Windows\\System32\\config\\SAM*",
      "C:\\Windows\\System32\\config\\SECURITY*", "C:\\Windows\\System32\\config\\default*",
      "C:\\Windows\\System32\\config\\software*", "C:\\Windows\\System32\\config\\system*"}},
    {[](const Source& s) { return s.vista && s.onC; },
     {"*\\Microsoft\\Search\\Data\\Applications\\Windows\\MSS*.log",
      "*\\Microsoft\\Search\\Data\\Applications\\Windows\\*.edb"}},
    {[](const Source& s) { return s.vista && s.rootC; }, {"C:\\Pagefile.sys", "C:\\hiberfil.sys", "C:\\Boot\\BCD.*"}},
    {[](const Source& s) { return s.vista && s.driveRoot; }, {"*\\$Recycle.bin*", "*\\System Volume Information\\*"}},
    {[](const Source& s) { return s.vista && (s.inProfiles || s.rootC); },
     {"*\\Windows Defender\\FileTracker\\*", "*\\Temporary Internet Files\\*", "*\\ntuser.dat*", "*\\UsrClass.dat*",
      "*\\NTUser.*", "*\\Windows\\WER\\*"}},
    {[](const Source& s) { return s.vista && (s.inWindows || s.rootC); },
     {"*\\UsrClass.dat*", "*\\Perflib_Perfdata*", "*\\NTUser.dat*",
      "C:\\Windows\\ServiceProfiles\\LocalService\\AppData\\Local\\lastalive*", "C:\\Windows\\System32\\catroot2\\*",
      "C:\\Windows\\System32\\7B296FB0-*", "C:\\Windows\\System32\\config\\COMPONENTS*",
      "C:\\Windows\\System32\\config\\DEFAULT*", "C:\\Windows\\System32\\config\\RegBack\\*",
      "C:\\Windows\\System32\\config\\SAM*", "C:\\Windows\\System32\\config\\SECURITY*",
      "C:\\Windows\\System32\\config\\SOFTWARE*", "C:\\Windows\\System32\\config\\SYSTEM*",
      "C:\\Windows\\System32\\vhosts.exe"}},
};

const char* const kLinuxVirtualFolders[] = {"proc", "sys", "dev", "run"};

}  // namespace

void AddStandardExclusions(CStringList& list, const MyCString& sourcePath) {
  const MyCString windowsDir = WindowsDirectory();
  const MyCString profiles = ProfilesRoot();
  Source s{};
  s.vista = GetWindowsVersion() == kWinVista;
  const int length = sourcePath.GetLength();
  s.driveRoot = length >= 2 && length <= 3 && sourcePath[1] == ':';
  s.onC = BeginsWithNoCase(sourcePath, "C:");
  s.rootC = s.driveRoot && s.onC;
  s.inWindows = BeginsWithNoCase(sourcePath, windowsDir);
  s.inProfiles = profiles.IsEmpty() || BeginsWithNoCase(sourcePath, profiles);

  const bool winnt = windowsDir != kDefaultWindowsDir;
  for (const PatternList& l : kLists) {
    if (!l.applies(s)) continue;
    for (const char* p : l.patterns) {
      MyCString pattern = p;
      if (winnt && BeginsWithNoCase(pattern, kDefaultWindowsDir))
        pattern = windowsDir + pattern.Mid(static_cast<int>(std::char_traits<char>::length(kDefaultWindowsDir)));
      list.AddTail(pattern);
    }
  }
  if (s.driveRoot && IsDriveOfLinuxRoot(sourcePath)) {
    for (const char* folder : kLinuxVirtualFolders) list.AddTail(sourcePath.Left(2) + "\\" + folder + "\\*");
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
