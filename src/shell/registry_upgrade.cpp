/*
 * Brings registry settings of earlier program versions to the present layout and turns missing
 * archive attributes into marker files. UpgradeRegistry compares the stored version with the limit
 * of each step and runs the matching steps in ascending order. They read jobs straight from the
 * registry, as the job configuration is not loaded yet. Marking date directories needs the loaded
 * jobs, so one step merely sets a request in JobConfig(); MarkArchivedDateDirs, installed there as
 * a hook, does the work and clears it.
 */
#include "shell/registry_upgrade.h"

#include "settings/program_settings.h"
#include "base/char_tests.h"
#include "base/date_directories.h"
#include "catalog/database_names.h"
#include "catalog/destination_files.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/program_paths.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"

namespace {

constexpr const char* kProductKey = "Software\\Talvo\\Chronoarchive\\";
constexpr const char* kAppKey = "Software\\Talvo\\%%App%%\\";
constexpr const char* kOldUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Chronoarchive";
constexpr int kParSets[] = {0, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr DWORD kOldFullBackupFlag = 0x20;  // job Flags of older versions: full backups by schedule

MyCString Product(const char* rest) { return MyCString(kProductKey) + rest; }
MyCString AppValue(const char* rest) { return MyCString(kAppKey) + rest; }

void Delete(HKEY root, const MyCString& path) { DeleteRegistryValue(root, path, TRUE); }

// Calls `visit` with the section of every job of parameter set `parSet`, in order.
template <class Visit>
void ForEachJob(int parSet, Visit visit) {
  for (int n = 0;; ++n) {
    const MyCString section = MakePathName(n);
    // The first empty SourcePath ends the walk, so jobs must be numbered without gaps: with paths
    // under 0, 1 and 3, job 3 is not visited.
    if (GetParSetRegistryString(parSet, section, "SourcePath", "").IsEmpty()) break;
    visit(section);
  }
}

void StepsBefore1() {
  const MyCString savePath = Product("Settings\\RegistrySavePath");
  const MyCString kept = GetRegistryString(HKEY_LOCAL_MACHINE, savePath, "");
  // The path is copied to the user's root before the machine-wide value goes; an empty one must
  // not overwrite what the user already has.
  if (!kept.IsEmpty()) WriteRegistryString(HKEY_CURRENT_USER, savePath, kept, TRUE);
  Delete(HKEY_LOCAL_MACHINE, savePath);
  for (const char* name : {"DynData\\ShutdownSemaphore", "DynData\\LastRunTime", "RunStartDelay", "DynData\\SpecInst"})
    Delete(HKEY_LOCAL_MACHINE, Product(name));
  DeleteRegistryKeyTree(HKEY_LOCAL_MACHINE, kOldUninstallKey);
  for (const char* name : {"DynData\\TotalFullBackup", "DynData\\LastRunTime", "DynData\\LastRunStatus"})
    Delete(HKEY_CURRENT_USER, AppValue(name));
  ForEachJob(App().parSet, [](const MyCString& section) { DeleteAppRegistryValue(section, "LastRunTime", TRUE); });
}

void StepsBefore2() {
  // Just a request, because the destinations to mark come from jobs that are loaded later.
  JobConfig().markArchivedRequested = true;
  const MyCString resetTime = Product("Settings\\SemaphoreResetTime");
  // Only the exact value 120 is dropped; the default -1 keeps an absent value from matching.
  if (GetRegistryInt(HKEY_LOCAL_MACHINE, resetTime, -1) == 120) DeleteRegistryValue(HKEY_LOCAL_MACHINE, resetTime, FALSE);
  // The do-not-show-again marks of the first three messages had another meaning.
  const MyCString hide = AppValue("Settings\\HideDialogs");
  // 0xE covers bits 1 to 3, so a stored 0x1F becomes 0x11 and the other marks survive. An absent
  // value is not created.
  if (ExistsRegistryValue(HKEY_CURRENT_USER, hide))
    WriteRegistryInt(HKEY_CURRENT_USER, hide, GetRegistryInt(HKEY_CURRENT_USER, hide, 0) & ~0xE, TRUE);
}

void StepsBefore4() {
  const MyCString resetTime = Product("Settings\\SemaphoreResetTime");
  if (ExistsRegistryValue(HKEY_LOCAL_MACHINE, resetTime) && GetRegistryInt(HKEY_LOCAL_MACHINE, resetTime, -1) == 0)
    DeleteRegistryValue(HKEY_LOCAL_MACHINE, resetTime, FALSE);
  for (const char* name : {"DynData\\RunWakeupTime", "DynData\\SepDatePos", "DynData\\LastWindowsStartTime",
                           "DynData\\ActualInstance"})
    Delete(HKEY_CURRENT_USER, AppValue(name));
  Delete(HKEY_CURRENT_USER, Product("DynData\\RunningInstance"));
  for (const char* name : {"DynData\\LastRunProcessedDate", "DynData\\LastChronoRunTime"})
    Delete(HKEY_CURRENT_USER, AppValue(name));
}

void StepsBefore5() {
  for (const char* file : {"ChronoCopyS.exe", "ChronoWatcher.exe"}) DeleteFile_(GetProgramDirectory() + "\\" + file, 100);
}

void StepsBefore7() {
  for (int n : kParSets) {
    // Earlier versions kept the log folder as LogPath or ErrorLogPath.
    const StoredValueKey settings{.parSet = n};
    // LogPath wins over ErrorLogPath, and a genLogPath already set wins over both. The old values
    // are deleted last, since the new one is taken from them.
    MyCString logPath = ReadStoredText(settings, "LogPath", "");
    if (logPath.IsEmpty()) logPath = ReadStoredText(settings, "ErrorLogPath", "");
    if (logPath.IsEmpty()) continue;
    if (ReadProgramSetting(&ProgramSettings::genLogPath, n).IsEmpty())
      WriteProgramSetting(&ProgramSettings::genLogPath, logPath, TRUE, n);
    DeleteStoredValue(settings, "LogPath", true);
    DeleteStoredValue(settings, "ErrorLogPath", true);
  }
  Delete(HKEY_LOCAL_MACHINE, Product("RunPath"));
  Delete(HKEY_CURRENT_USER, Product("RunPath"));
}

void StepsBefore8(ShellState& state) {
  Delete(HKEY_LOCAL_MACHINE, Product("DynData\\ShutdownSemaphore"));
  Delete(HKEY_CURRENT_USER, Product("DynData\\ShutdownSemaphore"));
  Delete(HKEY_CURRENT_USER, AppValue("Settings\\OriRestorePath"));
  DeleteParSetRegistryValue(0, "DynData", "BrowseViewPos", TRUE);
  DeleteParSetRegistryValue(0, "DynData", "MainDlgPos", TRUE);
  // The wide job list is switched off. The options are taken from the registry: the jobs are
  // not loaded yet at start-up.
  JobConfiguration& config = JobConfig();
  // Bit 5 alone is cleared: 0x61 becomes 0x41.
  config.SetGenFlagOptions(JobConfiguration::ReadStoredGenFlagOptions() & ~(1u << 5));
  config.WriteGenFlags(state.configChangeNotice);
  // Jobs of older versions without full backups by schedule: their full-backup schedules are
  // switched off.
  for (int n : kParSets) {
    if (!IsParSetUsed(n)) continue;
    ForEachJob(n, [n](const MyCString& section) {
      // This return leaves one job, not the whole walk: a job with the flag keeps its schedules as
      // they are.
      if (static_cast<DWORD>(GetParSetRegistryInt(n, section, "Flags", 0)) & kOldFullBackupFlag) return;
      for (int s = 0;; ++s) {
        const MyCString schedule = section + "\\" + MakeScheduleName(s);
        const int target = GetParSetRegistryInt(n, schedule, "Target", 0);
        // An absent Target reads as 0 and ends the list. With targets 1, 2, 0 the schedule at
        // index 1 gets Active 0 and the loop stops at index 2.
        if (target == 0) break;
        if (target == 2) WriteParSetRegistryInt(n, schedule, "Active", 0, TRUE);
      }
    });
    DeleteStoredValue({.parSet = n}, "CentralDataPath", true);
  }
}


// A date directory without the archive attribute counts as archived. A file system that drops the
// attribute would look the same, so each candidate is tested by setting the attribute and reading
// it back.
void MarkDestination(const SourcePathRecord* job) {
  MyCString dir = GetDestPath(job, TRUE);
  // The mark is the archive attribute of the date directories.
  if (dir.IsEmpty() || !FileSystemFor(dir).KeepsAttributes()) return;
  if (dir.Right(1) != "\\") dir += "\\";
  std::vector<FileStatus> entries;
  FileSystemFor(dir).List(dir + "2*", &entries, kAllEntries);
  for (const FileStatus& found : entries) {
    const MyCString& name = found.name;
    // The pattern 2* is a coarse filter, so the name is checked in full here. A directory that
    // still has the attribute is not archived and gets no marker.
    if (!IsDateDirName(name) || !found.IsFolder() || (found.attributes & FILE_ATTRIBUTE_ARCHIVE)) continue;
    const MyCString path = dir + name;
    // Only where the attribute holds does its absence mean "archived".
    if (!SetFileAttribute(path, FILE_ATTRIBUTE_ARCHIVE, 0) || !GetFileAttribute(path, FILE_ATTRIBUTE_ARCHIVE)) continue;
    // The test above set the attribute, so it is taken off again before the marker is written.
    SetFileAttribute(path, 0, FILE_ATTRIBUTE_ARCHIVE);
    WriteArchivedMarker(path);
  }
}

}  // namespace

void UpgradeRegistry(ShellState& state) {
  if (App().portable) return;
  const MyCString versionPath = Product("Settings\\LastProgramVersion");
  // The default 999 lies above every limit below, so a missing version runs no step. The read must
  // come before the next line overwrites the value.
  const int version = GetRegistryInt(App().machineRoot, versionPath, 999);
  WriteRegistryInt(App().machineRoot, versionPath, kProgramVersion, TRUE);
  // The steps add up: a stored 4 runs those before 5, 7 and 8, a stored 8 runs none.
  if (version < 1) StepsBefore1();
  if (version < 2) StepsBefore2();
  if (version < 4) StepsBefore4();
  if (version < 5) StepsBefore5();
  if (version < 7) StepsBefore7();
  if (version < 8) StepsBefore8(state);
}

void MarkArchivedDateDirs(ShellState& state) {
  JobConfiguration& config = JobConfig();
  for (const SourcePathRecord& job : config.JobsSnapshot()) MarkDestination(&job);
  for (int i = 0; i < state.oldJobs.GetCount(); ++i)
    MarkDestination(static_cast<const SourcePathRecord*>(state.oldJobs.GetAt(i)));
  config.markArchivedRequested = false;
}

void InstallMarkArchivedDateDirs(ShellState& state) {
  // The lambda holds a reference, so state must outlive the hook kept in JobConfig().
  JobConfig().markArchivedDateDirectories = [&state] { MarkArchivedDateDirs(state); };
}
