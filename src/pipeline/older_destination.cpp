/*
 * Decides from the date directories under a destination whether the disk there lags behind the
 * job's last storing run, and returns the warning text or an empty string.
 */
#include "pipeline/older_destination.h"

#include "base/arrays.h"
#include "base/date_directories.h"
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "fileio/file_queries.h"
#include "fileio/screen_paths.h"

MyCString OlderDestinationNotice(const MyCString& destination, const TimeValue& lastCopyDone) {
  if (destination.IsEmpty() || !(MinimumTime < lastCopyDone)) return MyCString();
  const DateValue last(lastCopyDone);
  const MyCString root = GetWithTrailingBackslash(destination);
  if (ExistsOnDisk(root + MakeDateDirName(last), FALSE)) return MyCString();
  TimeArray dates;
  // The last element is taken as the newest, so the list must come back in ascending order.
  ListDateDirs(root + "*", dates);
  // With a last run on 2024-05-10, a newest directory of 2024-05-08 gives the notice and one of
  // 2024-05-12 gives none.
  const TimeValue newest = dates.GetCount() > 0 ? dates.GetAt(dates.GetCount() - 1) : MinimumTime;
  // None at all: a new destination the job was given (its first run there), not one said here.
  if (!(MinimumTime < newest) || !(newest < last)) return MyCString();
  MyCString text;
  text.Format("The newest backup on >%s< is of %s, yet this job's last backup was made on %s: the disk there may be "
              "an older copy of the job's disk, which lacks the newer backups",
              static_cast<LPCTSTR>(ScreenPathOf(destination)), static_cast<LPCTSTR>(MakeDateDirName(newest)),
              static_cast<LPCTSTR>(MakeDateDirName(last)));
  return text;
}
