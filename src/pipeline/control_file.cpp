#include "pipeline/control_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "catalog/database_names.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "platform/errors/errors.h"

namespace {

// The lines of stored copies go to the file at least this often (after the copies are synced),
// so that the run after a broken one finds nearly all of them.
constexpr auto kFlushInterval = std::chrono::seconds(2);

// Overwrites the bytes at `offset` of a file whose buffer was flushed; same length, in place.
BOOL PatchAt(FileHandle& file, LONGLONG offset, const MyCString& text) {
  if (file.Seek(offset, CFile::begin) != offset) return FALSE;
  DWORD written = 0;
  return file.Write(static_cast<LPCTSTR>(text), static_cast<DWORD>(text.GetLength()), &written);
}
BOOL PatchAt(COutFile& out, LONGLONG offset, const MyCString& text) {
  return out.OverwriteAt(offset, static_cast<LPCTSTR>(text), static_cast<UINT>(text.GetLength()));
}

constexpr const char* kBrokenRunFilePrefix = "Chronoarchive.broken";

MyCString WithBackslash(const MyCString& dir) {
  MyCString out = dir;
  if (!out.IsEmpty() && out.str().back() != '\\') out += "\\";
  return out;
}

MyCString BrokenRunFileName(int n) {
  MyCString name;
  name.Format("%s%d.txt", kBrokenRunFilePrefix, n);
  return name;
}

// The numbers of the kept files in `dir` (with its backslash), ascending.
std::vector<int> BrokenRunNumbers(const MyCString& dir) {
  std::vector<int> numbers;
  std::vector<FileStatus> entries;
  if (!FileSystemFor(dir).List(dir + kBrokenRunFilePrefix + "*.txt", &entries, kAllEntries)) return numbers;
  const size_t prefix = std::strlen(kBrokenRunFilePrefix);
  for (const FileStatus& e : entries) {
    const std::string name = e.name.str();
    if (e.IsFolder() || name.size() <= prefix + 4) continue;
    const std::string digits = name.substr(prefix, name.size() - prefix - 4);
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (BrokenRunFileName(std::atoi(digits.c_str())) == e.name) numbers.push_back(std::atoi(digits.c_str()));
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

}  // namespace

ControlFile::~ControlFile() { Abort(); }

std::vector<MyCString> ControlFile::BrokenRunFiles(const MyCString& databaseDir) {
  const MyCString dir = WithBackslash(databaseDir);
  std::vector<MyCString> files;
  for (int n : BrokenRunNumbers(dir)) files.push_back(dir + BrokenRunFileName(n));
  return files;
}

void ControlFile::DropBrokenRunFiles() const {
  const int slash = path_.ReverseFind('\\');
  if (slash < 0) return;
  LastErrorKeeper keep;
  for (const MyCString& file : BrokenRunFiles(MyCString(path_.Left(slash + 1)))) DeleteFile_(file, 0);
}

BOOL ControlFile::Open(const MyCString& databaseDir, bool keepIfSame, bool keepBroken) {
  Abort();
  const MyCString dir = WithBackslash(databaseDir);
  path_ = dir + kControlFileName;
  bool exists = ExistsOnDisk(path_, FALSE);
  if (exists && keepBroken) {
    // Beside the earlier ones, under the next number: no database part lists its copies yet.
    const std::vector<int> kept = BrokenRunNumbers(dir);
    const MyCString keptName = dir + BrokenRunFileName(kept.empty() ? 1 : kept.back() + 1);
    if (!RenameFile_(path_, keptName)) {
      path_ += "2";  // the broken run's file stays where the repair reads it
    }
    exists = ExistsOnDisk(path_, FALSE);
  }
  runLine_ = -1;
  backupDateLine_ = -1;
  // Compared first: it goes only when the new lines differ.
  if (keepIfSame && exists && FileSystemFor(path_).Characteristics().cheapReadBack) {
    old_ = std::make_unique<CInFile>();
    if (old_->Init(path_)) return TRUE;
    old_.reset();  // one that cannot be read is written anew
  }
  if (exists && !DeleteFile_(path_, 100)) path_ += "2";
  out_ = std::make_unique<COutFile>();
  // Crash recovery takes the file lines as stored copies: none reaches the disk before its copy.
  out_->m_bAfterWrittenFiles = TRUE;
  // In its place from the start (the old one is gone), so that the run after a broken one finds
  // what reached the disk.
  out_->m_bNewInPlace = TRUE;
  return out_->Init(path_, FALSE, 64 * 1024);
}

bool ControlFile::KeptOld() {
  if (kept_) return true;
  if (!old_ || differs_) return false;
  // The same file only when the old one ends here too, every byte read.
  const bool ends = old_->m_bEOF && compared_ == static_cast<LONGLONG>(old_->GetSize());
  const bool read = old_->Close() != FALSE;
  old_.reset();
  kept_ = ends && read;
  differs_ = !kept_;
  return kept_;
}

void ControlFile::Compare(std::string_view now, bool headLine, bool fileLine) {
  if (!old_) return;
  bool same = !old_->m_bEOF;
  if (same) {
    old_->ReadLine(oldLine_);
    const std::string& was = oldLine_.str();
    same = old_->m_nLongLinePiece == 0 && was.size() == now.size();
    if (same && !headLine) {
      // A copy an earlier run stored, listed as present and unchanged now: "X 2024-05-01 ..."
      // against "  2024-05-01 ...".
      const bool storedBefore = fileLine && was.size() > 2 && (was[0] == 'X' || was[0] == 'x') && now[0] == ' ' &&
                                was[1] == ' ' && now[1] == ' ';
      const size_t from = storedBefore ? 1 : 0;
      same = std::memcmp(was.data() + from, now.data() + from, was.size() - from) == 0;
    }
  }
  compared_ += static_cast<LONGLONG>(now.size()) + 2;
  if (!same) StopComparing();
}

void ControlFile::StopComparing() {
  if (!old_) return;
  differs_ = true;
  old_->Abort();
  old_.reset();
}

LONGLONG ControlFile::Position() const {
  if (out_) return static_cast<LONGLONG>(out_->m_dwBytesWritten);
  return old_ || kept_ ? compared_ : -1;
}

void ControlFile::WriteLine(const MyCString& line) {
  if (out_) out_->WriteLine(line);
  else if (old_) Compare(line.str(), false, false);
  else if (kept_) keptError_ = ERROR_INVALID_FUNCTION;  // the kept file cannot take it: the run says so
}

void ControlFile::WriteHeadLine(const MyCString& line) {
  if (out_) out_->WriteLineThatMayDiffer(line);
  else if (old_) Compare(line.str(), true, false);
  else WriteLine(line);
}

void ControlFile::WriteFileLine(std::string_view line) {
  if (old_) {
    Compare(line, false, true);
  } else if (out_) {
    out_->Write(line.data(), static_cast<UINT>(line.size()));
    out_->Write("\r\n", 2);
  } else if (kept_) {
    keptError_ = ERROR_INVALID_FUNCTION;  // as for WriteLine
  }
}

BOOL ControlFile::Flush() {
  if (!out_) {
    if (old_ || kept_) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const BOOL ok = out_->Flush();
  flushed_ = std::chrono::steady_clock::now();
  return ok;
}

void ControlFile::FlushWhenDue() {
  if (out_ && std::chrono::steady_clock::now() - flushed_ >= kFlushInterval) {
    out_->Flush();
    flushed_ = std::chrono::steady_clock::now();
  }
}

BOOL ControlFile::Patch(int lastZip, DWORD volumeKB) {
  if (!out_ && !kept_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  MyCString zip;
  zip.Format("Z%03d  ", lastZip);
  MyCString volume;
  volume.Format("%9u", static_cast<unsigned>(volumeKB));
  // The date, a blank, F or I and a blank come before the volume field.
  const LONGLONG volumeAt = backupDateLine_ < 0 ? -1 : backupDateLine_ + 13;
  if (kept_) {
    auto patch = [&](LONGLONG offset, const MyCString& text) { return offset < 0 || PatchWhereItLies(offset, text); };
    return (lastZip < 0 || patch(runLine_, zip)) && patch(volumeAt, volume);
  }
  COutFile& out = *out_;
  if (!out.Flush()) return FALSE;
  auto patch = [&](LONGLONG offset, const MyCString& text) { return offset < 0 || PatchAt(out, offset, text); };
  BOOL ok = (lastZip < 0 || patch(runLine_, zip)) && patch(volumeAt, volume);
  DWORD error = ok ? 0 : GetLastError();
  if (out.Seek(0, CFile::end) < 0 && ok) {
    ok = FALSE;
    error = GetLastError();
  }
  if (!ok) {
    out.m_dwError = error ? error : 40;
    SetLastError(out.m_dwError);
  }
  return ok;
}

BOOL ControlFile::MarkLineFailed(LONGLONG offset) {
  const MyCString mark("E");
  if (out_) {
    COutFile& out = *out_;
    if (!out.Flush()) return FALSE;
    BOOL ok = PatchAt(out, offset, mark);
    DWORD error = ok ? 0 : GetLastError();
    // Later lines go to the end again, whatever the patch did.
    if (out.Seek(0, CFile::end) < 0 && ok) {
      ok = FALSE;
      error = GetLastError();
    }
    if (!ok) SetLastError(error ? error : 40);
    return ok;
  }
  // The writer was closed already (or the old file kept): the file is patched where it lies.
  return PatchWhereItLies(offset, mark);
}

BOOL ControlFile::PatchWhereItLies(LONGLONG offset, const MyCString& text) const {
  if (path_.IsEmpty()) return FALSE;
  FileSystem& fs = FileSystemFor(path_);
  // What stands there already is not written again: the file stays as it was.
  if (fs.Characteristics().cheapReadBack) {
    ULONGLONG size = 0;
    if (std::unique_ptr<FileHandle> in = fs.OpenRead(path_, ReadPurpose::kPlain, &size).Take<FileHandle>()) {
      std::string old(static_cast<size_t>(text.GetLength()), '\0');
      DWORD got = 0;
      const bool same = in->Seek(offset, CFile::begin) == offset &&
                        in->Read(old.data(), static_cast<DWORD>(old.size()), &got) && got == old.size() &&
                        old == text.str();
      in->Close();
      if (same) return TRUE;
    }
  }
  WriteOptions patch;
  patch.patch = true;
  std::unique_ptr<FileHandle> file = fs.OpenWrite(path_, patch).Take<FileHandle>();
  if (!file) return FALSE;
  BOOL ok = PatchAt(*file, offset, text);
  DWORD error = ok ? 0 : GetLastError();
  if (!file->Close() && ok) {
    ok = FALSE;
    error = GetLastError();
  }
  if (!ok) SetLastError(error ? error : 40);
  return ok;
}

BOOL ControlFile::Close() {
  if (!out_) {
    if (old_ && !KeptOld()) {
      // Lines compared but never written: the old file stays, and the run says its own is missing.
      SetLastError(ERROR_INVALID_FUNCTION);
      return FALSE;
    }
    const DWORD error = keptError_;
    kept_ = false;
    keptError_ = 0;
    SetLastError(error);
    return error == 0;
  }
  const BOOL ok = out_->Close();
  LastErrorKeeper keeper;
  out_.reset();
  return ok;
}

void ControlFile::Abort() {
  if (old_) old_->Abort();
  old_.reset();
  compared_ = 0;
  differs_ = false;
  kept_ = false;
  keptError_ = 0;
  if (!out_) return;
  out_->Abort();
  out_.reset();
}
