/*
 * Owns the browser's engines and one worker thread, and takes them down so that an engine goes
 * before those it was given. Stop asks running work to end, joins the worker, then releases or
 * waits for the engines, the writer last. The destructor runs Stop too, so it has to bear a second
 * call, which the null checks allow.
 */
#include "browser_ui/browser_engines.h"

#include "fileio/program_paths.h"
#include "fileio/tree_deletion.h"

BrowserEngines::BrowserEngines(VersionIndex& index, BrowserState& state, BrowserUi& ui)
    : state_(state),
      writer_(std::make_unique<DatabaseWriter>(index, state, ui)),
      scanner_(std::make_unique<IndexScanner>(index, state, ui, *writer_)),
      externalScan_(std::make_unique<ExternalScan>(index, state, ui, *writer_, *scanner_)),
      primaryUpdate_(std::make_unique<PrimaryBackupsUpdate>(state)),
      storedVolume_(std::make_unique<StoredVolume>(index, state, ui, *writer_)),
      archivedMedia_(std::make_unique<ArchivedMediaLink>(index, state, *writer_, *scanner_, storedVolume_.get())) {}

BrowserEngines::~BrowserEngines() { Stop(); }

bool BrowserEngines::DatabaseWork() const {
  return state_.InternalScanRunning || state_.ExternalScanRunning || (storedVolume_ && storedVolume_->Running()) ||
         (primaryUpdate_ && primaryUpdate_->Running()) || (writer_ && writer_->Running());
}

void BrowserEngines::StartWorker(std::function<void()> work) {
  // Assigning to a std::thread that is still joinable ends the program, so the caller blocks here
  // until the previous work is done.
  JoinWorker();
  worker_ = std::thread(std::move(work));
}

void BrowserEngines::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

void BrowserEngines::Stop() {
  state_.RequestUserStop();
  state_.RequestBackgroundStop();
  JoinWorker();
  // It was given the writer, the scanner and the volume, so it goes before them.
  archivedMedia_.reset();
  externalScan_.reset();
  scanner_.reset();
  // After the scans, whose end asks for it: the computation reads the index and the writer.
  if (storedVolume_) {
    storedVolume_->Stop();
    storedVolume_->Wait();
  }
  if (primaryUpdate_) primaryUpdate_->Wait();
  if (writer_) writer_->WaitIdle();
  writer_.reset();
}

void BrowserEngines::AddTempPath(const MyCString& path) {
  std::lock_guard<std::mutex> lock(tempMutex_);
  tempPaths_.push_back(path);
}

std::vector<MyCString> BrowserEngines::TempPaths() const {
  std::lock_guard<std::mutex> lock(tempMutex_);
  return tempPaths_;
}

// TempPaths returns a copy, so tempMutex_ is not held while folders are deleted.
void BrowserEngines::DeleteTempPaths() const { DeleteFoldersBelow(GetLocalDataPath(), TempPaths()); }
