/*
 * Moves the job options between the record and the page's boxes and works out which controls may
 * be used. Loading hides values that another option overrules, such as the write protection under
 * packing. StoreJobOptionBoxes therefore skips some hidden values when it writes back, whereas
 * TransferJobOptions gives another job what the page shows. JobOptionEnabling depends only on its
 * arguments, so its result is outdated once a box changes.
 */
#include "pages/job_option_rules.h"

#include "base/string_lists.h"

namespace pages {

JobOptionBoxes LoadJobOptionBoxes(const SourcePathRecord& job) {
  JobOptionBoxes b;
  b.active = job.Active != 0;
  b.withSubdirectories = job.WithSubdirectories != 0;
  b.zip = job.ZipPacking != 0;
  // b.zip must be set before this line, and b.compare before the archive flag below, since the
  // dependent boxes read them.
  b.passwordProtect = b.zip && job.ZipPassword != 0;
  b.verify = job.Verify != 0;
  b.resetArchiveFlag = job.ResetArchiveFlag != 0;
  b.initialCopy = job.InitialBackup != 0;
  b.missingSourceIsError = job.SourceMissingIsError != 0;
  b.compare = job.CompareContent != 0;
  b.archiveFlag = !b.compare && job.UseArchiveFlag != 0;
  b.readOnly = !b.zip && job.ReadOnlyCopies != 0;
  b.dayCount = b.zip ? job.MultV_KeepDayCount : 0;
  return b;
}

std::map<int, bool> JobOptionEnabling(const JobOptionBoxes& b, bool backupsExist, bool passwordInputLocked) {
  const bool a = b.active;
  // The active box stays usable so that an inactive job can be switched on again; apart from the
  // day count, the other controls need an active job. With the archive flag on, its reset box is
  // locked.
  return {
      {kOptActive, true},
      {kOptWithoutSubdirs, a},
      {kOptWithSubdirs, a},
      {kOptZip, a},
      {kOptVerify, a},
      {kOptMissingSourceError, a},
      {kOptCompare, a},
      {kOptInitialCopy, a && !backupsExist},
      {kOptReadOnly, a && !b.zip},
      {kOptPasswordProtect, a},
      {kOptPasswordButton, a && b.zip && b.passwordProtect && !passwordInputLocked},
      {kOptArchiveFlag, a && !b.compare},
      {kOptResetArchiveFlag, a && !b.archiveFlag},
      {kOptCompareSelect, a && b.compare},
      {kOptArchiveFlagSelect, a && b.archiveFlag && !b.compare},
      {kOptDayCount, true},
  };
}

void StoreJobOptionBoxes(const JobOptionBoxes& b, SourcePathRecord& job) {
  job.Active = b.active;
  job.WithSubdirectories = b.withSubdirectories;
  job.InitialBackup = b.initialCopy;
  job.SourceMissingIsError = b.missingSourceIsError;
  job.ZipPassword = b.passwordProtect;
  job.ResetArchiveFlag = b.resetArchiveFlag;
  job.Verify = b.verify;
  job.ZipPacking = b.zip;
  // Under packing the box shows off whatever the record holds, so storing it would erase the
  // user's choice: a job with ReadOnlyCopies 1 and packing on keeps the 1. The next line does the
  // same for a day count of, say, 14, which loads as 0 without packing.
  if (!b.zip) job.ReadOnlyCopies = b.readOnly;
  if (b.zip) job.MultV_KeepDayCount = b.dayCount;
}

void TransferJobOptions(const JobOptionBoxes& b, const SourcePathRecord& working, SourcePathRecord& target) {
  target.Active = b.active;
  target.WithSubdirectories = b.withSubdirectories;
  target.InitialBackup = b.initialCopy;
  target.SourceMissingIsError = b.missingSourceIsError;
  target.Verify = b.verify;
  target.ZipPacking = b.zip;
  target.ZipPassword = b.passwordProtect;
  // No condition here, unlike in StoreJobOptionBoxes: the target's own write protection and day
  // count are replaced even when packing hides them.
  target.ReadOnlyCopies = b.readOnly;
  target.ResetArchiveFlag = b.resetArchiveFlag;
  target.UseArchiveFlag = b.archiveFlag;
  target.CompareContent = b.compare;
  target.MultV_KeepDayCount = b.dayCount;
  // An empty working list leaves the target's list as it is instead of clearing it.
  if (!working.ATypeList.IsEmpty()) CopyStringList(target.ATypeList, working.ATypeList);
  if (!working.CTypeList.IsEmpty()) CopyStringList(target.CTypeList, working.CTypeList);
}

}  // namespace pages
