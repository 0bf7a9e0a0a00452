#pragma once
// The configuration the program tests open the main window on: one job (number 0) whose
// destination holds backups of three dates, the clock at 2024-05-30 noon, a temporary folder of
// the test's own.
#include <filesystem>

#include "base/date_texts.h"
#include "recovery/backup_fixture.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "support/drive_form.h"

namespace programtest {

// False when the job could not be saved.
inline bool ConfigureOneJobWithBackups(const std::filesystem::path& dir) {
  JobConfig().DeleteJobs();
  JobConfig().SetGenFlagOptions(0);
  App().parSet = 0;
  App().portable = false;
  SetClockSource([] { return TimeValue(2024, 5, 30, 12, 0, 0, -1).GetTime(); });
  std::filesystem::create_directories(dir / "tmp");
  WriteParSetRegistryString(0, "Settings", "TempDirPath", DriveForm(dir / "tmp") + "\\", FALSE);
  rectest::WriteBackups(dir / "dest", false);
  auto* job = new SourcePathRecord;
  job->SourcePath = rectest::kSource;
  job->DestPath = DriveForm(dir / "dest") + "\\";
  job->JobNumber = 0;
  JobConfig().Lock().AddJob(job);
  return JobConfig().SaveJobParameters();
}

}  // namespace programtest
