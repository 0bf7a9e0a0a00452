#pragma once
// A restore as the user makes one: the job's database parts scanned into the browser's version
// index, then the recovery engine restores the whole source folder as of a day into a folder.
#include <map>
#include <string>
#include <vector>

#include "browser/database_writer.h"
#include "browser/index_scanner.h"
#include "copy_program_run.h"
#include "recovery/recovery_run.h"
#include "recovery/recovery_ui.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"
#include "support/drive_form.h"

namespace copytest {

// The outcome of a restore and the files it gave back (path below the folder -> content).
struct Restored {
  RecoveryOutcome outcome;
  std::map<std::string, std::string> files;
};

class RestoreHost : public BrowserHost {
 public:
  std::vector<SourcePathRecord*> Jobs() override { return {&job}; }
  bool IsCopyRunning() override { return false; }
  SourcePathRecord job;
};

// Job 0 of the folder `source` (drive form, no trailing backslash) with its destination `dest`
// (drive form with its trailing backslash) and, when it keeps its database apart, its local
// database folder `localDb`: the browser's view of it, with `today` as the browser's today.
// The caller reads the job's database parts into `index` with `scanner`.
struct JobHostFor {
  JobHostFor(const std::string& source, const std::string& dest, const std::string& localDb) {
    App().parSet = 0;
    host.job.SourcePath = source.c_str();
    host.job.DestPath = dest.c_str();
    host.job.LocalDBPath = localDb.c_str();
    host.job.JobNumber = 0;
  }
  RestoreHost host;
};

class ScannedJob : private JobHostFor {
 public:
  ScannedJob(const std::string& source, const std::string& dest, DayNumber today, const std::string& localDb = "")
      : JobHostFor(source, dest, localDb), state(host), writer(index, state, ui), scanner(index, state, ui, writer) {
    state.FixedToday = today;
    state.RequestedFirstPart = 0;
    state.RequestedLastPart = 9999;
    scanner.FirstScan = false;
  }
  BrowserState state;
  HeadlessBrowserUi ui;
  VersionIndex index;
  DatabaseWriter writer;
  IndexScanner scanner;
};

// "%Y-%m-%d" as a day number.
inline DayNumber DayOfDate(const std::string& date) {
  return DaysFromCivil(std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2)));
}

// Restores the folder `source` (drive form, no trailing backslash) of job 0, whose destination
// is `dest` (drive form with its trailing backslash), as of `date` ("%Y-%m-%d") into `to`. The
// questions go to `questions` when given, else nobody answers them.
// `folder` (drive form) restores that folder below the source instead, and `ownRead` reads the
// index for it alone (IndexScanner::ScanFolder). `localDb`: the job's local database folder
// (drive form) when it keeps its database apart from the destination.
inline Restored RestoreAsOf(const std::string& source, const std::string& dest, const std::string& date,
                            const std::string& to, const std::vector<MyCString>& zipPasswords = {},
                            RecoveryUi* questions = nullptr, const std::string& folder = "", bool ownRead = false,
                            const std::string& localDb = "") {
  const DayNumber day = DayOfDate(date);
  ScannedJob job(source, dest, day, localDb);
  const std::string wanted = folder.empty() ? source : folder;
  if (ownRead)
    job.scanner.ScanFolder(wanted.c_str());
  else
    job.scanner.ScanIntern();

  RecoveryRequest request;
  request.Folder = wanted.c_str();
  request.Date = day;
  request.Destination = DriveForm(to);
  request.ZipPasswords = zipPasswords;
  HeadlessRecoveryUi headless;
  RecoveryEnvironment env(job.index, questions ? *questions : headless);
  env.ReportPath = DriveForm(to + ".Log");
  Restored restored;
  restored.outcome = RecoverFolder(env, request);
  restored.files = Tree(to);
  return restored;
}

}  // namespace copytest
