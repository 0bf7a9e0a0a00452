#pragma once
// One copy-loop run as the copy benchmarks set it up: the program's state, the run's database
// filled by the benchmark with its control file written, and a destination with room enough.
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "copyrun/copy_application.h"
#include "copyrun/job_runner.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/copy_loop.h"

// Fills the run's database for a backup of `source` on 2024-05-17: one record to copy for each
// name (relative, with backslashes), 8 KiB as its expected size.
inline void FillFilesToCopy(CopyRunDatabase& db, const std::string& source, const std::vector<std::string>& names) {
  const MyCString root = DriveForm(source);
  db.Job().sourcePath = root;
  db.Roots().Add(root);
  db.Run().backupDate = DateValue(2024, 5, 17);
  db.Run().runStart = TimeValue(2024, 5, 17, 21, 0, 0, -1);
  for (const std::string& name : names) {
    FileRecord* r = db.Files().NewRecord(root + "\\" + MyCString(name.c_str()), 0, 8192);
    r->flags = FR_FOUND | FR_TO_COPY;
    ++db.Counts().filesToCopy;
  }
}

struct CopyLoopBench {
  CopyLoopBench(const std::string& source, const std::string& dest, const std::function<void(CopyRunDatabase&)>& fill) {
    fill(db);
    db.WriteControlFile(DriveForm(dest));
    space.Set(DriveForm(dest), LONGLONG(1) << 40);
    run.dateDirectory = DriveForm(dest) + "\\2024-05-17";
    run.relativeBase = DriveForm(source).GetLength();
    run.destPath = DriveForm(dest);
  }

  CopyApplication app;
  CopyRunDatabase db;
  JobRunState job;
  DestinationSpace space;
  CopyLoopRun run;
};
