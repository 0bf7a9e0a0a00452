/*
 * Result lines are either appended to the log or added to a copy of it that leaves out the old
 * hints. The copy is a sibling file that RenameOver() puts in place once it is complete, so a
 * failed copy does not cost the old log. Trimming works the same way with the end of the log.
 * Failures in writing results reach the handler once until StartRun() is called again; a failed
 * trim is silent.
 */
#include "archiving/result_log.h"

#include <memory>

#include "settings/program_settings.h"
#include "archiving/rename_over.h"

#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/program_paths.h"
#include "fileio/screen_paths.h"
#include "fileio/text_files.h"
#include "settings/registry_access.h"
#include "settings/value_ranges.h"

namespace archiving {

namespace {

const MyCString kSeparator(MyCString('=', 67));
constexpr UINT kTrimPiece = 1000000;

}  // namespace

ResultLog::ResultLog(MyCString path) : path_(path.IsEmpty() ? GetArchiveLogPath() : path) {}

// A failed line does not stop the rest; the result only tells that one failed. Hints keep their
// "." in the first column, because the next rewrite knows them by it. Other lines that are not
// empty get a leading blank.
bool ResultLog::WriteLines(COutFile& out, const Lines& lines) {
  bool ok = true;
  // The log is for people (no program reads it back): paths in the form the user knows.
  for (const MyCString& stored : lines) {
    const MyCString l = ScreenPathsIn(stored);
    MyCString text = (l.IsEmpty() || l.GetAt(0) == '.') ? l : MyCString(" ") + l;
    if (!out.WriteLine(text)) ok = false;
  }
  return ok;
}

void ResultLog::Failed(const MyCString& file) {
  if (failureShown_) return;
  failureShown_ = true;
  if (failure_) failure_(file);
}

void ResultLog::Write(Lines& results, Lines& summary, bool toSummary, bool rewrite, int parSet) {
  if (results.empty()) return;
  // The summary is filled before the log is opened, so the run's summary has the lines even if the
  // log cannot be written.
  if (toSummary && (ReadProgramSetting(&ProgramSettings::loggingDisabled, parSet) & 1) == 0)
    summary.insert(summary.end(), results.begin(), results.end());
  if (rewrite && ExistsOnDisk(path_, FALSE)) {
    const MyCString tmp = path_ + ".tmp";
    COutFile out;
    if (!out.Init(tmp, FALSE, 64 * 1024)) {
      Failed(tmp);
      return;
    }
    CInFile in;
    bool ok = in.Init(path_) != FALSE;
    MyCString line;
    while (ok && !in.m_bEOF) {
      in.ReadLine(line);
      // The end of the file can come together with a last line that has no line end; only an empty
      // one is dropped here.
      if (in.m_bEOF && line.IsEmpty()) break;
      if (line.GetAt(0) == '.' && !line.IsEmpty()) continue;
      if (!out.WriteLine(line)) ok = false;
    }
    if (ok && !in.Close()) ok = false;
    if (ok && !out.WriteLine(MyCString("\r\n") + kSeparator + "\r\n")) ok = false;
    if (ok) ok = WriteLines(out, results);
    // Closing can fail as well, since the output is buffered; the copy must not replace the log
    // before this has succeeded.
    if (!out.Close()) ok = false;
    if (ok) {
      SetFileAttribute(path_, 0, 0x01 | 0x02);
      ok = RenameOver(tmp, path_) != FALSE;
    } else {
      DeleteFile_(tmp, -1);
    }
    // After a failed rewrite `results` is kept, so a later call can still write the lines.
    if (!ok) {
      Failed(tmp);
      return;
    }
    results.clear();
    return;
  }
  // A rewrite also ends up here when there is no log yet, so a new log starts without a separator
  // block.
  COutFile out;
  if (!out.Init(path_, TRUE, 64 * 1024)) {
    Failed(path_);
    return;
  }
  bool ok = WriteLines(out, results);
  if (!out.Close()) ok = false;
  // Once the file was open, the lines are dropped even if writing failed: some may be in the log
  // already, and another call would add them twice.
  results.clear();
  if (!ok) Failed(path_);
}

void ResultLog::Trim(int parSet) {
  const ULONGLONG size = GetFileSize_(path_);
  const ULONGLONG limit = static_cast<ULONGLONG>(ReadProgramSettingInRange(&ProgramSettings::archLogSize, parSet)) * 1024;
  if (size <= limit) return;
  ULONGLONG length = 0;
  std::unique_ptr<FileHandle> in = FileSystemFor(path_).OpenRead(path_, ReadPurpose::kPlain, &length).Take<FileHandle>();
  if (!in) return;
  const MyCString tmp = path_ + ".TMP";
  std::unique_ptr<FileHandle> out = FileSystemFor(tmp).OpenWrite(tmp).Take<FileHandle>();
  if (!out) {
    in->Close();
    return;
  }
  // With a limit of 100 kB and a log of 150000 bytes, reading starts at 150000 - 102400 = 47600,
  // usually in the middle of a line.
  bool ok = in->Seek(static_cast<LONGLONG>(size - limit), CFile::begin) >= 0;
  std::unique_ptr<char[]> buffer(new char[kTrimPiece]);
  ULONGLONG left = limit;
  bool first = true;
  while (ok && left > 0) {
    DWORD done = 0;
    if (!in->Read(buffer.get(), static_cast<DWORD>(left < kTrimPiece ? left : kTrimPiece), &done) || done == 0) break;
    left -= done;
    DWORD from = 0;
    if (first) {
      // The kept part starts after the first line end; a piece without one keeps nothing of it.
      while (from < done && buffer[from] != '\n') ++from;
      from = from < done ? from + 1 : done;
      first = false;
    }
    DWORD written = 0;
    // If the first line end is the last byte of the piece, `from` equals `done` and nothing is
    // written for it.
    if (from < done && !out->Write(buffer.get() + from, done - from, &written)) ok = false;
  }
  in->Close();
  if (!out->Close()) ok = false;
  if (ok) {
    ok = RenameOver(tmp, path_) != FALSE;
  }
  if (!ok) DeleteFile_(tmp, -1);
}

}  // namespace archiving
