// One entry of a recovery run: its target, its copy (RecoveryCopy), and the outcome (copied,
// skipped, another copy to try, not recoverable, the run's end) counted and reported.
#include <algorithm>

#include "base/day_numbers.h"
#include "base/error_texts.h"
#include "browser/storage_paths.h"
#include "platform/errors/errors.h"
#include "recovery/recovery_run_steps.h"

void RecoveryRun::HandleEntry(int medium, size_t entry, OpenArchive* archive) {
  if (!sel_.Pending.Entries(medium)[entry].Live) return;
  order_.Progressed();
  const VersionHandle handle = sel_.Pending.Entries(medium)[entry].Version;
  const CIndexVersion* v = view_->Resolve(handle);
  if (!v) {
    sel_.Pending.Remove(medium, entry);
    return;
  }
  const CIndexFileNode& file = view_->File(v->File);
  if (report_.VersionLists()) report_.Log(report_.VersionList(*view_, v->File, handle.Slot));
  const ArchiveMediumRecord* record = Record(medium);
  const MyCString stored = GetVersionFilePath(*view_, handle.Slot, record);
  // A ZIP entry's name is relative to its part: the part's own path is what lies on a drive.
  if (!SourceReachable(archive ? archive->Path : stored)) return;
  Target target;
  SetLastError(0);
  bool copied = false, pathError = false;
  RecoveryCopy::Left left = RecoveryCopy::Left::kNothing;
  if (!MakeTarget(file, target)) {
    pathError = true;
  } else {
    copied = copy_.Restore(target, v->File, handle.Slot, stored, archive, left);
  }
  std::string outcome;
  if (left == RecoveryCopy::Left::kNotAllowed) {
    ++out_.Skipped;
    outcome = "   Not copied because it has not been allowed to overwrite existing file";
  } else if (left == RecoveryCopy::Left::kWhole) {
    // An unfinished restore wrote it whole: it is restored.
    ++out_.Copied;
    ++keptWhole_;
    outcome = "    Already restored in   " + targetShown_.FolderOf(target.path.str());
  } else if (copied) {
    outcome = CountCopied(medium, entry, target);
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

bool RecoveryRun::MakeTarget(const CIndexFileNode& file, Target& t) {
  if (decisions_.TargetFor(view_->Dir(file.Parent).Path, file.Name, t)) {
    NoteFolder(t);
    return true;
  }
  if (GetLastError() == kErrorOutsideFolder) {
    const std::string& dirPath = view_->Dir(file.Parent).Path;
    const std::string& folder = decisions_.Folder();
    report_.Log("*** Path-Error: >" + folder + "< != >" + dirPath.substr(0, std::min(dirPath.size(), folder.size())) +
        "<\r\n");
    SetLastError(kErrorOutsideFolder);
  }
  return false;
}

std::string RecoveryRun::CountCopied(int medium, size_t entry, const Target& target) {
  ++out_.Copied;
  std::string line = "    Copied to   " + targetShown_.FolderOf(target.path.str());
  // A copy of the same time stood in for one that was missing: when it is of an earlier backup
  // date, its bytes may be older than the version chosen, and the user is told.
  const PendingEntry& e = sel_.Pending.Entries(medium)[entry];
  const auto missing = missingCopies_.find(e.Ring);
  const CIndexVersion* v = view_->Resolve(e.Version);
  if (missing != missingCopies_.end() && v && v->BackupDate < missing->second) {
    ++out_.Older;
    out_.OlderFiles.push_back(ReportedPath(target.Full));
    line += "\r\n   *** Restored from an older backup (" + FormatIsoDay(v->BackupDate).str() + "): the copy of " +
            FormatIsoDay(missing->second).str() + " is missing";
  }
  return line;
}

void RecoveryRun::Conclude(int medium, size_t entry, bool zipped, const OpenArchive* archive, const MyCString& stored,
                          const std::string& outcome) {
  if (sel_.Pending.Entries(medium)[entry].Live) sel_.Pending.Remove(medium, entry);
  if (report_.Enabled()) {
    std::string block = MediumSourceText(medium, Record(medium));
    if (zipped) block += (archive ? storedShown_.PathOf(archive->Path.str()) : std::string()) + " :\r\n" + std::string(17, ' ');
    block += storedShown_.PathOf(stored.str()) + "\r\n" + outcome + "\r\n";
    report_.Log(block);
  }
  if (Stopped() || fatal_) abort_ = true;
}

// The drive or share a stored copy or its ZIP part lies on answers; checked once per drive in a
// run. A gone medium, an unplugged disk or an unmounted share ends the run with its message
// rather than listing every file of it as lost.
bool RecoveryRun::SourceReachable(const MyCString& place) {
  if (copy_.Reachable(place)) return true;
  const DWORD code = GetLastError() ? GetLastError() : ERROR_NOT_READY;
  out_.LastError = code;
  report_.Log("*** Source Access Error >" + place.str() + "<\r\n     " + GetErrorText(code).str() + "\r\n\r\n");
  env_.Ui.ShowMessage("The path for the recovery source >" + ReportedPath(place.str()) + "<\ncan not be accessed.\n\n" +
                          GetErrorText(code, TRUE),
                      true);
  fatal_ = true;
  out_.FatalError = true;
  abort_ = true;
  return false;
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
      const int ring = sel_.Pending.Entries(medium)[entry].Ring;
      retried = sel_.Pending.Unlink(medium, entry);
      const CIndexVersion* v = view_->Resolve(sel_.Pending.Entries(medium)[entry].Version);
      if (retried && v) {
        DayNumber& newest = missingCopies_.try_emplace(ring, v->BackupDate).first->second;
        newest = std::max(newest, v->BackupDate);
      }
    }
    if (retried) {
      std::string line = "   *** Error trying to copy to   " + targetShown_.FolderOf(target.path.str()) + "\r\n       " + text +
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
  const std::string full = ReportedPath(target.Full);
  out_.FailedFiles.push_back(full + "\t" + GetErrorText(code, TRUE).str());
  report_.ListFailure(full, code);
}
