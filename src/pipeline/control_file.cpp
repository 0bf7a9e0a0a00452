#include "pipeline/control_file.h"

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

}  // namespace

ControlFile::~ControlFile() { Abort(); }

BOOL ControlFile::Open(const MyCString& databaseDir, bool keepIfSame) {
  Abort();
  MyCString dir = databaseDir;
  if (!dir.IsEmpty() && dir.str().back() != '\\') dir += "\\";
  path_ = dir + kControlFileName;
  const bool exists = ExistsOnDisk(path_, FALSE);
  // Compared first: it goes only when the new lines differ.
  const bool compare = keepIfSame && exists && FileSystemFor(path_).Characteristics().cheapReadBack;
  if (exists && !compare && !DeleteFile_(path_, 100)) path_ += "2";
  out_ = std::make_unique<COutFile>();
  if (compare) out_->m_strKeepIfSame = path_;
  runLine_ = -1;
  backupDateLine_ = -1;
  // Crash recovery takes the file lines as stored copies: none reaches the disk before its copy.
  out_->m_bAfterWrittenFiles = TRUE;
  // In its place from the start (the old one is gone), so that the run after a broken one finds
  // what reached the disk.
  out_->m_bNewInPlace = TRUE;
  return out_->Init(path_, FALSE, 64 * 1024);
}

LONGLONG ControlFile::Position() const { return out_ ? static_cast<LONGLONG>(out_->m_dwBytesWritten) : -1; }

void ControlFile::WriteLine(const MyCString& line) {
  if (out_) out_->WriteLine(line);
}

void ControlFile::WriteHeadLine(const MyCString& line) {
  if (out_) out_->WriteLineThatMayDiffer(line);
}

BOOL ControlFile::Flush() {
  if (!out_) {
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
  if (!out_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  COutFile& out = *out_;
  if (!out.Flush()) return FALSE;
  auto patch = [&](LONGLONG offset, const MyCString& text) { return offset < 0 || PatchAt(out, offset, text); };
  MyCString zip;
  zip.Format("Z%03d  ", lastZip);
  MyCString volume;
  volume.Format("%9u", static_cast<unsigned>(volumeKB));
  // The date, a blank, F or I and a blank come before the volume field.
  BOOL ok = (lastZip < 0 || patch(runLine_, zip)) && patch(backupDateLine_ < 0 ? -1 : backupDateLine_ + 13, volume);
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
  // The writer was closed already: the file is patched where it lies.
  if (path_.IsEmpty()) return FALSE;
  WriteOptions patch;
  patch.patch = true;
  std::unique_ptr<FileHandle> file = FileSystemFor(path_).OpenWrite(path_, patch).file;
  if (!file) return FALSE;
  BOOL ok = PatchAt(*file, offset, mark);
  DWORD error = ok ? 0 : GetLastError();
  if (!file->Close() && ok) {
    ok = FALSE;
    error = GetLastError();
  }
  if (!ok) SetLastError(error ? error : 40);
  return ok;
}

BOOL ControlFile::Close() {
  if (!out_) return TRUE;
  const BOOL ok = out_->Close();
  LastErrorKeeper keeper;
  out_.reset();
  return ok;
}

void ControlFile::Abort() {
  if (!out_) return;
  out_->Abort();
  out_.reset();
}
