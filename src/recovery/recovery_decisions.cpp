/*
 * Works out where a restored file goes and settles whether a taken name is written over. Fixed
 * choices of the request and earlier answers are tried first, and the user is asked only when they
 * leave the case open. The answers live in the object, so one instance has to serve all files of a
 * run.
 */
#include "recovery/recovery_decisions.h"

#include "base/date_time.h"
#include "base/path_strings.h"
#include "platform/errors/errors.h"

RecoveryDecisions::RecoveryDecisions(RecoveryUi& ui, const RecoveryRequest& request, const std::string& dateText)
    : ui_(ui),
      request_(request),
      folder_(GetWithoutTrailingBackslash(request.Folder).str()),
      destination_(GetWithoutTrailingBackslash(request.Destination)),
      dateText_(request.AppendDate ? dateText : "") {}

bool RecoveryDecisions::TargetFor(const std::string& dirPath, const std::string& name, Target& t) const {
  const BOOL made = MakeRecoveryTarget(folder_, dirPath, name, dateText_, t);
  // Kept across the string building below, which may change the last error; the run reads it after
  // a FALSE.
  const DWORD code = GetLastError();
  t.path = destination_ + "\\" + t.Relative.c_str();
  SetLastError(code);
  return made != FALSE;
}

RecoveryDecisions::Decision RecoveryDecisions::DecideOverwrite(const Target& t, FileId file, VersionSlot slot,
                                                               const FolderWriter::Existing& existing) {
  // Leave to overwrite protected files covers ordinary ones too and comes before the damage check,
  // so kKeep is never returned under it.
  if (!existing.exists || request_.OverwriteProtected || overwriteProtected_)
    return Decision::kCopy;
  // Ahead of the "No to all" test, so that a damaged copy is still replaced after that answer.
  if (damaged_ && !existing.folder) {
    switch (damaged_(t, file, slot, existing)) {
      case Standing::kDamaged:
        return Decision::kCopy;
      case Standing::kRestored:
        return Decision::kKeep;
      case Standing::kOther:
        break;
    }
  }
  if (overwriteNone_) return Decision::kSkip;
  const bool confirmed = confirmed_.count(file) > 0;
  // "Yes to all" for ordinary files does not reach a read-only one: without an answer for
  // protected files it is asked about.
  if (existing.readOnly) {
    if (protectedNone_) return Decision::kSkip;
    if (confirmed) return Decision::kCopy;
  } else if (request_.OverwriteAll || overwriteAll_ || confirmed) {
    return Decision::kCopy;
  }
  return AskOverwrite(t, file, existing.readOnly);
}

RecoveryDecisions::Decision RecoveryDecisions::AskOverwrite(const Target& t, FileId file, bool readOnly) {
  switch (ui_.AskOverwrite(t.path, readOnly)) {
    case RecoveryUi::kCancel:
      return Decision::kStop;
    case RecoveryUi::kYesToAll:
      overwriteAll_ = true;
      if (readOnly) overwriteProtected_ = true;
      return Decision::kCopy;
    case RecoveryUi::kYes:
      confirmed_.insert(file);
      return Decision::kCopy;
    // Given at a read-only file, this spares only read-only ones; given at an ordinary file, it
    // skips those as well, since `overwriteNone_` is tested first.
    case RecoveryUi::kNoToAll:
      (readOnly ? protectedNone_ : overwriteNone_) = true;
      return Decision::kSkip;
    default:
      return Decision::kSkip;
  }
}
