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
  App().parSet = 0;
  RestoreHost host;
  host.job.SourcePath = source.c_str();
  host.job.DestPath = dest.c_str();
  host.job.LocalDBPath = localDb.c_str();
  host.job.JobNumber = 0;
  BrowserState state(host);
  const int year = std::stoi(date.substr(0, 4)), month = std::stoi(date.substr(5, 2)), day = std::stoi(date.substr(8, 2));
  state.FixedToday = DaysFromCivil(year, month, day);
  state.RequestedFirstPart = 0;
  state.RequestedLastPart = 9999;
  HeadlessBrowserUi browserUi;
  VersionIndex index;
  DatabaseWriter writer(index, state, browserUi);
  IndexScanner scanner(index, state, browserUi, writer);
  scanner.FirstScan = false;
  const std::string wanted = folder.empty() ? source : folder;
  if (ownRead)
    scanner.ScanFolder(wanted.c_str());
  else
    scanner.ScanIntern();

  RecoveryRequest request;
  request.Folder = wanted.c_str();
  request.Date = DaysFromCivil(year, month, day);
  request.Destination = DriveForm(to);
  request.ZipPasswords = zipPasswords;
  HeadlessRecoveryUi headless;
  RecoveryEnvironment env(index, questions ? *questions : headless);
  env.ReportPath = DriveForm(to + ".Log");
  Restored restored;
  restored.outcome = RecoverFolder(env, request);
  restored.files = Tree(to);
  return restored;
}

}  // namespace copytest
