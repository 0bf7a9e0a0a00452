#pragma once
// What the pipeline measures while a job runs, and the supervisor shows once a second. The
// worker writes, the main thread reads; every value is one atomic word (the file name has a
// lock of its own), so neither waits for the other.
//   JobBytes     the byte counts of the job's work (the job bar and the remaining time)
//   JobCounters  the file counts the display shows
//   JobActivity  what the job is doing now: phase, the file in transfer, how it reaches its paths
//   RunTicks     start ticks of the run, the job and the copy; pauses and questions move them
//   RunWeights   the jobs' weights in the overall bar
#include <atomic>
#include <mutex>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class JobBytes {
 public:
  // Processed bytes unknown, no total: the state at each job start.
  void ResetForJob();
  // The total of the job's work; `extra` bytes are work beside it (a ZIP part's copy out of the
  // temporary folder), counted as processed when done.
  void SetTotal(LONGLONG toProcess, LONGLONG extra = 0);
  void AddExtra(LONGLONG extra) { extra_ += extra; }
  void SetProcessed(LONGLONG processed) { processed_ = processed; }
  // Adds to the processed bytes (an unknown count starts from 0; a negative amount takes back
  // work that did not last, never below 0). Any thread. Each whole megabyte reached passes the
  // step "megabyte" (platform/files/kill_points.h).
  void AddProcessed(LONGLONG bytes);
  // The share of the job done before the byte-measured work began (the scan).
  void SetPhaseStartShare(double share) { phaseStartShare_ = share; }
  double PhaseStartShare() const { return phaseStartShare_; }
  LONGLONG Processed() const { return processed_; }
  LONGLONG ToProcess() const { return toProcess_; }
  LONGLONG Extra() const { return extra_; }
  // -1 when the processed bytes are unknown, 0 without a total, else
  // min(processed, total + extra) / (total + extra).
  double Fraction() const;

 private:
  std::atomic<LONGLONG> processed_{-1};
  std::atomic<LONGLONG> toProcess_{0};
  std::atomic<LONGLONG> extra_{0};
  std::atomic<double> phaseStartShare_{0.0};
};

// The counts of the current job; each one the display shows or the estimate weighs.
class JobCounters {
 public:
  void ResetForJob();
  std::atomic<int> found{0};         // AnzFilesKat: files the scan found
  std::atomic<int> toProcess{0};     // AnzFilesToProc
  std::atomic<int> processed{0};     // AnzFilesProc
  std::atomic<int> errors{0};        // AnzErrors
  std::atomic<int> toCopy{0};        // files the job has to copy
  std::atomic<int> copied{0};        // copies finished (the long-transfer check watches it)
  std::atomic<int> fileRecords{0};   // records of the run's comparison
};

// The phase of a job's run that the display names.
enum class RunPhase { Other, Copy, Verify };

class JobActivity {
 public:
  void ResetForJob();
  RunPhase Phase() const { return phase_; }
  void SetPhase(RunPhase phase) { phase_ = phase; }
  // A file is being stored into a ZIP archive (no file count line then).
  bool ZipStoring() const { return zipStoring_ != 0; }
  void SetZipStoring(bool on) { zipStoring_ = on; }
  // The file in transfer; empty when none.
  void BeginTransfer(const MyCString& path);
  void EndTransfer();
  bool Transferring() const { return transferring_ != 0; }
  MyCString CurrentFile() const;
  // How the job reaches its paths, for the share that elapsed time may fill.
  bool NetworkPaths() const { return network_ != 0; }
  void SetNetworkPaths(bool on) { network_ = on; }
  bool FtpDestination() const { return ftp_ != 0; }
  void SetFtpDestination(bool on) { ftp_ = on; }
  // The pause between retry passes: no seconds are shown then.
  bool EstimateOff() const { return estimateOff_ != 0; }
  void SetEstimateOff(bool on) { estimateOff_ = on; }
  // The FTP layer opens a connection: the job's clock stands still meanwhile.
  bool TimeShift() const { return timeShift_ != 0; }
  void SetTimeShift(bool on) { timeShift_ = on; }

 private:
  std::atomic<RunPhase> phase_{RunPhase::Other};
  std::atomic<int> zipStoring_{0};
  std::atomic<int> transferring_{0};
  std::atomic<int> network_{0};
  std::atomic<int> ftp_{0};
  std::atomic<int> estimateOff_{0};
  std::atomic<int> timeShift_{0};
  mutable std::mutex fileLock_;
  MyCString currentFile_;
};

// Start ticks (0 when unset).
class RunTicks {
 public:
  std::atomic<DWORD> runStart{0};
  std::atomic<DWORD> jobStart{0};
  std::atomic<DWORD> copyStart{0};
  // The job's run stamps its start for the ten-minute check (0 when none).
  std::atomic<DWORD> jobStamp{0};

  // Moves the run's, the job's and the copy's start that are set later by `ms`.
  void MoveLater(DWORD ms);
};

class RunWeights {
 public:
  std::atomic<LONGLONG> total{0};     // of the run's active jobs, at least 100
  std::atomic<LONGLONG> done{0};      // of the finished ones
  std::atomic<LONGLONG> job{0};       // the current job's
  std::atomic<double> copyRatio{0.0}; // share already copied by an earlier run of the job
  std::atomic<int> hasCurrentJob{0};
};
