// The old-version CRC of files whose stored version lies in a ZIP part: each part is opened once
// for a run of consecutive records of the same part and date, through a local copy when the
// destination is remote.
#include "copyrun/copy_application.h"
#include "fileio/crc_copy.h"
#include "fileio/file_queries.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/change_judgement.h"
#include "pipeline/zip_output.h"
#include "platform/errors/errors.h"
#include "zipfile/zip_archive_interface.h"

namespace {
constexpr DWORD kReadError = 44;
}  // namespace

int ChangeJudgement::CompareOldZipVersions(int first, const MyCString& dest, const MyCString& source) {
  auto* head = db_.Files().At(first);
  const VersionRecord* headVersion = head->GetVersion(head->GetVersionCount() - 1);
  const int part = headVersion->zipPart;
  const DateValue date = headVersion->backupDate;
  app_.Flags().SetStage(890);
  CZipArchiveInterface archive(zipAccess_.tempDirectory);
  DWORD crc = 0;
  archive.SetDataCallback([&crc](const void* data, size_t size) {
    UpdateCRC(static_cast<DWORD>(size), crc, static_cast<const BYTE*>(data), GetCRCTable());
    return true;
  });
  if (zipAccess_.applyPassword) zipAccess_.applyPassword(archive);
  const MyCString path = dest + date.Format(0) + "\\" + ZipPartFileName(part);
  MyCString opened = path;
  int errorCode = 0;
  bool local = false;
  if (zipAccess_.localCopy && !zipAccess_.tempDirectory.IsEmpty()) {
    opened = zipAccess_.tempDirectory;
    if (opened[opened.GetLength() - 1] != '\\') opened += "\\";
    opened += ZipPartFileName(part);
    ULONGLONG counter = 0;
    if (CopyFile_(path, opened, &counter)) {
      local = true;
    } else {
      errorCode = static_cast<int>(GetLastError() ? GetLastError() : kReadError);
    }
  }
  if (errorCode == 0 && archive.OpenReadOnly(opened) != 0) {
    errorCode = static_cast<int>(GetLastError() ? GetLastError() : kZipArchiveError);
  }
  int last = first;
  for (int i = first; i < db_.Files().Count(); ++i) {
    auto* record = db_.Files().At(i);
    if (!record) break;
    if (i > first) {
      if (!(record->flags & FR_CRC_PENDING) || record->GetVersionCount() == 0) continue;
      const VersionRecord* v = record->GetVersion(record->GetVersionCount() - 1);
      if (v->zipPart != part || !(v->backupDate == date)) break;
    }
    last = i;
    bool ok = false;
    if (errorCode == 0) {
      crc = 0xFFFFFFFFu;
      ok = archive.TestFile(RelativeName(*record, source), FALSE) == 0;
      crc = ~crc;
      if (!ok && GetLastError() == 0) SetLastError(kZipArchiveError);
    } else {
      SetLastError(static_cast<DWORD>(errorCode));
    }
    // A part that cannot be read fails every file of the run; each is copied again.
    int entryError = errorCode;
    if (!ApplyOldCrcResult(record, &entryError, path, crc, ok)) break;
    app_.Semaphore().CountStep();
    if (!WaitWhilePaused()) break;
  }
  archive.Close(TRUE);
  if (local) DeleteFile_(opened, 100);
  return last;
}
