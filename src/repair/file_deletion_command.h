#pragma once
// The browser's command that deletes stored versions of what the user chose in the file list
// (and, from the directory tree, of a whole source path): refused during a copy run, the
// question all / only some, for only some the scan of the database parts the choice reaches and
// the choice of dates, then the worker. Versions on external media never reach the worker, even
// when every date is marked.
//
// The command runs on the browser's operation thread; its questions go through the prompts. The
// walks over the index hold its read lock and end at once on the browser's stop flag.
#include <atomic>
#include <functional>
#include <vector>

#include "base/day_numbers.h"
#include "browser/version_index.h"
#include "repair/operation_context.h"

// What the user chose: the directory the file list shows and its selected rows.
struct FileDeletionSelection {
  DirId Current = kNoNode;
  std::vector<DirId> Dirs;    // selected directory rows (a directory contributes all below it)
  std::vector<FileId> Files;  // selected file rows
  int RowCount = 0;           // selected rows of the list
  MyCString RowText;          // the one selected row's text
  bool RowIsDirectory = false;
  // The whole source path `Current` (the tree's Delete): every entry counts as selected.
  bool SourcePathMode = false;
  // The browser lists its dates oldest first.
  bool OldestFirst = false;
};

// The file records of the selection; lowers `oldestPart` to the database part of each one's
// oldest date. Empty once `stop` is set.
std::vector<FileId> CollectSelectedFiles(const IndexView& view, const FileDeletionSelection& selection,
                                         int& oldestPart, const std::atomic<bool>& stop);
// TRUE when the decision can be a plain Yes/No: every part the selection reaches is loaded
// (from `firstLoadedPart` on) and its primary versions are of one date (or there are none).
bool SelectionHasSingleDate(const IndexView& view, const FileDeletionSelection& selection, int firstLoadedPart,
                            const std::atomic<bool>& stop);

// The dates offered for the choice: those of the primary versions of the selection, ascending;
// whether a chosen entry has versions on external media.
struct DeletionDates {
  std::vector<DayNumber> Dates;
  bool External = false;
  int Count = 0;  // a file counts 1, a directory 2 (one file alone names itself in the message)
};
DeletionDates CollectDeletionDates(const IndexView& view, const FileDeletionSelection& selection);

// The whole command. `deleteSourcePath` carries the source-path mode's answer all on (the
// deletion of the source path).
void OnDeleteFile(OperationContext& ctx, const FileDeletionSelection& selection,
                  const std::function<void(const MyCString& sourcePath)>& deleteSourcePath);
