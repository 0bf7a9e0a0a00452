#pragma once
// The file being handled, in the Display value ProcessedFile while the display program shows
// the run's details. Whether it does is read at most once a second, not for every file.
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class CopyApplication;

class ProcessedFileDisplay {
 public:
  explicit ProcessedFileDisplay(CopyApplication& app) : app_(app) {}
  void Show(const MyCString& path);
  // Empties the value when this phase wrote it.
  void Clear();

 private:
  CopyApplication& app_;
  bool details_ = false;
  bool checked_ = false;
  DWORD checkedAt_ = 0;
  bool written_ = false;
};
