#include "recovery/recovery_copy.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "base/waits.h"
#include "fileio/directories.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "platform/errors/errors.h"

namespace {

constexpr size_t kRunBufferSize = 1000000;
constexpr int kSecondExtractionWaitMs = 100;

}  // namespace

RecoveryCopy::RecoveryCopy(const RecoveryRequest& request, RecoveryDecisions& decisions,
                           RecoveryArchiveSource& archives, RecoveryStop& stop, Progress progress)
    : request_(request), decisions_(decisions), archives_(archives), stop_(stop), progress_(std::move(progress)) {}

bool RecoveryCopy::Open(const MyCString& destination) {
  if (FileSystemFor(destination).MakeDirectories(destination + "\\") <= 0) dest_.reset();
  else dest_ = FileSystemFor(destination).OpenWrite(destination, WriteOptions::BelowFolder()).Take<FolderWriter>();
  if (dest_) buffer_.resize(kRunBufferSize);
  return dest_ != nullptr;
}

bool RecoveryCopy::Restore(const Target& target, FileId file, VersionSlot slot, const MyCString& stored,
                           OpenArchive* archive, Left& left) {
  if (archive && archive->OpenError == 0 && archive->Reader.IsSpecialEntry(stored)) {
    // A link that another tool packed: nothing is made for it, the report names it.
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return false;
  }
  bool asNew = false;
  for (;;) {
    if (!BeginTarget(target, file, slot, left, asNew)) return false;
    const bool copied = archive ? Extract(*archive, stored) : CopyStored(stored);
    if (copied) return true;
    const DWORD code = GetLastError();
    dest_->Discard();
    SetLastError(code);
    // A name free when the copy began and taken when it was to be named: another restore into
    // the folder named it meanwhile. Once more, under the rules for a taken name.
    if (!asNew || code != ERROR_FILE_EXISTS) return false;
  }
}

bool RecoveryCopy::Reachable(const MyCString& place) {
  if (KnownReachable(place)) return true;
  if (!IsDriveReachable(place)) return false;
  if (place[1] == ':') reachedDrives_.insert(static_cast<char>(std::toupper(static_cast<unsigned char>(place[0]))));
  return true;
}

bool RecoveryCopy::KnownReachable(const MyCString& place) const {
  // A server path or a name relative to something names no drive to ask.
  if (!NamesDriveOrShare(place)) return true;
  return place[1] == ':' && reachedDrives_.count(static_cast<char>(std::toupper(static_cast<unsigned char>(place[0])))) > 0;
}

void RecoveryCopy::Watch::Written(size_t bytes) { copy_.TellProgress(bytes); }

void RecoveryCopy::TellProgress(uint64_t bytes) {
  const uint64_t told = std::min(bytes, progressOwed_);
  progressOwed_ -= told;
  if (bytes > told && progress_) progress_(bytes - told);
}

bool RecoveryCopy::BeginTarget(const Target& t, FileId file, VersionSlot slot, Left& left, bool& asNew) {
  // After a name found taken at its naming only the rules for a taken name.
  if (!asNew) {
    if (dest_->Begin(t.Names, false)) {
      asNew = true;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  asNew = false;
  FolderWriter::Existing existing;
  if (!dest_->Inspect(t.Names, existing)) existing = FolderWriter::Existing();
  const RecoveryDecisions::Decision decision = decisions_.DecideOverwrite(t, file, slot, existing);
  if (decision == RecoveryDecisions::Decision::kStop) stop_.StopByUser();
  if (decision != RecoveryDecisions::Decision::kCopy) {
    left = decision == RecoveryDecisions::Decision::kKeep ? Left::kWhole : Left::kNotAllowed;
    return false;
  }
  return dest_->Begin(t.Names, true) != FALSE;
}

bool RecoveryCopy::Extract(OpenArchive& archive, const MyCString& entry) {
  if (archive.OpenError != 0 || entry.IsEmpty()) {
    SetLastError(archive.OpenError ? static_cast<DWORD>(archive.OpenError) : DWORD{ERROR_FILE_NOT_FOUND});
    archives_.LogUnzipFailure(entry, archive);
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
    if (code == 86 && archives_.NextPassword(archive) && dest_->Rewind()) continue;
    if (code != 86 && !secondTry && !Stopped() && dest_->Rewind()) {
      // A medium or a disk that failed once often answers a moment later.
      secondTry = true;
      WaitMilliseconds(kSecondExtractionWaitMs);
      continue;
    }
    SetLastError(code == ERROR_CANCELLED && !Stopped() ? writeError : static_cast<DWORD>(code));
    if (code == ERROR_PATH_NOT_FOUND) SetLastError(ERROR_FILE_NOT_FOUND);
    archives_.LogUnzipFailure(entry, archive);
    return false;
  }
}

bool RecoveryCopy::CopyStored(const MyCString& stored) {
  if (stored.IsEmpty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  FileSystem& fs = FileSystemFor(stored);
  // A file system with a reader of its own (a local disk) is read through it, its folder kept
  // open from the file before.
  if (FileReader* reader = source_.For(stored))
    return CopyLocalFile(*reader, *dest_, buffer_, stored, request_.RemoveWriteProtection, watch_) != FALSE;
  FileStatus status;
  if (!fs.Stat(stored, &status)) return false;
  if (status.IsFolder()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // A copy on a server keeps no mode of its own (nor one whose mode is not told): the restored
  // file is the user's alone.
  unsigned mode = 0600;
  long owner = -1, group = -1;
  if (fs.KeepsAttributes() && status.mode >= 0) {
    mode = static_cast<unsigned>(status.mode);
    owner = status.owner;
    group = status.group;
  }
  ULONGLONG size = 0;
  std::unique_ptr<FileHandle> in = fs.OpenRead(stored, ReadPurpose::kPlain, &size).Take<FileHandle>();
  if (!in) return false;
  const bool ok = PumpBlocks(*dest_, buffer_, watch_, [&](size_t* got) {
    DWORD read = 0;
    const bool done = in->Read(buffer_.data(), static_cast<DWORD>(buffer_.size()), &read);
    *got = read;
    return done;
  });
  if (!ok) {
    LastErrorKeeper keep;
    in->Abort();
    return false;
  }
  // A transfer that broke off shows only when the file is closed.
  if (!in->Close()) return false;
  const ULONGLONG ticks = (static_cast<ULONGLONG>(status.lastWrite.dwHighDateTime) << 32) | status.lastWrite.dwLowDateTime;
  const struct timespec modified = {static_cast<time_t>(platform::UnixFromFileTime(status.lastWrite)),
                                    static_cast<long>(ticks % 10000000ULL) * 100};
  return dest_->Commit(modified, RestoredMode(mode & 07777), owner, group);
}


mode_t RecoveryCopy::RestoredMode(mode_t stored) const {
  return request_.RemoveWriteProtection ? stored | S_IWUSR : stored;
}
