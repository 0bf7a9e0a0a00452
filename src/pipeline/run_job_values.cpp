/*
 * Copies the values a run needs from its job record and settings, then keeps two kinds of profile
 * entry through App(): the kilobyte totals and one busy bit. TakeFrom has to come first, since
 * jobNumber picks the section that the later calls read and write.
 */
#include "pipeline/run_job_values.h"

#include "pipeline/run_settings.h"
#include "settings/app_context.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"

RunJobValues::RunJobValues() : lastCopyDoneDate(MinimumTime, TRUE) {}

void RunJobValues::TakeFrom(const SourcePathRecord& job, const TimeValue& lastCopyDone, const RunSettings& settings) {
  sourcePath = job.SourcePath;
  description = job.Bezeichnung;
  jobNumber = job.JobNumber;
  lastCopyDoneDate = DateValue(lastCopyDone);
  clearArchiveBit = job.ResetArchiveFlag != 0;
  zipJob = job.ZipPacking ? TRUE : FALSE;
  // Inverted on purpose: a job with InitialBackup 0 gets TRUE here.
  registersByCrc = job.InitialBackup ? FALSE : TRUE;
  jobOptionBit14 = job.SelectedInDialog ? TRUE : FALSE;  // bit 0x4000 of Flags
  markedJobsArchiveTotal = (settings.genFlags & 0x2000) ? TRUE : FALSE;
}

// Each total is read, added to and written back, and a zero amount writes nothing.
void RunJobValues::AddVolumeCounters(DWORD primaryKilobytes, DWORD archiveKilobytes) const {
  // Under the parameter set's application key of the current user.
  auto add = [](const MyCString& section, LPCTSTR name, DWORD kilobytes) {
    int value = static_cast<int>(App().GetProfileInt(section, name, 0));
    App().WriteProfileInt(section, name, value + static_cast<int>(kilobytes));
  };
  if (primaryKilobytes != 0) add(MyCString("DynData"), "PrimaryVolume", primaryKilobytes);
  if (archiveKilobytes != 0 && HasJobKey()) {
    add(MakePathName(jobNumber), "ArchVolume", archiveKilobytes);
    // With bit 0x2000 set, an unmarked job's archive kilobytes reach its own section but not
    // DynData.
    if (jobOptionBit14 || !markedJobsArchiveTotal) add(MyCString("DynData"), "ArchVolume", archiveKilobytes);
  }
}

bool RunJobValues::CopyingBusyBitSet() const {
  return HasJobKey() && (App().GetProfileInt(MakePathName(jobNumber), "AppBusy", 0) & 0x2) != 0;
}

void RunJobValues::ClearCopyingBusyBit() const {
  if (!HasJobKey()) return;
  MyCString section = MakePathName(jobNumber);
  int value = static_cast<int>(App().GetProfileInt(section, "AppBusy", 0));
  // The other bits stay: 3 becomes 1.
  if (value & 0x2) App().WriteProfileInt(section, "AppBusy", value & ~0x2);
}
