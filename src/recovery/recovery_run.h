#pragma once
// The recovery run, the library's entry point: restores the selected versions from the primary
// disks first, then from every archive medium that is present, then asks for the missing ones
// (default order), or visits the media oldest first (oldest-media order). Per version it works
// out the target inside the destination, applies the overwrite answers, copies the stored file
// or extracts it from its ZIP part, and on failure tries another stored copy, lists the file as
// not recoverable, or ends the run on a fatal error. It writes the recovery report and answers
// with the totals.
#include <atomic>
#include <functional>

#include "browser/version_index.h"
#include "recovery/recovery_request.h"
#include "recovery/recovery_selection.h"
#include "recovery/recovery_ui.h"

struct RecoveryEnvironment {
  RecoveryEnvironment(VersionIndex& index, RecoveryUi& ui, MediaMap media = {})
      : Index(index), Media(std::move(media)), Ui(ui) {}
  VersionIndex& Index;
  MediaMap Media;                     // archive media by number; the primary disks need none
  RecoveryUi& Ui;
  std::atomic<bool>* UserStop = nullptr;
  OlderPartScan ScanOlder;            // may be empty
  MyCString ReportPath;               // empty: GetRecoveryLogPath()
  MyCString TempDir;                  // for copies of remote archives; empty: the program's
  // Told the bytes of each block written (the progress display); may raise *UserStop.
  std::function<void(uint64_t bytes)> Progress;
  // Threads that write restored copies from local disks beside the run; 0: the run alone.
  int CopyThreads = 8;
};

// Restores what `selection` chose.
RecoveryOutcome RunRecovery(RecoveryEnvironment& env, const RecoveryRequest& request, RecoverySelection& selection);
// The selection for the request, then the run.
RecoveryOutcome RecoverFolder(RecoveryEnvironment& env, const RecoveryRequest& request);

// File data errors: the file's data is bad or in use; another copy is not tried.
bool IsFileDataError(uint32_t code);
