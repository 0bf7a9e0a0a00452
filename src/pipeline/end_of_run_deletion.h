#pragma once
// The end of a job run's deletion of old backups: the space rules are evaluated again (the copy
// changed the free space), the end-of-run selection is deleted, and every ZIP part that lost
// versions is either queued for re-packing by the maintenance program (when the share of its
// content to remove reaches the update threshold) or left for a later run. The maintenance
// commands go to the job's batch file in one append:
//
//   -ZipFile <path of a ZIP part>          " DelFile <name>" per entry to take out, and for
//                                          part 0 " SrcPath <source>" + " RemInDB <name>" lines
//   -DstPath <destination>\yyyy-mm-dd      the same database removals for an unzipped date
//   -UpdHist / " ChkPres" / " UpdBVol  yyyy-mm-dd"   the history of changed dates
//   -DelMult yyyy-mm-dd                    thinning of several versions per day
//
// A queued ZIP removal leaves the database only once its command is written. Last, every older
// database part whose entries changed is rewritten beside itself and renamed over the old one
// (the old part stays when that fails); a part left without any file line is deleted.
#include <functional>
#include <vector>

#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"

class DeletionProcessor;
class DeletionRules;
class DeletionRun;
class ZipPartRecord;

class EndOfRunDeletion {
 public:
  EndOfRunDeletion(DeletionRun& run, DeletionRules& rules, DeletionProcessor& processor);

  // TRUE when maintenance commands were produced.
  BOOL FinishDeletion();

  // Writes the lines to the job's batch file (empties them on success); default
  // AppendMaintenanceCommands for the job.
  std::function<BOOL(CStringList& lines)> appendBatch;

 private:
  void DecideZipUpdates(CStringList& batch);
  void AddHistoryCommands();
  void RewriteChangedParts();
  // A copy-log line "<time> <stage>   <what> ><path><<after> (Error n)" and the error report.
  void Report(DWORD error, const char* what, const char* after, const char* summary, const MyCString& path);

  DeletionRun& run_;
  DeletionRules& rules_;
  DeletionProcessor& processor_;
  struct Queued {
    ZipPartRecord* part;
    int datePosition;
  };
  std::vector<Queued> queued_;
};

// Appends the line unless an equal line is there.
void AddStringUnique(CStringList& list, const MyCString& line);
