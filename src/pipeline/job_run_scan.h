#pragma once
// The scan stage of a job's run: the run's database set up with the job's values and the source
// tree, the source scanned into it (the files found, those to copy), and after the database part
// is read the newest change found and the state kept below folders the scan could not read. A
// retry takes its files from the job's retry list instead. The tree lives until every part the
// run reads has been read.
#include <memory>
#include <vector>

#include "pipeline/records.h"
#include "pipeline/source_scan.h"

class JobRunContext;

class JobRunScan {
 public:
  explicit JobRunScan(JobRunContext& run);
  ~JobRunScan();
  JobRunScan(const JobRunScan&) = delete;
  JobRunScan& operator=(const JobRunScan&) = delete;

  // The run's database gets the job's values and an empty source tree.
  void SetUpRunDatabase();
  // What the scan tells the run: the error that ends the job (0: none) and the retry bits the
  // scan asks for.
  struct Result {
    DWORD error = 0;
    DWORD retryState = 0;
  };
  // The run's database set up and the source scanned into it; an error (the run broken off) when
  // the source could not be scanned: nothing may be judged deleted. `initialCrc`: the run only
  // registers the files (PlacedDatabase::RegistersOnly).
  Result ScanSource(bool initialCrc);
  // After the part is read: the newest change of the files found, the state kept below folders
  // that could not be read, and the error such a folder gives the run.
  void AfterRead();
  // Drops the scan's folder tree once no part is read any more.
  void ReleaseSourceTree();
  // The files of the job's retry list into the run's database, to copy (the run empties the list).
  void TakeRetryList();

 private:
  JobRunContext& run_;
  std::unique_ptr<PathNodeRecord> root_;  // the scan's tree until every part is read
  std::vector<ScanOutcome::UnreadableFolder> unreadableFolders_;
};
