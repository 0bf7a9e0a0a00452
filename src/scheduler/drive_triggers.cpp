// Schedules that fire when a drive is attached: the drive watcher reports new drives, and a
// drive-activation record fires when the archive path or a job's destination lies on one of
// them (found by volume serial number or name when the job or the archiving settings say so,
// whatever letter the drive got), written with the drive's letter or as a folder below another
// letter that the drive is mounted on.
#include "scheduler/drive_triggers.h"
#include "settings/program_settings.h"

#include "catalog/database_names.h"
#include "fileio/drive_queries.h"
#include "platform/volumes/volumes.h"
#include "scheduler/parset_jobs.h"
#include "settings/app_context.h"
#include "settings/job_bit_names.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"

namespace {

constexpr DWORD kDrivesBeyondB = ~DWORD{3};
// GenFlags of the archiving settings.
constexpr int kArchLocateBySerial = 0x10000000;
constexpr int kArchLocateByName = 0x8000000;
constexpr int kArchToCdOrFtp = 0x100000 | 0x200000;

// The drive bit of a path's first letter; 0 for A:, B: and paths without a letter.
DWORD DriveBitOf(const MyCString& path) {
  if (path.IsEmpty()) return 0;
  char c = path.GetAt(0);
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'C' || c > 'Z') return 0;
  return DWORD{1} << (c - 'A');
}

// Whether a path leads onto one of `drives`: by its own letter, or, written below another letter
// (a stick's folder in Z: form), by the letter of the volume it leads into. That volume must be
// there and hold the path itself, so the empty folder a stick that is away was mounted on, or a
// disk mounted inside the stick, never counts as the stick.
BOOL LeadsOntoDrive(const MyCString& path, DWORD drives) {
  if (DriveBitOf(path) & drives) return TRUE;
  const MyCString lettered = VolumeLetterFormOf(path);
  if (!(DriveBitOf(lettered) & drives)) return FALSE;
  return IsVolumeOfPathThere(path) && IsSameFileSystem(path, lettered.Left(3));
}

// The job record that the drive test needs, from Path%03d; FALSE when the job has no source.
BOOL LoadJobForDriveCheck(int parSet, int job, SourcePathRecord& record) {
  const MyCString key = MakePathName(job);
  record.SourcePath = GetParSetRegistryString(parSet, key, "SourcePath", "");
  if (record.SourcePath.IsEmpty()) return FALSE;
  record.DestPath = GetParSetRegistryString(parSet, key, "DestPath", "");
  record.Bezeichnung = GetParSetRegistryString(parSet, key, "Bezeichnung", "");
  record.LocalDBPath = GetParSetRegistryString(parSet, key, "LocalDBPath", "");
  record.DestDriveLocSNr = GetParSetRegistryInt(parSet, key, "DestDriveLocSNr", 0);
  record.DestDriveLocName = GetParSetRegistryString(parSet, key, "DestDriveLocName", "");
  // A job without Flags keeps the record's defaults (active, drive by letter).
  const int flags = GetParSetRegistryInt(parSet, key, "Flags", 0);
  if (flags != 0 || GetParSetRegistryInt(parSet, key, "Flags", 1) != 1) DecodeJobFlags(record, static_cast<DWORD>(flags));
  return TRUE;
}

}  // namespace

DriveTriggers::DriveTriggers(Scheduler& scheduler, std::mutex& passLock)
    : scheduler_(scheduler), logs_(scheduler.logs()), passLock_(passLock) {}

DriveTriggers::~DriveTriggers() { driveWatcher_.Stop(); }

void DriveTriggers::StartDriveWatcher() {
  driveWatcher_.Start([this](const DriveChange& change) {
    drives_ = change.drives;
    drivesRemoved_ = change.removed;
    drivesAdded_ = change.added;
    OnDriveChange();
  });
}

void DriveTriggers::OnDriveChange() {
  const DWORD drives = drives_.load();
  const DWORD removed = drivesRemoved_.load();
  const DWORD added = drivesAdded_.load();
  WriteAppProfileInt("DynData", "LastDrives", static_cast<int>(drives), FALSE);
  if (removed) logs_.WriteDebugLog("     Drive %s removed", DriveMaskToText(removed).str().c_str());
  if (added) logs_.WriteDebugLog("     Drive %s added", DriveMaskToText(added).str().c_str());
  if (!added) return;

  DWORD usbDrives = static_cast<DWORD>(App().GetProfileInt("DynData", "USBDrives", 0));
  for (int letter = 'C'; letter <= 'Z'; ++letter) {
    const DWORD bit = DWORD{1} << (letter - 'A');
    if (!(added & bit)) continue;
    const UINT type = GetDriveTypeCached(MyCString(static_cast<char>(letter), 1) + ":\\");
    if (type == DRIVE_REMOVABLE || type == DRIVE_FIXED) usbDrives |= bit;
  }
  WriteAppProfileInt("DynData", "USBDrives", static_cast<int>(usbDrives), FALSE);

  std::lock_guard<std::mutex> pass(passLock_);
  scheduler_.LoadSchedules();
  scheduler_.CheckEventSchedules(TIME_DRIVE | TIME_KEPT_APART, -1);
  if (scheduler_.DueList().empty()) {
    logs_.WriteDebugLog("     No USB Action scheduled");
    return;
  }
  FilterDriveTriggeredSchedules(added);
  scheduler_.dueActions().DoActions();
}

BOOL DriveTriggers::IsDriveTriggered(const ScheduleRecord& r, DWORD drives, int jobCount) {
  drives &= kDrivesBeyondB;
  if (!drives) return FALSE;
  const MyCString keyName = MakeScheduleName(r.Position);
  if (r.Target == TARGET_ARCHIVE || r.Target == TARGET_ARCHIVE_MESSAGE) {
    const int genFlags = ReadProgramSetting(&ProgramSettings::genFlags, r.ParSet);
    const MyCString archPath = ResolveDriveOfPath(
        (genFlags & kArchLocateBySerial) != 0, (genFlags & kArchLocateByName) != 0,
        static_cast<DWORD>(ReadProgramSetting(&ProgramSettings::archDriveLocSNr, r.ParSet)),
        ReadProgramSetting(&ProgramSettings::archDriveLocName, r.ParSet), ' ',
        ReadProgramSetting(&ProgramSettings::archPath, r.ParSet));
    if (LeadsOntoDrive(archPath, drives) && !(genFlags & kArchToCdOrFtp)) {
      logs_.WriteDebugLog("     %s: Archive Message or Start due to USB-Start", keyName.str().c_str());
      return TRUE;
    }
  }
  const MyCString scheduleKey = GetParSetKeyPath(r.ParSet) + keyName + "\\";
  for (int job = 0; job < jobCount; ++job) {
    const DWORD excluded =
        static_cast<DWORD>(GetRegistryInt(HKEY_CURRENT_USER, scheduleKey + GetPathBitsNotActiveName(job / 32), 0));
    if (excluded & (DWORD{1} << (job % 32))) continue;
    SourcePathRecord record;
    if (!LoadJobForDriveCheck(r.ParSet, job, record)) continue;
    if (!record.Active && r.Target != TARGET_ARCHIVE) continue;
    if (LeadsOntoDrive(GetDestPath(&record, TRUE), drives)) {
      logs_.WriteDebugLog("     %s: USB-Start due to Backup Job %d", keyName.str().c_str(), job);
      return TRUE;
    }
  }
  return FALSE;
}

void DriveTriggers::FilterDriveTriggeredSchedules(DWORD drives) {
  auto& due = scheduler_.DueList();
  int countedParSet = -1;
  int jobCount = 0;
  std::erase_if(due, [&](ScheduleRecord* r) {
    if (r->Position < 0 || (r->TimeSelection != TIME_DRIVE && r->TimeSelection != TIME_KEPT_APART)) return false;
    if (r->ParSet != countedParSet) {
      jobCount = static_cast<int>(ReadParSetJobs(r->ParSet).size());
      countedParSet = r->ParSet;
    }
    if (!IsDriveTriggered(*r, drives, jobCount)) return true;
    scheduler_.AdvanceNextDate(*r, FALSE, TRUE);
    return false;
  });
}
