// The ZIP parts a recovery run restores from: opened once per group of entries (a part on a
// removable, CD, network or FTP location through a local copy), entries extracted with the
// passwords the part takes.
#include "base/path_strings.h"
#include "base/waits.h"
#include "fileio/crc_copy.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/temp_directory.h"
#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"
#include "recovery/recovery_run_steps.h"

namespace {

constexpr int kSecondExtractionWaitMs = 100;

// A removable, CD, network or FTP location: its archives are read from a local copy.
bool IsRemoteLocation(const MyCString& path) {
  if (!FileSystemFor(path).Characteristics().randomAccess || path.Left(2) == "\\\\") return true;
  const UINT type = GetDriveTypeA(path.Left(3).str().c_str());
  return type == DRIVE_REMOVABLE || type == DRIVE_CDROM || type == DRIVE_REMOTE;
}

}  // namespace

void RecoveryRun::RestoreFromArchive(int medium, const MyCString& zip, const std::vector<size_t>& entries) {
  OpenArchive archive;
  archive.Path = zip;
  OpenZip(archive);
  for (size_t i : entries) {
    if (abort_) break;
    HandleEntry(medium, i, &archive);
  }
  archive.Reader.Close();
  if (!archive.LocalCopy.IsEmpty()) DeleteFile_(archive.LocalCopy, 100);
}

void RecoveryRun::OpenZip(OpenArchive& archive) {
  MyCString local = archive.Path;
  if (archive.Path.IsEmpty()) {
    archive.OpenError = ERROR_FILE_NOT_FOUND;
    return;
  }
  if (IsRemoteLocation(archive.Path) && !CopyToLocal(archive, local)) return;
  int code = archive.Reader.OpenReadOnly(local);
  if (code == 0 && !archive.Reader.IsOpen()) code = ERROR_FILE_NOT_FOUND;
  if (code == ERROR_PATH_NOT_FOUND) code = ERROR_FILE_NOT_FOUND;
  archive.OpenError = code;
  // The stored password first; one that does not fit is refused and the next one asked for.
  if (code == 0 && !passwords_.empty()) archive.Reader.SetPassword(passwords_.front());
  archive.NextPassword = 1;
}

bool RecoveryRun::CopyToLocal(OpenArchive& archive, MyCString& local) {
  const MyCString temp = TempDir();
  if (temp.IsEmpty()) return true;
  const std::string name = archive.Path.str().substr(archive.Path.str().rfind('\\') + 1);
  local = temp + name.c_str();
  if (!CopyFile_(archive.Path, local, nullptr)) {
    archive.OpenError = static_cast<int>(GetLastError() ? GetLastError() : 40);
    MyCString line;
    line.Format("Error %d copying file >%s< to >%s<\r\n", archive.OpenError, archive.Path.str().c_str(),
                local.str().c_str());
    Log(line.str());
    DeleteFile_(local, 100);
    return false;
  }
  archive.LocalCopy = local;
  return true;
}

MyCString RecoveryRun::TempDir() {
  if (!env_.TempDir.IsEmpty()) return GetWithTrailingBackslash(env_.TempDir);
  const MyCString t = GetTempDirectory();
  return t.IsEmpty() ? t : GetWithTrailingBackslash(t);
}

bool RecoveryRun::Extract(OpenArchive& archive, const MyCString& entry) {
  if (archive.OpenError != 0 || entry.IsEmpty()) {
    SetLastError(archive.OpenError ? static_cast<DWORD>(archive.OpenError) : DWORD{ERROR_FILE_NOT_FOUND});
    LogUnzipFailure(entry, archive);
    return false;
  }
  bool secondTry = false;
  for (;;) {
    ArchiveReader::Stored stored;
    const int code = archive.Reader.ReadEntry(
        entry,
        [this](const void* data, size_t size) {
          if (Stopped() || !dest_->Write(data, size)) return false;
          TellProgress(size);
          return true;
        },
        stored);
    if (code == 0) {
      const struct timespec when = {static_cast<time_t>(stored.modified), 0};
      // An entry of an older part stores no mode: the restored file is the user's alone.
      return dest_->Commit(when, RestoredMode(stored.mode >= 0 ? static_cast<mode_t>(stored.mode) : 0600),
                          stored.owner, stored.group);
    }
    const DWORD writeError = GetLastError();
    if (code == 86 && NextPassword(archive) && dest_->Rewind()) continue;
    if (code != 86 && !secondTry && !Stopped() && dest_->Rewind()) {
      // A medium or a disk that failed once often answers a moment later.
      secondTry = true;
      WaitMilliseconds(kSecondExtractionWaitMs);
      continue;
    }
    SetLastError(code == ERROR_CANCELLED && !Stopped() ? writeError : static_cast<DWORD>(code));
    if (code == ERROR_PATH_NOT_FOUND) SetLastError(ERROR_FILE_NOT_FOUND);
    LogUnzipFailure(entry, archive);
    return false;
  }
}

bool RecoveryRun::NextPassword(OpenArchive& archive) {
  for (;;) {
    MyCString password;
    if (archive.NextPassword < passwords_.size()) {
      password = passwords_[archive.NextPassword++];
    } else if (!noMorePasswords_) {
      password = env_.Ui.AskZipPassword(archive.Path);
      if (!password.IsEmpty()) passwords_.push_back(password);
      archive.NextPassword = passwords_.size();
    }
    if (password.IsEmpty()) {
      noMorePasswords_ = true;
      return false;
    }
    if (archive.Reader.SetPassword(password)) return true;
  }
}

void RecoveryRun::LogUnzipFailure(const MyCString& entry, const OpenArchive& archive) {
  const DWORD code = GetLastError();
  Log("*** 3: Unable to Unzip File >" + entry.str() + "< from File >" + archive.Path.str() + "<\r\n");
  SetLastError(code);
}
