/*
 * A job's row text is its only link to the row that was ticked: SpreadArchiveChoice rebuilds the
 * text for each job and compares. The value of withIdentifier must therefore be the one the row
 * was built with. Jobs are changed in place, and the returned spread only reports which ones.
 */
#include "pages/archive_job_choice.h"

#include "base/path_strings.h"
#include "fileio/job_paths.h"
#include "fileio/screen_paths.h"
#include "settings/source_path_record.h"

namespace pages {

MyCString JobRowText(const SourcePathRecord& job, bool withIdentifier) {
  MyCString text;
  if (withIdentifier) text = job.Bezeichnung + "\t";
  return text + ScreenPathOf(job.SourcePath) + "\t" + ScreenPathOf(job.DestPath);
}

bool AnyIdentifier(const std::vector<SourcePathRecord*>& jobs) {
  for (const SourcePathRecord* job : jobs)
    if (!job->Bezeichnung.IsEmpty()) return true;
  return false;
}

ArchiveChoiceSpread SpreadArchiveChoice(const std::vector<SourcePathRecord*>& jobs, const MyCString& rowText,
                                        bool withIdentifier, bool on) {
  ArchiveChoiceSpread spread;
  const int value = on ? 1 : 0;
  for (SourcePathRecord* job : jobs) {
    if (JobRowText(*job, withIdentifier).CompareNoCase(rowText) != 0) continue;
    job->SelectedInDialog = job->Selected = value;
    if (!spread.changed) spread.changed = job;
  }
  if (!spread.changed) return spread;
  const MyCString destination = GetDestPath(spread.changed, TRUE);
  // The row's own jobs already have the value and are skipped. Others match by their stored
  // destination or by GetDestPath's result for them.
  for (SourcePathRecord* job : jobs) {
    if (JobRowText(*job, withIdentifier).CompareNoCase(rowText) == 0) continue;
    if (!IsSamePath(job->DestPath, destination) && !IsSamePath(GetDestPath(job, TRUE), destination)) continue;
    job->SelectedInDialog = job->Selected = value;
    spread.sameDestination.push_back(job);
  }
  return spread;
}

}  // namespace pages
