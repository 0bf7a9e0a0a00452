#pragma once
// The values of the current job's run that its report and the display helpers read: when it
// started, where it writes, how much it copied, and what kind of run it is. The job run resets
// them at each job start and fills them as it goes; they live on the worker thread.
#include "base/date_time.h"
#include "base/mycstring.h"

// What one Work or retry of a job copied, for the job's values and its report.
struct JobRunCounts {
  int filesCopied = 0;
  int filesToCopy = 0;
  LONGLONG bytesCopied = 0;
  int retryEntries = 0;  // entries of the job's retry list
};

class JobRunValues {
 public:
  void ResetForJob() { *this = JobRunValues(); }
  void Take(const JobRunCounts& counts) {
    filesCopied = counts.filesCopied;
    filesToCopy = counts.filesToCopy;
    bytesCopied = counts.bytesCopied;
    retryEntries = counts.retryEntries;
  }

  TimeValue startTime;          // the job run's start
  MyCString destPath;           // the destination as resolved for this run
  bool destinationLost = false; // the removable destination was found gone in this run
  bool singleFileSource = false; // the source path names one file
  int filesCopied = 0;
  int filesToCopy = 0;
  LONGLONG bytesCopied = 0;
  int retryEntries = 0;         // entries of the job's retry list
  bool newDatabase = false;
  bool fullBackup = false;
  bool retryRun = false;
};
