#pragma once
// The progress of an archiving run as the fraction of its bar: the files move it by the bytes
// processed against the volume to archive; a disc's burn and verify move it on from there. The
// bar never goes back, and only the end of a medium fills it.
#include <atomic>
#include <functional>

#include "archiving/archiving_ports.h"

namespace archiving {

struct RunProgress {
  explicit RunProgress(ArchiveUi& window) : ui(window) {}
  RunProgress(const RunProgress&) = delete;
  RunProgress& operator=(const RunProgress&) = delete;

  // The files' part of the bar from the bytes processed so far; the window is told when it grew.
  void Update();

  ArchiveUi& ui;
  std::atomic<double> fraction{0.0};  // read by windows, moved by the burner's thread too
  double highest = 0.0;
  long long totalBytes = 0;
  long long bytesProcessed = 0;
  // On a disc the files take a smaller share: writing and verifying the disc follow.
  std::function<double()> filesShare = [] { return 0.83; };
};

}  // namespace archiving
