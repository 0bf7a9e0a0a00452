#pragma once
// One copy-loop run as the copy benchmarks set it up: the program's state, the run's database
// filled by the benchmark with its control file written, and a destination with room enough.
#include <functional>
#include <string>

#include "bench_support.h"
#include "copyrun/copy_application.h"
#include "copyrun/job_runner.h"
#include "pipeline/backup_database.h"
#include "pipeline/copy_loop.h"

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
