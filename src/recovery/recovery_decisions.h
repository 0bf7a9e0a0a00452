#pragma once
// Where a restored file goes inside the destination, and whether a taken name is overwritten:
// the request's choices, the answers given during the run ("Yes" for the file, "Yes to all" and
// "No to all" for the names after it), else the user's. Under the record of an unfinished restore
// (recovery/restore_record.h) a taken name is asked about only where the user changed it: one
// whose bytes are no stored version's under a version's time is that restore's damaged copy,
// replaced without a question, and one that holds the version being restored already is left as
// it stands (the run tells which, `CheckDamage`).
#include <functional>
#include <set>
#include <string>

#include "base/day_numbers.h"
#include "fileio/folder_copies.h"
#include "recovery/recovery_request.h"
#include "recovery/recovery_target.h"
#include "recovery/recovery_ui.h"

class RecoveryDecisions {
 public:
  struct Target : RecoveryTarget {
    MyCString path;  // destination + relative, for messages and the report
  };

  // kStop: the user cancelled the run at the question; kKeep: what stands holds the version
  // being restored already, left as it is.
  enum class Decision { kCopy, kSkip, kStop, kKeep };
  // What stands at a taken name where an unfinished restore may have written: the user's (or
  // what cannot be told), that restore's damaged copy, or the version being restored, whole.
  enum class Standing { kOther, kDamaged, kRestored };

  // `dateText` is appended to the names when the request asks for it.
  RecoveryDecisions(RecoveryUi& ui, const RecoveryRequest& request, const std::string& dateText);

  // The recovered folder without a trailing backslash.
  const std::string& Folder() const { return folder_; }

  // Where the file of `dirPath` (with its closing backslash) and `name` goes; FALSE (with the
  // error) when it cannot go anywhere safe.
  bool TargetFor(const std::string& dirPath, const std::string& name, Target& t) const;
  // Whether `file`, whose version `slot` is restored and whose name `existing` takes in the
  // destination, is written over it.
  Decision DecideOverwrite(const Target& t, FileId file, VersionSlot slot, const FolderWriter::Existing& existing);
  // What stands at a taken name for the version `slot` of `file`.
  using DamageCheck =
      std::function<Standing(const Target& t, FileId file, VersionSlot slot, const FolderWriter::Existing& existing)>;
  void CheckDamage(DamageCheck damaged) { damaged_ = std::move(damaged); }

 private:
  // The user's answer to the question for a taken name, kept for the names after it.
  Decision AskOverwrite(const Target& t, FileId file, bool readOnly);

  RecoveryUi& ui_;
  const RecoveryRequest& request_;
  const std::string folder_;
  const MyCString destination_;
  const std::string dateText_;
  std::set<FileId> confirmed_;
  DamageCheck damaged_;
  bool overwriteAll_ = false, overwriteNone_ = false, overwriteProtected_ = false, protectedNone_ = false;
};
