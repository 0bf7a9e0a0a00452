#pragma once
// What the stages of an archiving run share: the options and jobs, the windows' and the
// browser's ports, the destination and the copy buffer, the report (RunReport), the progress
// (RunProgress) and the abort flags. The engine owns and sets it; a stage returns what it
// decides as a value (a day's DayResult to its medium), and the medium alone takes the run's
// error from its days and the disc session.
//
// Flags and progress are atomics (windows and the burner's thread read or set them); everything
// else belongs to the worker thread while the run is active.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "archiving/archiving_options.h"
#include "archiving/archiving_ports.h"
#include "archiving/run_progress.h"
#include "archiving/run_report.h"
#include "base/mycstring.h"
#include "fileio/file_system.h"
#include "interop/config_semaphore.h"

class SourcePathRecord;

namespace archiving {

class DiscSession;

// The size of the run's copy buffer.
inline constexpr DWORD kRunBufferSize = 1000000;

struct RunContext {
  RunContext(ArchivingOptions options, std::vector<SourcePathRecord*> jobs, ArchiveUi& ui, ArchiveBrowser& browser);
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  void Refuse(UINT text, const MyCString& extra = MyCString());
  // Runs `work` on the window thread and waits for it.
  void OnWindowThread(WindowRequest request, std::function<void()> work);

  ArchivingOptions options;
  std::vector<SourcePathRecord*> jobs;
  ArchiveUi& ui;
  ArchiveBrowser& browser;
  ::ConfigSemaphore semaphore;
  std::function<void(DWORD)> wait;
  std::function<void(const MyCString&)> fileHook;
  std::function<void(float)> burnEventHook;
  std::function<void()> beforeVerifyHook;
  DiscSession* disc = nullptr;  // the CD/DVD session of a run to discs

  MyCString dest;  // with a trailing backslash
  FileSystemCharacteristics destination;  // what the destination's file system can do
  std::unique_ptr<BYTE[]> buffer;
  int mediumNumber = 0;
  RunReport report;
  RunProgress progress;
  std::atomic<bool> userAbort{false}, errorAbort{false};
  std::chrono::steady_clock::time_point runStart = std::chrono::steady_clock::now();
};

}  // namespace archiving
