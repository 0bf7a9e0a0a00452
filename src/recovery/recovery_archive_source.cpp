/*
 * Opens ZIP parts, through a temporary copy where the location is remote, and finds passwords for
 * them. A part goes through OpenZip, then NextPassword as often as a password is refused, then
 * Close. The password list is shared by the run, while each part keeps its own position in it.
 */
#include "recovery/recovery_archive_source.h"

#include "base/path_strings.h"
#include "fileio/crc_copy.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/temp_directory.h"
#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"

namespace {

// A removable, CD, network or FTP location: its archives are read from a local copy.
bool IsRemoteLocation(const MyCString& path) {
  if (!FileSystemFor(path).Characteristics().randomAccess || path.Left(2) == "\\\\") return true;
  const UINT type = GetDriveTypeA(path.Left(3).str().c_str());
  return type == DRIVE_REMOVABLE || type == DRIVE_CDROM || type == DRIVE_REMOTE;
}

}  // namespace

RecoveryArchiveSource::RecoveryArchiveSource(RecoveryUi& ui, RecoveryRunReport& report, const MyCString& tempDir,
                                             std::vector<MyCString> passwords)
    : ui_(ui), report_(report), tempDir_(tempDir), passwords_(std::move(passwords)) {}

void RecoveryArchiveSource::OpenZip(OpenArchive& archive) {
  MyCString local = archive.Path;
  if (archive.Path.IsEmpty()) {
    archive.OpenError = ERROR_FILE_NOT_FOUND;
    return;
  }
  // Without a temporary folder CopyToLocal returns true and leaves `local` alone, so the part is
  // read in place.
  if (IsRemoteLocation(archive.Path) && !CopyToLocal(archive, local)) return;
  int code = archive.Reader.OpenReadOnly(local);
  if (code == 0 && !archive.Reader.IsOpen()) code = ERROR_FILE_NOT_FOUND;
  if (code == ERROR_PATH_NOT_FOUND) code = ERROR_FILE_NOT_FOUND;
  archive.OpenError = code;
  // The stored password first; one that does not fit is refused and the next one asked for.
  if (code == 0 && !passwords_.empty()) archive.Reader.SetPassword(passwords_.front());
  // Password 0 was set above, so the search goes on at 1; with an empty list that leads straight
  // to the user.
  archive.NextPassword = 1;
}

void RecoveryArchiveSource::Close(OpenArchive& archive) {
  archive.Reader.Close();
  // LocalCopy is set only after a complete copy, so a part read in place is not deleted.
  if (!archive.LocalCopy.IsEmpty()) DeleteFile_(archive.LocalCopy, 100);
}

bool RecoveryArchiveSource::CopyToLocal(OpenArchive& archive, MyCString& local) {
  const MyCString temp = TempDir();
  if (temp.IsEmpty()) return true;
  // "E:\Set\Part1.zip" gives "Part1.zip"; without a backslash rfind returns npos, npos + 1 is 0
  // and the whole name stays.
  const std::string name = archive.Path.str().substr(archive.Path.str().rfind('\\') + 1);
  local = temp + name.c_str();
  if (!CopyFile_(archive.Path, local, nullptr)) {
    // The fallback keeps OpenError from being 0, which would pass for success.
    archive.OpenError = static_cast<int>(GetLastError() ? GetLastError() : 40);
    MyCString line;
    line.Format("Error %d copying file >%s< to >%s<\r\n", archive.OpenError, archive.Path.str().c_str(),
                local.str().c_str());
    report_.Log(line.str());
    DeleteFile_(local, 100);
    return false;
  }
  archive.LocalCopy = local;
  return true;
}

MyCString RecoveryArchiveSource::TempDir() {
  if (!tempDir_.IsEmpty()) return GetWithTrailingBackslash(tempDir_);
  const MyCString t = GetTempDirectory();
  return t.IsEmpty() ? t : GetWithTrailingBackslash(t);
}

bool RecoveryArchiveSource::NextPassword(OpenArchive& archive) {
  for (;;) {
    MyCString password;
    if (archive.NextPassword < passwords_.size()) {
      password = passwords_[archive.NextPassword++];
    } else if (!noMorePasswords_) {
      password = ui_.AskZipPassword(archive.Path);
      if (!password.IsEmpty()) passwords_.push_back(password);
      // Moves past the password just entered, so this part does not try it twice; later parts meet
      // it in the list.
      archive.NextPassword = passwords_.size();
    }
    // An empty password ends the search here and stops the questions for the whole run.
    if (password.IsEmpty()) {
      noMorePasswords_ = true;
      return false;
    }
    if (archive.Reader.SetPassword(password)) return true;
  }
}

void RecoveryArchiveSource::LogUnzipFailure(const MyCString& entry, const OpenArchive& archive) {
  // Logging may change the last error, which the caller still has to report.
  const DWORD code = GetLastError();
  report_.Log("*** 3: Unable to Unzip File >" + entry.str() + "< from File >" + archive.Path.str() + "<\r\n");
  SetLastError(code);
}
