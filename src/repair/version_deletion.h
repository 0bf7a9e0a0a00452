#pragma once
// Deleting chosen primary versions of selected files. Versions stored as plain files are deleted
// at once from their date directories; versions inside ZIP parts are queued for CXMaintenance
// ("-ZipFile" with " DelFile"); the removal of their entries from the database copies in the
// destination is queued too (" RemInDB" under "-DstPath", or under the ZIP block of part 000),
// and so is the removal of emptied date directories ("-ReEmDir"). Then the versions leave the
// index, the database parts are rewritten, the copy log gets a report and CXMaintenance starts.
//
// A stored file path built from the index stays inside its date directory. Only versions really
// deleted (or queued in a batch file that took them) leave the index and get " RemInDB"; a file
// that resists is reported. Versions on external media are never touched.
#include <vector>

#include "base/day_numbers.h"
#include "browser/version_index.h"
#include "repair/operation_context.h"

// The worker; the caller holds the semaphore, which the worker releases at every end.
// `dates`: the chosen backup dates (null: all dates).
void DeleteFileVersionsWorker(OperationContext& ctx, const std::vector<FileId>& selected,
                              const std::vector<DayNumber>* dates);

// Completes a node's pending lines for ZIP parts: per backup date, the " DelFile" names of its
// "-ZipFile" blocks become " RemInDB" lines (after " SrcPath" + `sourcePath`) under the block
// of ZIP part 000 of that date, which is added when missing.
void AddZipDatabaseRemovals(std::vector<MyCString>& lines, const MyCString& sourcePath);

// Lowers the stored volume of the first primary-backup entry of `date` by the kilobytes deleted
// from that day; the day keeps at least 1, and its archived part stays within its volume, as
// the line's format wants (the day still holds what was not deleted).
void LowerPrimaryBackupVolume(SourcePathIndexRecord& node, DayNumber date, ULONGLONG deletedKB);

// The path of a file below its source path (a file without name: its directory's last part).
MyCString RelativePathOf(const IndexView& view, FileId file);
