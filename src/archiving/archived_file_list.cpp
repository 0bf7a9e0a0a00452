// The archived-file list of one day (archived_file_list.h).
#include "archiving/archived_file_list.h"

#include "archiving/copy_marking.h"
#include "archiving/work_folders.h"
#include "base/error_texts.h"
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "catalog/destination_files.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/path_checks.h"
#include "fileio/server_paths.h"
#include "fileio/temp_directory.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"

namespace archiving {

// A path with a "\..\" or "\.\" segment counts as outside even when it begins with the date
// directory, since such a segment can lead out again, as in dateDir\..\other\file.
bool ArchivedFileList::OutsideDateDir(const MyCString& path) const {
  return !IsPathInside(dateDir_, path) || path.Find("\\..\\") >= 0 || path.Find("\\.\\") >= 0;
}

// What gets set up depends on two options. Without AllDays, earlier_ exists and collects the old
// lines; with marking on one medium, list_ opens the new list as well. If neither holds, nothing
// is read or written.
void ArchivedFileList::Open(const MyCString& dateDir, const MyCString& dirName, bool replaced) {
  dateDir_ = dateDir;
  const bool listed = run_.options.Marking() && run_.options.oneMedium;
  if (!listed && run_.options.AllDays()) return;
  if (!run_.options.AllDays()) earlier_ = std::make_unique<CHashStringList>(100);
  if (!listed) return;
  const MyCString list = dateDir_ + "\\" + kArchivedFilesName;
  MyCString old = list;
  if (FileSystemFor(dateDir_).Characteristics().cheapReadBack && !IsNetworkPath(dateDir_)) {
    newListPath_ = MakeTempSiblingName(list);
  } else {
    const MyCString work = WorkDirectory() + dirName + "\\" + kArchivedFilesName;
    FileSystemFor(work).MakeDirectories(work);
    // Emptied first, so a missing old list or a failed copy skips the reading below instead of
    // opening the list on the destination directly.
    old.Empty();
    if (ExistsOnDisk(list, FALSE)) {
      if (CopyFileSimple(list, work)) old = work;
      else openError_ = GetLastError();
    }
    newListPath_ = MakeTempSiblingName(work);
    inTemp_ = true;
  }
  list_ = std::make_unique<COutFile>();
  if (!list_->Init(newListPath_, FALSE, 64 * 1024)) {
    // The fallback code keeps openError_ nonzero even when the system reports no error, because
    // zero means the list opened well.
    openError_ = GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
    run_.report.NoteError(openError_);
    run_.report.AddError("*** Open file >" + newListPath_ + "< not possible (" + GetErrorText(openError_) + ")",
             openError_);
    // Without list_, Add does nothing, but the old lines are still read into earlier_.
    list_.reset();
  }
  if (replaced || old.IsEmpty() || !ExistsOnDisk(old, FALSE)) return;
  CInFile in;
  if (!in.Init(old)) {
    openError_ = GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
    return;
  }
  MyCString line;
  while (!in.m_bEOF) {
    in.ReadLine(line);
    if (line.IsEmpty() || OutsideDateDir(line)) continue;  // names are data: stay in the day
    if (earlier_) earlier_->Add(line);
    if (list_) {
      // Old lines are carried over, so the list that replaces the old one covers earlier media
      // too.
      list_->WriteLine(line);
      hasContent_ = true;
    }
  }
  in.Close();
  if (inTemp_) DeleteFile_(old, 100);
}

ListOutcome ArchivedFileList::Finish() {
  ListOutcome out;
  const MyCString list = dateDir_ + "\\" + kArchivedFilesName;
  if (list_) {
    // Closed before the outcome names the file, which is later renamed or copied.
    list_->Close();
    list_.reset();
    if (ExistsOnDisk(list, FALSE)) out.oldList = list;
    if (hasContent_) {
      out.replacement = {newListPath_, list};
      out.byCopy = inTemp_;
    }
    out.tempFile = newListPath_;
  } else if (run_.options.Marking() && !openError_) {
    DeleteFile_(list, 100);
  }
  // Reported only when the new list really takes the place of one that failed to open or be
  // copied.
  if (hasContent_ && openError_) out.markingError = openError_;
  return out;
}

}  // namespace archiving
