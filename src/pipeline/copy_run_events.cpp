/*
 * Each hook gets a neutral body, and the two copying hooks pass the work straight back to the loop
 * or ZIP output handed in as an argument, so a caller can call them without testing for null.
 */
#include "pipeline/copy_run_events.h"

#include "pipeline/copy_loop.h"
#include "pipeline/zip_output.h"

void CopyRunEvents::ReportError(DWORD, const MyCString&, const MyCString&, const MyCString&) {}

void CopyRunEvents::JudgeChange(FileRecord*, ULONGLONG, VersionRecord*) {}

BOOL CopyRunEvents::CopyFile(const MyCString& source, const MyCString& target, CopyLoop& loop) {
  return loop.CopyChecked(source, target);
}

BOOL CopyRunEvents::DeleteFileVersions(FileRecord*) { return FALSE; }

void CopyRunEvents::DeleteEmptiedBackupDates(int) {}

BOOL CopyRunEvents::CopyZipPart(const MyCString& staged, const MyCString& target, ZipOutput& output) {
  return output.CopyPartPlainly(staged, target);
}

void CopyRunEvents::ShowPhaseText() {}

void CopyRunEvents::AddThinningEntries(CStringList&) {}

CopyRunEvents& CopyRunEvents::None() {
  // Built on the first call and shared by later callers, which is harmless as the class holds no
  // data.
  static CopyRunEvents none;
  return none;
}
