#pragma once
// The control file of a run (Chronoarchive.txt): its path, the open writer and the places of
// the two lines that the run's end patches in place. The file is open from Open until Close or
// Abort; its path stays known after that, so a line can still be marked where the file lies.
// An offset is -1 until its line was written into this file.
#include <chrono>
#include <memory>

#include "base/mycstring.h"
#include "fileio/text_files.h"

class ControlFile {
 public:
  ControlFile() = default;
  ~ControlFile();  // an open file is dropped
  ControlFile(const ControlFile&) = delete;
  ControlFile& operator=(const ControlFile&) = delete;

  // Opens "<databaseDir>\Chronoarchive.txt" in its place (an old file there that cannot be
  // deleted leaves the name with a "2" appended). FALSE with the error when it could not.
  // `keepIfSame` (a run that copies nothing): an old file whose lines are those written, its
  // first line's time aside, stays as it is.
  BOOL Open(const MyCString& databaseDir, bool keepIfSame = false);
  bool IsOpen() const { return out_ != nullptr; }
  // The first error of the open writer; 0 when none or closed.
  DWORD Error() const { return out_ ? out_->m_dwError : 0; }
  const MyCString& Path() const { return path_; }
  // The file was moved to `path` after it was closed.
  void MovedTo(const MyCString& path) { path_ = path; }

  // Where the next line begins.
  LONGLONG Position() const;
  void WriteLine(const MyCString& line);
  // The first line, with the time of the run: by itself no reason to write the file again.
  void WriteHeadLine(const MyCString& line);
  // The next line is the run line or the line of the backup date.
  void NoteRunLine() { runLine_ = Position(); }
  void NoteBackupDateLine() { backupDateLine_ = Position(); }
  LONGLONG RunLineOffset() const { return runLine_; }

  BOOL Flush();
  // Flushes when the lines last went to the file long enough ago (a run ended by force loses
  // at most the lines written since).
  void FlushWhenDue();

  // The run's end: the run line gets the last ZIP part, the backup date line its final volume,
  // in place (same lengths). FALSE with the last error when the file could not be patched.
  BOOL Patch(int lastZip, DWORD volumeKB);
  // Overwrites the mark of the line at `offset` with "E"; the writer stays at the file's end.
  // FALSE with the last error when that failed.
  BOOL MarkLineFailed(LONGLONG offset);

  // Closes the file; FALSE with the last error when its lines did not all reach it.
  BOOL Close();
  // Drops the open file.
  void Abort();

 private:
  std::unique_ptr<COutFile> out_;
  MyCString path_;
  LONGLONG runLine_ = -1;
  LONGLONG backupDateLine_ = -1;
  std::chrono::steady_clock::time_point flushed_;
};
