#pragma once
// The backup password of the copy program: read once, when the run starts, from the stored
// text `VP` of the parameter set's Settings (scrambled, as hexadecimal pairs) and held in
// memory for the ZIP output. The copy program never asks for a password and never stores one;
// a missing or damaged stored text leaves the password empty (the ZIP output then asks whether
// to go on without protection). The password never reaches a log, a trace or a message.
#include "base/mycstring.h"

class CopyApplication;

class BackupPasswordManager {
 public:
  // Reads and decodes `VP` of the current parameter set.
  explicit BackupPasswordManager(CopyApplication* owner);
  // Holds `storedText` decoded (tests, and callers that read the value themselves).
  BackupPasswordManager(CopyApplication* owner, const MyCString& storedText);
  ~BackupPasswordManager();
  BackupPasswordManager(const BackupPasswordManager&) = delete;
  BackupPasswordManager& operator=(const BackupPasswordManager&) = delete;

  // The held password; `askFlag` is kept for callers that would ask, the copy program never does.
  MyCString GetPassword(BOOL askFlag = TRUE) const;
  bool HasPassword() const { return !password_.IsEmpty(); }

 private:
  CopyApplication* owner_;
  MyCString password_;
};
