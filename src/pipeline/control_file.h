#pragma once
// The control file of a run (Chronoarchive.txt): its path, the open writer and the places of
// the two lines that the run's end patches in place. The file is open from Open until Close or
// Abort; its path stays known after that, so a line can still be marked where the file lies.
// An offset is -1 until its line was written into this file.
//
// The file of a run that broke off (the job's AppBusy bit 0x2 still set) lists copies that only
// the repair in a later run's memory holds: it is not replaced but kept beside as
// "Chronoarchive.broken<N>.txt" (N from 1, oldest first) until a durable database part lists
// what it held, so that a second broken run does not lose the first one's copies.
//
// A run that copies nothing first compares its lines with the old file instead of writing them.
// The old file stays when it lists the same, the lines telling of the run (its time, its newest
// change) and the marks of copies an earlier run stored aside: the first such run after a day
// that copied leaves that day's file, the control file of the newest backup, rather than write
// a file of a million lines again only to blank their marks. When anything else differs the
// lines are written once more into a new file.
#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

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
  // `keepIfSame` (a run that copies nothing): the lines are compared with the old file (above);
  // after the last of them, KeptOld tells whether it stays.
  // `keepBroken`: the old file is one a broken run left; it is kept beside (see above).
  BOOL Open(const MyCString& databaseDir, bool keepIfSame = false, bool keepBroken = false);
  // After the lines compared: TRUE when the old file listed them all (see above) and ends there;
  // it then stands for this run's file. FALSE when they differ: Open the file again (without
  // `keepIfSame`) and write them.
  bool KeptOld();
  // The lines are being compared with the old file; StopComparing gives that up (they differ).
  bool Comparing() const { return old_ != nullptr; }
  void StopComparing();
  bool IsOpen() const { return out_ != nullptr || old_ != nullptr || kept_; }
  // The first error of the open writer; 0 when none or closed.
  DWORD Error() const { return out_ ? out_->m_dwError : keptError_; }
  const MyCString& Path() const { return path_; }
  // The file was moved to `path` after it was closed.
  void MovedTo(const MyCString& path) { path_ = path; }

  // Where the next line begins.
  LONGLONG Position() const;
  void WriteLine(const MyCString& line);
  // A line of the head telling of the run (its time, its newest change): by itself no reason to
  // write the file again, as long as it keeps its length.
  void WriteHeadLine(const MyCString& line);
  // A file's line: its mark (the first character) blank where the old file's says an earlier
  // run stored the copy ("X" or "x") is no reason to write the file again.
  void WriteFileLine(std::string_view line);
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

  // The files of broken runs kept in `databaseDir` (with or without its backslash), oldest first.
  static std::vector<MyCString> BrokenRunFiles(const MyCString& databaseDir);
  // A database part lists what they held: the kept files of the folder this file was opened in go.
  void DropBrokenRunFiles() const;

 private:
  // One line compared with the old one; a difference ends the comparison.
  void Compare(std::string_view line, bool headLine, bool fileLine);
  // Patches `text` at `offset` in the file where it lies (closed, or the old file kept).
  BOOL PatchWhereItLies(LONGLONG offset, const MyCString& text) const;

  std::unique_ptr<COutFile> out_;
  std::unique_ptr<CInFile> old_;  // the old file while the lines are compared with it
  MyCString oldLine_;             // its line read last (one buffer for all of them)
  LONGLONG compared_ = 0;         // the bytes compared: where the next line begins
  bool differs_ = false;          // a line differed: the file is to be written
  bool kept_ = false;             // the old file stands for this run's
  DWORD keptError_ = 0;           // a line that came after the old file was kept
  MyCString path_;
  LONGLONG runLine_ = -1;
  LONGLONG backupDateLine_ = -1;
  std::chrono::steady_clock::time_point flushed_;
};
