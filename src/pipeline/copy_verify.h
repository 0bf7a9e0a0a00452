#pragma once
// The verify of a job run with the option to read the copies back: every copy the copy loop
// stored in this run is read again from the date directory and its CRC-32 compared with the
// one computed while it was written. A copy that cannot be read or differs is a verify error:
// a copy-log line, a copy message, the "E" mark in its control-file line, its version of the
// backup date no longer counted as stored, and an entry for the retry pass.
//
// A ZIP job's parts written in this run are checked entry by entry (the CRC of the data read
// against the record's); a part that cannot be opened, directly or through a local copy, fails
// every file it holds (error 46 when the system gives no code). Runs on the worker thread and
// follows the run's pause and stop requests.
#include <vector>

#include "base/mycstring.h"
#include "pipeline/records.h"
#include "pipeline/processed_file_display.h"

class CZipArchiveInterface;
class CopyApplication;
class CopyRunDatabase;
struct CopyLoopRun;

class CopyVerify {
 public:
  CopyVerify(CopyApplication& app, CopyRunDatabase& db, CopyLoopRun& run);

  void VerifyFiles();
  // One bad copy at `path` (the file in the date directory or the archive); `record` may be
  // null (a whole ZIP part). With `report` the log line, the verify error code and the error
  // hook; without it only the record's marks.
  void RecordVerifyError(const MyCString& path, DWORD error, FileRecord* record, bool report);

 private:
  void VerifyPlainCopies();
  void VerifyZipParts();
  // Checks one part's files (flag 0x10 cleared); TRUE when all checked out. Without `report` a
  // failing file is left as it was, for a second check through a local copy.
  BOOL VerifyZipPartFiles(int part, CZipArchiveInterface& archive, DWORD& crc, bool report);
  // A part that failed as a whole: every file of it still to verify is a verify error.
  void ReportZipPartVerifyError(const MyCString& path, DWORD error, int part, const MyCString& text, bool report);
  BOOL CheckPartThroughLocalCopy(int part, CZipArchiveInterface& archive, DWORD& crc, bool* rescaled);
  void Rescale(double factor);

  CopyApplication& app_;
  CopyRunDatabase& db_;
  CopyLoopRun& run_;
  ProcessedFileDisplay shown_;
  std::vector<BYTE> buffer_;
};
