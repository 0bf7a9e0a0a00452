#pragma once
// Where a restored file goes inside the destination, and whether a taken name is overwritten:
// the request's choices, the answers given during the run ("Yes" for the file, "Yes to all" and
// "No to all" for the names after it), else the user's. A taken name that an unfinished restore
// may have left damaged (recovery/restore_record.h) and whose bytes are no stored version's is
// replaced without a question (the run tells which, `Damaged`).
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

  // kStop: the user cancelled the run at the question.
  enum class Decision { kCopy, kSkip, kStop };

  // `dateText` is appended to the names when the request asks for it.
  RecoveryDecisions(RecoveryUi& ui, const RecoveryRequest& request, const std::string& dateText);

  // The recovered folder without a trailing backslash.
  const std::string& Folder() const { return folder_; }

  // Where the file of `dirPath` (with its closing backslash) and `name` goes; FALSE (with the
  // error) when it cannot go anywhere safe.
  bool TargetFor(const std::string& dirPath, const std::string& name, Target& t) const;
  // Whether `file`, whose version was saved at `saveTime` and whose name `existing` takes in the
  // destination, is written over it.
  Decision DecideOverwrite(const Target& t, FileId file, MinuteNumber saveTime, const FolderWriter::Existing& existing);
  // Whether what stands at a taken name is an unfinished restore's damaged copy of `file`.
  using DamageCheck = std::function<bool(const Target& t, FileId file, const FolderWriter::Existing& existing)>;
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
