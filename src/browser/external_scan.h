#pragma once
// The external scan: reads an archive medium (a removable disk, a folder on another drive, a
// share or an FTP folder) into the version index under a medium number of its own. The label
// file names a medium seen before; the content tells a medium whose data other media already
// hold. What the user keeps goes into the media list and the "# External Media" sections of the
// databases, so later internal scans show the medium without reading it again.
//
// Everything on the medium is data: relative folders and label texts are checked before they
// are used, and ZIP parts give up only entries named exactly like a database part or the
// control file, extracted under their base names into a folder made for this scan alone and
// removed after it. A medium that disappears while it is read ends the scan like a stop: what
// was read stays, the medium is marked incomplete.
//
// The scan runs on a thread of its own (or on the caller's thread); OnExternalScanFinished is
// its finishing step on the window thread. Changes of the index hold its exclusive lock; the
// media set has its own.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "browser/browser_state.h"
#include "browser/browser_ui.h"
#include "browser/database_writer.h"
#include "browser/index_scanner.h"
#include "browser/version_index.h"

class ExternalScan {
 public:
  ExternalScan(VersionIndex& index, BrowserState& state, BrowserUi& ui, DatabaseWriter& writer, IndexScanner& scanner);
  ~ExternalScan();
  ExternalScan(const ExternalScan&) = delete;
  ExternalScan& operator=(const ExternalScan&) = delete;

  // Starts the scan of `path` on a thread of its own. FALSE while a scan runs.
  bool StartExternalScan(const MyCString& path);
  void Wait();
  // The scan body on the caller's thread.
  void ScanExtern(const MyCString& path);
  // The finishing step (window thread), after the scan body ended.
  void OnExternalScanFinished();
  // Called after each file read from the medium, with its number from 1 (tests).
  void SetFileHook(std::function<void(int)> hook) { fileHook_ = std::move(hook); }

  // Results of the last scan.
  ArchiveMediumRecord* CurrentMedium() const { return current_; }
  int KnownMediumIndex() const { return knownIndex_; }
  int FilesRead() const { return filesRead_; }
  long long VersionsAdded() const { return versionsAdded_; }
  bool MediumAccepted() const { return accepted_; }
  bool MediumFilesFound() const { return filesFound_; }
  // The medium could no longer be read in the middle of the scan.
  bool MediumLost() const { return lost_; }

 private:
  struct Candidate;
  bool ReadCandidate(const MyCString& path, DayNumber newest, size_t n, size_t& count);
  // The database part (or control file) inside a ZIP part, extracted into the scan's folder;
  // empty when there is none. `ctl` tells which one it is.
  MyCString ExtractFromZip(const MyCString& zipPath, bool& ctl);
  void ResolveDuplicateMedium();
  void DiscardMedium(ArchiveMediumRecord* medium);
  void ReplaceKnownMedium();
  void AddSampleDirs(const std::vector<MyCString>& files);
  void FinishScanExtern();
  // ---- Passes of ScanExtern
  // The scan's counters cleared and a new record for the medium at `path`, with its label;
  // `knownIndex_` names a medium of the same identity already known.
  void BeginMediumScan(const MyCString& path);
  // Reads the medium's database parts (or control files) in the scan's own folder, up to a stop
  // or a medium no longer readable (`lost_`).
  void ReadMediumFiles(const std::vector<MyCString>& files, DayNumber latest);
  // The primary backups of the medium's period are read into the index before the twin test.
  void ScanMediumPeriod();
  void EmptyScanFolder();
  bool ScanRootReachable() const;

  VersionIndex& index_;
  BrowserState& state_;
  BrowserUi& ui_;
  DatabaseWriter& writer_;
  IndexScanner& scanner_;
  std::mutex threadMutex_;
  std::thread thread_;
  std::function<void(int)> fileHook_;

  MyCString scanPath_;
  MyCString scanFolder_;  // this scan's temporary folder, trailing backslash
  std::unique_ptr<ArchiveMediumRecord> owned_;  // the new medium before it joins the media set
  ArchiveMediumRecord* current_ = nullptr;
  int knownIndex_ = -1;
  int filesRead_ = 0;
  long long versionsAdded_ = 0;
  bool accepted_ = false;
  bool filesFound_ = false;
  bool lost_ = false;
  bool declined_ = false;  // a known medium the user did not want to read again
  int requestedFirst_ = 9999;
  int requestedLast_ = -1;
  std::vector<SourcePathIndexRecord*> touched_;
  MyCString lastSource_;
};
