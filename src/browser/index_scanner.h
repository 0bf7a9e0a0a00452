#pragma once
// The internal scan: fills the version index from the primary backups of every job, every old
// destination directory and every folder of the central data path. Per source it reads the
// database parts of the scan window that the index does not hold yet, newest first; a source
// without any readable part is read from its date directories' control files instead, and then
// gets a fresh database, so the next scan reads that.
//
// The index covers one contiguous window of parts (BrowserState::ScannedFirstPart..LastPart).
// A scan extends or replaces it, and sets it only when it ran to its end: a stopped scan leaves
// the window as it was, so the next request reads the same parts again.
//
// Scans run one at a time, on a thread of their own (a background scan at the idle scheduling
// class, never raised again) or on the caller's thread (ScanNextOlderPart, repair). While the
// browser is hidden, a background or first scan waits for a copy run of this parameter set to
// end; showing the browser or becoming a foreground scan ends that wait. Every wait is a condition wait that a stop request ends.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "browser/browser_state.h"
#include "browser/browser_ui.h"
#include "browser/database_writer.h"
#include "browser/version_index.h"

// What one scan reads, made once by whoever asks for it and read by the scan.
struct ScanRequest {
  // The parts to read; none named: the browser's requested window
  // (BrowserState::RequestedFirstPart..RequestedLastPart), which a named one replaces.
  std::optional<std::pair<int, int>> parts{};
  bool extend = false;     // keeps the scanned window and adds to it
  bool olderPart = false;  // the part before the scanned window (ScanNextOlderPart)
  // The folder or file (drive form, without a trailing backslash) the index is read for; empty:
  // everything (see ScanFolder).
  std::string scope{};
  // A first scan of large parts in a browser that is shown may show the folders first.
  bool foldersFirst = true;
  // Reads only what lies on a disk, for a read beside the browser's own scan (which fetches the
  // rest): a source whose database or backups would come from a server is passed over, and the
  // job records are left as they are.
  bool localOnly = false;
  // For an operation that scans on its own thread (a repair, a deletion, the statistics): the
  // operation's running flag and the controls stay as the operation left them, so the browser
  // keeps its progress and does not take the operation for ended.
  bool withinOperation = false;
};

// An operation's scan of the parts first..last (see ScanRequest::withinOperation).
inline ScanRequest OperationScan(int first, int last, bool extend = true) {
  return ScanRequest{.parts = std::pair{first, last}, .extend = extend, .foldersFirst = false, .withinOperation = true};
}

class IndexScanner {
 public:
  IndexScanner(VersionIndex& index, BrowserState& state, BrowserUi& ui, DatabaseWriter& writer);
  // Stops a running scan and waits for it.
  ~IndexScanner();
  IndexScanner(const IndexScanner&) = delete;
  IndexScanner& operator=(const IndexScanner&) = delete;

  // A foreground scan of the requested window (`full`: every part up to today); `extend` keeps
  // the scanned window and adds to it. Dropped while another scan runs. FALSE when nothing was
  // started (also when the window is already covered).
  bool StartInternalScan(bool extend, bool full);
  // An extending scan at idle priority when the window from two parts before `displayFrom` up to
  // today is not covered.
  bool StartBackgroundScanIfStale(DayNumber displayFrom);
  // Asks a background scan to stop and waits for it up to 10.2 s.
  void StopBackgroundScan();
  // Turns a running background scan into a foreground one (no more copy wait).
  void PromoteBackgroundScan();
  // The browser is shown to a person and its program made: the first scan's start-up pause,
  // which leaves the start of the session to the rest of it, ends (now or when it comes).
  void EndStartUpPause();
  // The length of that pause (2 s; a test lengthens it to see that a show ends it).
  void SetStartUpPause(int ms) { startUpPause_.Ms = ms; }
  // Adds the part before the scanned window, on the caller's thread. FALSE when a scan runs or
  // nothing older than `limitPart` is wanted, or the index was read for one folder (it holds all).
  bool ScanNextOlderPart(int limitPart);
  // The scan body with its framing, on the caller's thread. The source paths of the jobs a
  // local-only scan passed over are its answer.
  std::vector<std::string> Scan(ScanRequest request);
  // The same for the requested window, afresh.
  void ScanIntern() { Scan(ScanRequest{}); }
  // Reads the index afresh for one folder or file (drive form: a source path or below one) on
  // the caller's thread: every part of every source, but only the entries at or below it, for
  // a restore that needs nothing else. The scanned window stays empty and no database is
  // written from such an index: the next scan reads everything again. The answer as Scan's.
  std::vector<std::string> ScanFolder(const MyCString& folder, bool localOnly = false);
  // A first scan of parts this large or larger (together), in a browser that is shown, shows
  // the folders first: it reads the folder lines of the jobs' parts, shows them with the
  // versions still to come (BrowserState::VersionsPending), and then reads everything. A test
  // lowers it.
  static constexpr unsigned long long kFoldersFirstBytes = 4ull << 20;
  void SetFoldersFirstBytes(unsigned long long bytes) { foldersFirstBytes_ = bytes; }
  // The folder or file the index was read for; empty: everything.
  const std::string& IndexScope() const { return indexScope_; }
  // Reads the index again from scratch from the part of `displayFrom` on: the database nodes
  // and statistics are dropped and a foreground scan starts. While archiving or a recovery runs
  // it is retried by the restart timer (13) instead. FALSE when no scan was started.
  bool RestartInternalScan(DayNumber displayFrom);
  // After a configuration was loaded: the index, its database nodes and the media set are
  // dropped, then RestartInternalScan.
  bool ResetIndexAndRescan(DayNumber displayFrom);
  static constexpr int kRestartTimer = 13;
  static constexpr int kPendingWriteTimer = 29;
  // Waits for the scan thread.
  void WaitForScan();

  // Published state.
  std::atomic<bool> BackgroundScan{false};
  std::atomic<bool> FirstScan{true};
  std::atomic<bool> IndexChanged{false};
  std::atomic<bool> ControlFileMissing{false};
  std::atomic<bool> CopyWaiting{false};  // the scan waits for a copy run to end
  std::atomic<bool> DeletionPending{false};

 private:
  struct Source;
  struct Window {
    int First, Last, ScannedFirst, ScannedLast;
  };
  struct Run;  // one scan's own state
  void StartThread(bool idle, const ScanRequest& request);
  // The window a scan reads, with the scanned one it adds to (reset unless it extends).
  Window ScanWindow(ScanRequest& request);
  void PauseForStartUp(const ScanRequest& request);
  void PrepareIndex(bool extending);
  std::vector<Source> ListSources();
  bool ShowFoldersFirst(const Run& run, const std::vector<Source>& sources);
  void ReadSources(Run& run, std::vector<Source>& sources, double ceiling, double start);
  void EndScan(const Run& run);
  void Finish(const ScanRequest& request);
  bool WaitForCopyRun();
  void ScanSource(Run& run, Source& src);
  // The folder whose database parts are read for a source: its own database folder, or the
  // destination when the database lies there (fetched from a server first). Empty: none.
  MyCString DataBaseDirOf(Run& run, const Source& src);
  SourcePathIndexRecord* NodeFor(const Source& src, const MyCString& dir, uint16_t& ref, bool& isNew);
  void ReadNode(Run& run, const Source& src, SourcePathIndexRecord& node, uint16_t ref, bool& nothingFound,
                bool& keep);
  // The folders of the jobs' parts in the window, when they are large enough to be worth a first
  // view of their own. TRUE when folders were read.
  bool ReadFoldersFirst(const std::vector<Source>& sources, const Window& w);
  bool ReadDatabaseParts(const Run& run, SourcePathIndexRecord& node, uint16_t ref, bool& nothingFound);
  // Reads the control files of the date directories whose part lies in the window and outside
  // the scanned one. TRUE when one was read.
  bool ScanDestination(const Run& run, SourcePathIndexRecord& node, uint16_t ref, bool repair);
  bool ReadDateDirectory(const Run& run, uint16_t ref, const MyCString& dateDir, DayNumber date, DayNumber oldest,
                         DayNumber newest, bool repair);
  // The control file of a date directory where it can be read (out of a ZIP part or off a
  // server: a copy in the scan's folder); empty when there is none, with the reason in the
  // scan messages.
  MyCString ControlFileToRead(const Run& run, const MyCString& dateDir, bool repair, bool& zipped);

  VersionIndex& index_;
  BrowserState& state_;
  BrowserUi& ui_;
  DatabaseWriter& writer_;
  std::mutex threadMutex_;
  std::thread thread_;
  std::string indexScope_;  // what the index holds (see IndexScope)
  // The jobs whose sources gave the index something since it was started over: an old directory
  // of theirs that holds nothing is kept.
  std::map<SourcePathRecord*, bool> indexDataFound_;
  struct StartUpPause {
    std::atomic<int> Ms{2000};
    std::atomic<bool> Ended{false};  // a show ended it
  } startUpPause_;
  unsigned long long foldersFirstBytes_ = kFoldersFirstBytes;
};
