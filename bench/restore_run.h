#pragma once
// The restore the benchmarks time: a whole source folder as of a date, the way the browser does
// it (a scan of the job's destination database into the version index, then the recovery of
// the folder into an empty target; or the index read for that folder alone). Called in a child process of its own, so that its time and
// its peak memory are its alone; the job is the one the registry of the process holds.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "browser/folder_index.h"
#include "browser/index_scanner.h"
#include "recovery/recovery_run.h"
#include "settings/job_configuration.h"

struct RestoreSettings {
  std::string folder;   // the Linux path of the source folder restored
  std::string target;   // the folder it is restored into
  std::string report;   // the recovery's log
  DayNumber day = 0;    // the date restored as of
  int copyThreads = -1; // threads that write the restored files; -1: the recovery's own
  std::vector<std::string> names;  // files or subfolders of `folder`; empty: all of it
  bool ownRead = false;  // the index read for what is restored alone (IndexScanner::ScanFolder)
  // The browser's Recover while its first view's folders stand alone: the index of its own
  // (FolderIndex), its media and the run on it; `besideScan`: with the browser's whole first scan
  // reading beside it, as it does then (the process ends when the restore has, the scan unfinished).
  bool folderIndex = false;
  bool besideScan = false;
};

// The process's exit status: 0 when every file came back. The scan's time and peak memory, and
// the files restored, go to stderr.
inline int RestoreAsOf(const RestoreSettings& s) {
  const auto start = std::chrono::steady_clock::now();
  struct Host : BrowserHost {
    bool IsCopyRunning() override { return false; }
    bool StartedAtLogon() override { return false; }
    void ClearStartedAtLogon() override {}
  } host;
  JobConfig().LoadParSets();
  BrowserState browser{host};
  browser.FixedToday = s.day;
  HeadlessBrowserUi browserUi;
  VersionIndex browserIndex;
  DatabaseWriter writer{browserIndex, browser, browserUi};
  IndexScanner scanner{browserIndex, browser, browserUi, writer};
  scanner.FirstScan = false;
  std::optional<FolderIndex> own;
  if (s.folderIndex) own.emplace(browser);
  VersionIndex& index = own ? own->Index() : browserIndex;
  if (s.besideScan) std::thread([&scanner] { scanner.ScanIntern(); }).detach();
  if (own) {
    own->Read(s.names.size() == 1 ? DriveForm(s.folder + "/" + s.names[0]) : DriveForm(s.folder));
  } else if (!s.ownRead) {
    scanner.ScanIntern();
  } else {
    scanner.ScanFolder(s.names.size() == 1 ? DriveForm(s.folder + "/" + s.names[0]) : DriveForm(s.folder));
  }
  const double scanned = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  struct rusage afterScan {};
  ::getrusage(RUSAGE_SELF, &afterScan);
  HeadlessRecoveryUi ui;
  MediaMap media;
  if (own)
    for (auto& [number, record] : own->State().Media) media[number] = record.get();
  RecoveryEnvironment env(index, ui, media);
  env.ReportPath = DriveForm(s.report);
  if (s.copyThreads >= 0) env.CopyThreads = s.copyThreads;
  RecoveryRequest request;
  request.Folder = DriveForm(s.folder);
  request.Date = s.day;
  request.Destination = DriveForm(s.target);
  request.Names = s.names;
  const RecoveryOutcome out = RecoverFolder(env, request);
  std::fprintf(stderr, "restore: %zu versions indexed in %.3f s (peak %ld KB), %d files restored, %d failed\n",
               static_cast<size_t>(index.Read().VersionCount()), scanned, afterScan.ru_maxrss, out.Copied, out.Failed);
  // The scan beside it is left unfinished: the process ends now.
  if (s.besideScan) {
    std::fflush(stderr);
    ::_exit(out.Success() ? 0 : 1);
  }
  return out.Success() ? 0 : 1;
}
