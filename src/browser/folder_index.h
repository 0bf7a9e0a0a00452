#pragma once
// An index of its own for one folder or file (IndexScanner::ScanFolder), read beside the
// browser's for a restore that does not wait for the browser's whole index: the browser's index,
// its scan and its media records stay as they are. The read goes over the browser's sources but
// leaves their upkeep to the browser's own scan: it takes no stored run values, writes no log
// lines, no database and no change of the old-directory list, and it fetches nothing from a
// server (the browser's scan does, into the same local folders).
#include "browser/browser_state.h"
#include "browser/browser_ui.h"
#include "browser/database_writer.h"
#include "browser/index_scanner.h"
#include "browser/version_index.h"

class FolderIndex {
 public:
  // `browser`: the browser's state, whose host (jobs, old directories, temporary folder) and day
  // the read uses.
  explicit FolderIndex(BrowserState& browser);
  FolderIndex(const FolderIndex&) = delete;
  FolderIndex& operator=(const FolderIndex&) = delete;

  // Reads the index for `scope` (drive form: a folder, or a file's path) on the caller's thread.
  // FALSE when a job whose source path holds the scope or lies below it keeps its database on a
  // server: the index lacks what that job stored there.
  bool Read(const MyCString& scope);
  VersionIndex& Index() { return index_; }
  // The media set the index refers to (its own records, read from the media list).
  BrowserState& State() { return state_; }

 private:
  // The browser's host for what the read asks; what would change the browser's records or files
  // is left out.
  class ReadingHost : public BrowserHost {
   public:
    explicit ReadingHost(BrowserHost& host) : host_(host) {}
    std::vector<SourcePathRecord*> Jobs() override { return host_.Jobs(); }
    void TakeStoredRunValues() override {}
    std::vector<OldDirectory> OldDirectories() override { return host_.OldDirectories(); }
    void WaitForOldDirsLoaded() override { host_.WaitForOldDirsLoaded(); }
    void RemoveOldDirectory(SourcePathRecord*) override {}
    void StartWriteOldDirs() override {}
    bool IsCopyRunning() override { return false; }
    bool PushCopyRun() override { return false; }
    bool OldDirsLoading() override { return host_.OldDirsLoading(); }
    bool IsArchivingRunning() override { return host_.IsArchivingRunning(); }
    MyCString TempDirPath() override { return host_.TempDirPath(); }
    void WriteToCopyLog(StringArray& lines) override { lines.RemoveAll(); }
    bool PortableMode() override { return host_.PortableMode(); }
    void AddTempPath(const MyCString& path) override { host_.AddTempPath(path); }
    bool StartedAtLogon() override { return false; }
    void ClearStartedAtLogon() override {}
    void RefreshSemaphore() override {}
    void StartCheckExistingBackups() override {}

   private:
    BrowserHost& host_;
  };

  ReadingHost host_;
  BrowserState state_{host_};
  HeadlessBrowserUi ui_;
  VersionIndex index_;
  DatabaseWriter writer_{index_, state_, ui_};
  IndexScanner scanner_{index_, state_, ui_, writer_};
};
