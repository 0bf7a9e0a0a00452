#include "pipeline/copy_run_events.h"

#include "pipeline/copy_loop.h"

void CopyRunEvents::ReportError(DWORD, const MyCString&, const MyCString&, const MyCString&) {}

void CopyRunEvents::JudgeChange(FileRecord*, ULONGLONG, VersionRecord*) {}

BOOL CopyRunEvents::CopyFile(const MyCString& source, const MyCString& target, CopyLoop& loop) {
  return loop.CopyChecked(source, target);
}

BOOL CopyRunEvents::DeleteFileVersions(FileRecord*) { return FALSE; }

void CopyRunEvents::DeleteEmptiedBackupDates(int) {}

CopyRunEvents& CopyRunEvents::None() {
  static CopyRunEvents none;
  return none;
}
