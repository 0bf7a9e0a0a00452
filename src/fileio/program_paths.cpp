/*
 * Works out where data, logs and programs lie, by falling back from one source to the next: a
 * setting or policy first, then the user's own folder, then for data the program's folder. An
 * empty string is the sign throughout that a source has nothing to offer. The log paths build on
 * the log folder, and that on the data path, so a change to GetDataPath can move the logs as well.
 */
#include "fileio/program_paths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "settings/app_context.h"
#include "settings/machine_policy.h"
#include "settings/program_settings.h"
#include "settings/registry_access.h"
#include "platform/user_folders/user_folders.h"
#include "platform/volumes/volumes.h"
#include "fileio/file_queries.h"

namespace {

// Set 0 is a set of its own, so only a negative number stands for the running one.
int OwnSet(int parSet) { return parSet < 0 ? App().parSet : parSet; }

MyCString Setting(int parSet, MyCString ProgramSettings::*field) { return ReadProgramSetting(field, OwnSet(parSet)); }

MyCString WithBackslash(MyCString path) {
  // An empty path comes out as "\", so a caller that wants to report "none" has to test for it
  // first, as GetUserDownloadFolder does.
  if (path.IsEmpty() || path[path.GetLength() - 1] != '\\') path += "\\";
  return path;
}

// A folder in drive form; empty for none.
MyCString InDriveForm(const std::string& folder) {
  std::string windows;
  // A folder that cannot be translated gives the same empty answer as no folder, so callers need a
  // single test before they fall back.
  if (folder.empty() || !platform::ToWindowsPath(folder, &windows)) return MyCString();
  return MyCString(windows);
}

// $XDG_DOWNLOAD_DIR, else ~/Downloads.
std::string DownloadFolder() {
  const char* x = std::getenv("XDG_DOWNLOAD_DIR");
  // A relative or empty value is passed over as if the variable were not set.
  if (x && x[0] == '/') return x;
  const std::string home = platform::UserHomeFolder();
  return home.empty() ? std::string() : home + "/Downloads";
}

}  // namespace

MyCString GetProgramDirectory() {
  char exe[PATH_MAX];
  // readlink writes no terminating zero, so one byte is kept back for it and the length returned
  // says where it goes.
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return MyCString();
  exe[n] = '\0';
  std::string windows;
  if (!platform::ToWindowsPath(exe, &windows)) return MyCString();
  MyCString path(windows);
  int cut = path.ReverseFind('\\');
  return cut < 0 ? MyCString() : path.Left(cut);
}

MyCString GetRunDirectory() {
  // Where programs are started from is the administrator's choice: HKLM only.
  MyCString forced = GetMachinePolicyString(kPolicyForcedRunPath);
  if (forced.IsEmpty()) forced = GetProgramDirectory();
  return WithBackslash(forced);
}

MyCString GetDataPath(int parSet) {
  MyCString path = Setting(parSet, &ProgramSettings::dataPath);
  if (!path.IsEmpty()) return WithBackslash(path);
  MyCString appData = InDriveForm(platform::OwnDataFolder());
  path = appData.IsEmpty() ? GetProgramDirectory() : appData;
  return WithBackslash(path);
}

MyCString GetUserDownloadFolder() {
  MyCString folder = InDriveForm(DownloadFolder());
  return folder.IsEmpty() ? folder : WithBackslash(folder);
}

MyCString GetDefaultLogDirectory() {
  MyCString folder = InDriveForm(platform::OwnLogFolder());
  if (folder.IsEmpty()) return GetDataPath(-1);
  return WithBackslash(folder);
}

static MyCString DataSubfolder(const char* name) {
  // The data path already ends in a backslash, so the name joins directly: set 2 gets
  // "LocalData2\", set 0 plain "LocalData\".
  MyCString path = GetDataPath(-1) + name;
  if (App().parSet != 0) {
    MyCString digit;
    digit.Format("%d", App().parSet);
    path += digit;
  }
  return path + "\\";
}

MyCString GetLocalDataPath() { return DataSubfolder("LocalData"); }

MyCString GetCentralDataPath() { return DataSubfolder("CentralData"); }

MyCString GetRecoveryLogPath() {
  MyCString path = Setting(-1, &ProgramSettings::recoveryLogFilePath);
  if (!path.IsEmpty()) return path;
  path = Setting(-1, &ProgramSettings::genLogPath);
  if (path.IsEmpty()) path = GetDefaultLogDirectory();
  // The log setting may name the file itself: "D:\Logs\Recovery.Log" is returned unchanged, while
  // "D:\Logs" gets the file name added.
  if (EndsWithNoCase(path, "Recovery.Log")) return path;
  return WithBackslash(path) + "Recovery.Log";
}

MyCString GetCopyLogPath(BOOL skipSetting, int parSet) {
  // Resolved once, because the number goes into the file name as well: -1 in a program running set
  // 3 ends in "ChronoarchiveCopy3.Log".
  int set = OwnSet(parSet);
  if (!skipSetting) {
    MyCString file = Setting(set, &ProgramSettings::copyLogFilePath);
    if (!file.IsEmpty()) return file;
  }
  // `skipSetting` passes over the file setting only; the log folder setting still counts.
  MyCString folder = Setting(set, &ProgramSettings::genLogPath);
  if (folder.IsEmpty()) folder = GetDefaultLogDirectory();
  MyCString path = WithBackslash(folder) + "ChronoarchiveCopy";
  if (set != 0) {
    MyCString number;
    number.Format("%d", set);
    path += number;
  }
  return path + ".Log";
}

MyCString GetArchiveLogPath() {
  MyCString path = Setting(-1, &ProgramSettings::archLogFilePath);
  if (!path.IsEmpty()) return path;
  MyCString folder = Setting(-1, &ProgramSettings::genLogPath);
  if (!folder.IsEmpty()) return WithBackslash(folder) + "CX_ArchiveResult.Log";
  // Without a log folder the archive log goes beside the copy log, even one set by its own file
  // setting: "E:\L\run.txt" leads to "E:\L\CX_ArchiveResult.Log".
  path = GetCopyLogPath(FALSE, -1);
  return path.Left(path.ReverseFind('\\') + 1) + "CX_ArchiveResult.Log";
}
