// A copy to the medium that failed (copy_failures.h).
#include "archiving/copy_failures.h"

#include "base/error_texts.h"
#include "fileio/file_queries.h"
#include "fileio/screen_paths.h"
#include "platform/errors/errors.h"

namespace archiving {

MyCString NotArchivedLine(const MyCString& path, DWORD code) {
  MyCString text;
  text.Format(">%s<  Error %u (%s)", static_cast<LPCTSTR>(path), static_cast<unsigned>(code),
              static_cast<LPCTSTR>(GetErrorText(code)));
  return text;
}

bool MediumLost(RunContext& run, const MyCString& labelPath, DWORD code) {
  const bool full = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
  // The label file is the medium's own: when it is gone, so is the medium (unmounted, pulled).
  const bool gone = !full && !labelPath.IsEmpty() && !ExistsOnDisk(labelPath, FALSE);
  if (!full && !gone) return false;
  run.report.NoteError(code);
  MyCString text;
  text.Format(full ? "*** The medium is full (Error %u: %s): %s" : "*** The medium is no longer reachable (Error %u: %s): %s",
              static_cast<unsigned>(code), static_cast<LPCTSTR>(GetErrorText(code)),
              static_cast<LPCTSTR>(ShownPath(run.dest)));
  run.report.results.push_back(text);
  run.report.AddError(text, code);
  return true;
}

}  // namespace archiving
