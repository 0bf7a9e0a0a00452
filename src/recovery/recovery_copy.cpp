// One entry of a recovery run: its stored copy checked, copied or extracted into its target,
// and the outcome (copied, skipped, another copy to try, not recoverable, the run's end)
// counted and reported.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "base/error_texts.h"
#include "browser/storage_paths.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "platform/errors/errors.h"
#include "platform/files/guarded_folders.h"
#include "recovery/recovery_run_steps.h"

void RecoveryRun::RunWatch::Written(size_t bytes) { run_.TellProgress(bytes); }

void RecoveryRun::TellProgress(uint64_t bytes) {
  const uint64_t told = std::min(bytes, progressOwed_);
  progressOwed_ -= told;
  if (bytes > told && env_.Progress) env_.Progress(bytes - told);
}

void RecoveryRun::HandleEntry(int medium, size_t entry, OpenArchive* archive) {
  if (!sel_.Pending.Entries(medium)[entry].Live) return;
  passCount_ = 0;
  const VersionHandle handle = sel_.Pending.Entries(medium)[entry].Version;
  const CIndexVersion* v = view_->Resolve(handle);
  if (!v) {
    sel_.Pending.Remove(medium, entry);
    return;
  }
  const CIndexFileNode& file = view_->File(v->File);
  if (settings_.Enabled && settings_.VersionLists) Log(VersionList(v->File, handle.Slot));
  const ArchiveMediumRecord* record = Record(medium);
  const MyCString stored = GetVersionFilePath(*view_, handle.Slot, record);
  if (!SourceReachable(stored)) return;
  Target target;
  SetLastError(0);
  bool copied = false, skipped = false, pathError = false;
  if (!MakeTarget(file, target)) {
    pathError = true;
  } else if (archive && archive->OpenError == 0 && archive->Reader.IsSpecialEntry(stored)) {
    // A link that another tool packed: nothing is made for it, the report names it.
    SetLastError(ERROR_CANT_ACCESS_FILE);
  } else if (BeginTarget(target, v->File, skipped)) {
    copied = archive ? Extract(*archive, stored) : CopyStored(stored);
    if (!copied) {
      const DWORD code = GetLastError();
      dest_->Discard();
      SetLastError(code);
    }
  }
  std::string outcome;
  if (skipped) {
    ++out_.Skipped;
    outcome = "   Not copied because it has not been allowed to overwrite existing file";
  } else if (copied) {
    outcome = CountCopied(target);
  } else {
    DWORD code = GetLastError() ? GetLastError() : 40;
    if (code == ERROR_PATH_NOT_FOUND) code = ERROR_FILE_NOT_FOUND;
    if (code == ERROR_CANCELLED && Stopped()) {
      // A stopped copy is no restore: the version stays pending and the old file as it was.
      abort_ = true;
      return;
    }
    outcome = Failed(medium, entry, handle.Slot, target, code, pathError);
  }
  Conclude(medium, entry, v->ZipPart >= 0, archive, stored, outcome);
}

std::string RecoveryRun::CountCopied(const Target& target) {
  ++out_.Copied;
  ++processed_;
  return "    Copied to   " + ReportedFolder(target.path.str());
}

void RecoveryRun::Conclude(int medium, size_t entry, bool zipped, const OpenArchive* archive, const MyCString& stored,
                          const std::string& outcome) {
  if (sel_.Pending.Entries(medium)[entry].Live) sel_.Pending.Remove(medium, entry);
  if (settings_.Enabled) {
    std::string block = MediumSourceText(medium, Record(medium));
    if (zipped) block += (archive ? ReportedPath(archive->Path.str()) : std::string()) + " :\r\n" + std::string(17, ' ');
    block += ReportedPath(stored.str()) + "\r\n" + outcome + "\r\n";
    Log(block);
  }
  if (Stopped() || fatal_) abort_ = true;
}

// The drive or share a stored copy lies on answers; checked once per drive in a run. A gone
// medium, an unplugged disk or an unmounted share ends the run with its message rather than
// listing every file of it as lost.
bool RecoveryRun::SourceReachable(const MyCString& stored) {
  if (KnownReachable(stored)) return true;
  const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(stored[0])));
  if (IsDriveReachable(stored)) {
    if (drive != '\\') reachedDrives_.insert(drive);
    return true;
  }
  const DWORD code = GetLastError() ? GetLastError() : ERROR_NOT_READY;
  out_.LastError = code;
  Log("*** Source Access Error >" + stored.str() + "<\r\n     " + GetErrorText(code).str() + "\r\n\r\n");
  env_.Ui.ShowMessage("The path for the recovery source >" + ReportedPath(stored.str()) + "<\ncan not be accessed.\n\n" +
                          GetErrorText(code, TRUE),
                      true);
  fatal_ = true;
  out_.FatalError = true;
  abort_ = true;
  return false;
}

bool RecoveryRun::KnownReachable(const MyCString& stored) const {
  if (stored.GetLength() < 2 || (stored[1] != '\\' && stored[1] != ':')) return true;
  return reachedDrives_.count(static_cast<char>(std::toupper(static_cast<unsigned char>(stored[0])))) > 0;
}

std::string RecoveryRun::Failed(int medium, size_t entry, VersionSlot slot, const Target& target, DWORD code,
                                bool pathError) {
  out_.LastError = code;
  const std::string text = GetErrorText(code).str();
  const bool fileError = IsFileError(code) != FALSE;
  if (!pathError && fileError && !IsFileDataError(code)) {
    int next = -1;
    bool retried;
    if (request_.OldestMedia) {
      next = QueueNextCopy(*view_, slot, request_, env_.Media, sel_.Pending);
      retried = next >= 0;
    } else {
      retried = sel_.Pending.Unlink(medium, entry);
    }
    if (retried) {
      std::string line = "   *** Error trying to copy to   " + ReportedFolder(target.path.str()) + "\r\n       " + text +
                         "    ===== Retry other version";
      if (request_.OldestMedia && next != medium) line += " on medium " + std::to_string(next);
      return line;
    }
  }
  if (pathError || fileError || IsFileDataError(code)) {
    ListNotRecoverable(target, code);
  } else {
    fatal_ = true;
    out_.FatalError = true;
  }
  return "   *** Copy Error: " + text;
}

void RecoveryRun::ListNotRecoverable(const Target& target, DWORD code) {
  ++out_.Failed;
  ++processed_;
  const std::string full = ReportedPath(target.Full);
  out_.FailedFiles.push_back(full + "\t" + GetErrorText(code, TRUE).str());
  if (failedColumn_ < static_cast<int>(full.size()) + 2) failedColumn_ = static_cast<int>(full.size()) + 8;
  const size_t column = static_cast<size_t>(std::min(failedColumn_, 71));
  failedReport_.push_back(full + std::string(column > full.size() ? column - full.size() : 0, ' ') + GetErrorText(code).str());
}

bool RecoveryRun::CopyStored(const MyCString& stored) {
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
  // A copy on a server keeps no mode of its own: the restored file is the user's alone.
  unsigned mode = 0600;
  long owner = -1, group = -1;
  if (fs.KeepsAttributes() && !GetOwnerAndMode(stored, &mode, &owner, &group)) return false;
  ULONGLONG size = 0;
  std::unique_ptr<FileHandle> in = fs.OpenRead(stored, &size);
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


mode_t RecoveryRun::RestoredMode(mode_t stored) const {
  return request_.RemoveWriteProtection ? stored | S_IWUSR : stored;
}
