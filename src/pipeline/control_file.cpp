// The control file of a run (Chronoarchive.txt): header, saved backups and one line per file,
// patched in place at the run's end.
#include <chrono>
#include <cstring>

#include "base/date_texts.h"
#include "base/date_time.h"
#include "pipeline/backup_database.h"
#include "pipeline/record_lines.h"
#include "platform/errors/errors.h"
#include "fileio/file_queries.h"

namespace {

constexpr const char* kRunControlFileName = "Chronoarchive.txt";
constexpr const char* kOwnCopyPrefix = "CX_Copy of ";
// The lines of stored copies go to the file at least this often (after the copies are synced),
// so that the run after a broken one finds nearly all of them.
constexpr auto kControlFlushInterval = std::chrono::seconds(2);

LONGLONG Position(const COutFile& out) { return static_cast<LONGLONG>(out.m_dwBytesWritten); }

// Overwrites the bytes at `offset` of a file whose buffer was flushed; same length, in place.
BOOL PatchAt(CFile& file, LONGLONG offset, const MyCString& text) {
  if (file.CFile::Seek(offset, CFile::begin) != offset) return FALSE;
  return file.CFile::Write(static_cast<LPCTSTR>(text), static_cast<UINT>(text.GetLength()));
}
BOOL PatchAt(COutFile& out, LONGLONG offset, const MyCString& text) {
  return out.OverwriteAt(offset, static_cast<LPCTSTR>(text), static_cast<UINT>(text.GetLength()));
}

}  // namespace

void CopyRunDatabase::WriteControlFile(const MyCString& databaseDir) {
  stageCode = 200;
  MyCString dir = databaseDir;
  if (!dir.IsEmpty() && dir.str().back() != '\\') dir += "\\";
  controlFilePath = dir + kRunControlFileName;
  if (ExistsOnDisk(controlFilePath, FALSE) && !DeleteFile_(controlFilePath, 100)) controlFilePath += "2";
  controlFile = std::make_unique<COutFile>();
  runLineOffset = -1;
  backupDateLineOffset = -1;
  auto fail = [&](const char* what) {
    DWORD error = controlFile->m_dwError ? controlFile->m_dwError : GetLastError();
    MyCString e;
    e.Format("%s   %s >%s< (Error %d)", static_cast<LPCTSTR>(dbformat::LogStamp(stageCode)), what,
             static_cast<LPCTSTR>(controlFilePath), static_cast<int>(error));
    messages.push_back(e);
    controlFile->Abort();
    controlFile.reset();
  };
  // Crash recovery takes the file lines as stored copies: none reaches the disk before its copy.
  controlFile->m_bAfterWrittenFiles = TRUE;
  // In its place from the start (the old one is gone), so that the run after a broken one finds
  // what reached the disk.
  controlFile->m_bNewInPlace = TRUE;
  if (!controlFile->Init(controlFilePath, FALSE, 64 * 1024)) {
    fail("Could not open File");
    return;
  }
  stageCode = 205;
  controlFile->WriteLine(MyCString("Chronoarchive-Run -- Processing Time: ") + MyCString(runStart.Format("%Y-%m-%d %H:%M")));
  if (controlFile->m_dwError) {
    fail("Could not write to File");
    return;
  }
  if (filesToCopy > 0)
    controlFile->WriteLine(MyCString("Latest File Change: ") + MyCString(newestLastWrite.Format("%Y-%m-%d %H:%M")));
  else
    controlFile->WriteLine(MyCString("Latest File Change: No changed files"));
  controlFile->WriteLine(sourcePath);
  if (zipJob) {
    stageCode = 210;
    MyCString timeText(runStart.Format("%Y-%m-%d %H:%M:%S"));
    if (lastCopyDoneDate == backupDate) {
      for (const MyCString& old : copyRunLines) {
        int z = old.Find('Z');
        if (MyCString(old.Left(19)) == timeText || z < 0) continue;
        MyCString before(old.Left(z));
        before.TrimRight();
        controlFile->WriteLine(MyCString(old.Mid(z)) + "  " + before);
      }
    }
    if (filesToCopy > 0) {
      runLineOffset = Position(*controlFile);
      controlFile->WriteLine(MyCString("Z     ") + timeText);
    }
  }
  stageCode = 215;
  controlFile->WriteLine(MyCString("# ===== Saved Backups:"));
  for (int i = 0; i < backupDates.GetCount(); ++i) {
    auto* r = static_cast<BackupDateRecord*>(backupDates.GetAt(i));
    if (!r) continue;
    if (r->date == backupDate) backupDateLineOffset = Position(*controlFile);
    MyCString row;
    row.Format("%s %c %9u kBytes", static_cast<LPCTSTR>(r->date.Format(0)), (r->flags & BD_FULL_BACKUP) ? 'F' : 'I',
               static_cast<unsigned>(r->volume));
    controlFile->WriteLine(row);
  }
  if (controlFile->m_dwError) {
    fail("Could not write to File");
    return;
  }
  ++progressSteps;
  stageCode = 220;
  controlFile->WriteLine(MyCString("# ===== Files:"));
  for (int n = 0; n < files.GetCount() && controlFile; ++n) {
    auto* r = static_cast<FileRecord*>(files.GetAt(n));
    if (r && (r->flags & FR_FOUND) && !(r->flags & FR_TO_COPY)) WriteControlFileLine(r);
  }
  if (controlFile && controlFile->m_dwError) {
    fail("Error writing to File");
    return;
  }
  // The head names the run's date: the run after a broken one finds it.
  controlFile->Flush();
  controlFileFlushed = std::chrono::steady_clock::now();
  ++progressSteps;
}

void CopyRunDatabase::WriteControlFileLine(FileRecord* r) {
  // 1. The outcome of this call as a version of the backup date.
  VersionRecord* created = nullptr;
  if (r->flags & (FR_COPIED | FR_COPY_FAILED)) {
    bool copied = (r->flags & FR_COPIED) != 0;
    // A failed copy of the date is taken over by the next attempt (a retry), so the date lists
    // the file once; a stored plain copy of the same day is replaced in place.
    for (int j = r->GetVersionCount() - 1; j >= 0 && !created; --j) {
      VersionRecord* v = r->GetVersion(j);
      if (!(v->backupDate == backupDate)) continue;
      if (v->state == VS_FAILED || (v->state == VS_STORED && !zipJob && sameDay && copied)) created = v;
    }
    if (!created) {
      created = NewVersionRecord(r->GetPool());
      if (created) {
        created->owner = r;
        created->backupDate = backupDate;
        r->versions.Add(created);
      }
    }
    if (created) {
      created->state = copied ? VS_STORED : VS_FAILED;
      created->fileTime = r->lastWrite;
      created->zipPart = static_cast<short>(zipJob ? currentZipPart : -1);
    }
    // 2. What the stored copy counts into and lets go.
    if (copied) AccountStoredCopy(r, created);
  }
  // 3. Only files present in the source get lines.
  bool present = (r->flags & FR_FOUND) != 0;
  if (!present && sameDay && r->presenceHistory.GetLength() >= 14) {
    const PooledString* h = &r->presenceHistory;
    DateValue last = ParseShortDate(MyCString(std::string(h->GetData() + h->GetLength() - 6, 6).c_str()));
    present = dbformat::IsValid(last) && !(last < backupDate);
  }
  if (!present || !controlFile) return;
  const MyCString name = r->GetName();
  bool any = false;
  for (int j = 0; j < r->GetVersionCount(); ++j) {
    VersionRecord* v = r->GetVersion(j);
    if (!(v->backupDate == backupDate) || (v->state != VS_STORED && v->state != VS_FAILED)) continue;
    MyCString line;
    line += v->state == VS_FAILED ? 'E' : (v == created ? 'X' : 'x');
    line += MyCString(v->fileTime.Format(" %Y-%m-%d %H:%M  "));
    if (zipJob) {
      if (v->zipPart >= 0) {
        MyCString z;
        z.Format("Z%03d  ", static_cast<int>(v->zipPart));
        line += z;
      } else {
        line += "      ";
      }
    }
    line += name;
    r->controlLinePos = static_cast<int>(Position(*controlFile));
    controlFile->WriteLine(line);
    any = true;
  }
  if (created && std::chrono::steady_clock::now() - controlFileFlushed >= kControlFlushInterval) {
    controlFile->Flush();
    controlFileFlushed = std::chrono::steady_clock::now();
  }
  if (!any) {
    MyCString line(r->lastWrite.Format("  %Y-%m-%d %H:%M  "));
    if (zipJob) line += "      ";
    line += name;
    r->controlLinePos = static_cast<int>(Position(*controlFile));
    controlFile->WriteLine(line);
  }
}

BOOL CopyRunDatabase::PatchControlFile(int lastZip, DWORD volumeKB) {
  if (!controlFile) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  COutFile& out = *controlFile;
  if (!out.Flush()) return FALSE;
  auto patch = [&](LONGLONG offset, const MyCString& text) { return offset < 0 || PatchAt(out, offset, text); };
  MyCString zip;
  zip.Format("Z%03d  ", lastZip);
  MyCString volume;
  volume.Format("%9u", static_cast<unsigned>(volumeKB));
  // The date, a blank, F or I and a blank come before the volume field.
  BOOL ok = (lastZip < 0 || patch(runLineOffset, zip)) && patch(backupDateLineOffset < 0 ? -1 : backupDateLineOffset + 13, volume);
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

void CopyRunDatabase::StripOwnFileCopyName(const FileRecord& record, MyCString& path) {
  if (!(record.flags & (FR_OWN_CONTROL_FILE | FR_OWN_DATABASE_PART))) return;
  int slash = path.ReverseFind('\\');
  size_t start = static_cast<size_t>(slash + 1);
  size_t n = std::strlen(kOwnCopyPrefix);
  if (path.str().size() - start < n) return;
  if (strncasecmp(path.str().c_str() + start, kOwnCopyPrefix, n) != 0) return;
  path.str().erase(start, n);
}

BOOL CopyRunDatabase::MarkControlLineFailed(const FileRecord& record) {
  if (record.controlLinePos < 0) return TRUE;
  const LONGLONG offset = record.controlLinePos;
  const MyCString mark("E");
  if (controlFile) {
    COutFile& out = *controlFile;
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
  CFile file;
  if (controlFilePath.IsEmpty() || !file.Open(controlFilePath, CFile::modeWrite)) return FALSE;
  BOOL ok = PatchAt(file, offset, mark);
  DWORD error = ok ? 0 : GetLastError();
  if (!file.Close() && ok) {
    ok = FALSE;
    error = GetLastError();
  }
  if (!ok) SetLastError(error ? error : 40);
  return ok;
}
