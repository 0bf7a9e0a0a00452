// Where a restored file goes inside the destination, and whether a taken name is overwritten:
// the request's choices, the answers given during the run, else the user's.
#include <algorithm>

#include "platform/errors/errors.h"
#include "recovery/recovery_run_steps.h"

bool RecoveryRun::TargetFor(const CIndexFileNode& file, Target& t) const {
  const BOOL made = MakeRecoveryTarget(folder_, view_->Dir(file.Parent).Path, file.Name,
                                       request_.AppendDate ? sel_.DateText.str() : "", t);
  const DWORD code = GetLastError();
  t.path = destination_ + "\\" + t.Relative.c_str();
  SetLastError(code);
  return made != FALSE;
}

bool RecoveryRun::MakeTarget(const CIndexFileNode& file, Target& t) {
  if (TargetFor(file, t)) return true;
  if (GetLastError() == kErrorOutsideFolder) {
    const std::string& dirPath = view_->Dir(file.Parent).Path;
    report_.Log("*** Path-Error: >" + folder_ + "< != >" + dirPath.substr(0, std::min(dirPath.size(), folder_.size())) +
        "<\r\n");
    SetLastError(kErrorOutsideFolder);
  }
  return false;
}

bool RecoveryRun::BeginTarget(const Target& t, FileId file, bool& skipped) {
  if (dest_->Begin(t.Names, false)) return true;
  if (GetLastError() != ERROR_FILE_EXISTS) return false;
  if (DecideOverwrite(t, file) == Decision::kSkip) {
    skipped = true;
    return false;
  }
  return dest_->Begin(t.Names, true) != FALSE;
}

RecoveryRun::Decision RecoveryRun::DecideOverwrite(const Target& t, FileId file) {
  FolderWriter::Existing existing;
  if (!dest_->Inspect(t.Names, existing) || !existing.exists || request_.OverwriteProtected || overwriteProtected_)
    return Decision::kCopy;
  if (overwriteNone_) return Decision::kSkip;
  const bool confirmed = confirmed_.count(file) > 0;
  if (existing.readOnly) {
    if (protectedNone_) return Decision::kSkip;
    if (confirmed) return Decision::kCopy;
  } else if (request_.OverwriteAll || overwriteAll_ || confirmed) {
    return Decision::kCopy;
  }
  return AskOverwrite(t, file, existing.readOnly);
}

RecoveryRun::Decision RecoveryRun::AskOverwrite(const Target& t, FileId file, bool readOnly) {
  switch (env_.Ui.AskOverwrite(t.path, readOnly)) {
    case RecoveryUi::kCancel:
      StopByUser();
      return Decision::kSkip;
    case RecoveryUi::kYesToAll:
      overwriteAll_ = true;
      if (readOnly) overwriteProtected_ = true;
      return Decision::kCopy;
    case RecoveryUi::kYes:
      confirmed_.insert(file);
      return Decision::kCopy;
    case RecoveryUi::kNoToAll:
      (readOnly ? protectedNone_ : overwriteNone_) = true;
      return Decision::kSkip;
    default:
      return Decision::kSkip;
  }
}
