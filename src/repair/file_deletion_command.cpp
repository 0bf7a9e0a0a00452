/*
 * Runs the browser's delete command from the user's answers to the start of the deletion worker.
 * The selection is first read for its dates, which decides between a plain Yes/No and the question
 * all or only some. The second path may load older database parts, because the dates it offers
 * come from the index in memory. Each look at the index sits in its own block, so the read lock is
 * released before a prompt, a scan or the worker starts. The copy semaphore is taken last, just
 * before the worker.
 */
#include "repair/file_deletion_command.h"

#include <algorithm>

#include "browser/reader_support.h"
#include "fileio/screen_paths.h"
#include "repair/operation_texts.h"
#include "repair/version_deletion.h"

namespace {

// The walk of CollectSelectedFiles: a directory reached below the current one counts whole.
void CollectBelow(const IndexView& view, DirId dir, std::vector<FileId>* files, int& oldestPart,
                  const std::atomic<bool>& stop) {
  // An explicit stack replaces recursion, so a deep tree costs no call stack. The directory pushed
  // last is visited first, so the files do not come out in display order.
  std::vector<DirId> todo{dir};
  while (!todo.empty() && !stop) {
    const CIndexDirNode& node = view.Dir(todo.back());
    todo.pop_back();
    for (FileId f : node.Files) {
      // A null `files` means the caller wants only the oldest part and no list.
      if (files) files->push_back(f);
      const RangeList& ranges = view.File(f).PresenceRanges;
      // The first range is taken as the oldest, which relies on the ranges being in ascending
      // order. A file without ranges leaves `oldestPart` as it is.
      if (!ranges.empty()) oldestPart = std::min(oldestPart, PartOfDay(ranges.front().From));
    }
    todo.insert(todo.end(), node.SubDirs.begin(), node.SubDirs.end());
  }
}

void Walk(const IndexView& view, const FileDeletionSelection& selection, std::vector<FileId>* files, int& oldestPart,
          const std::atomic<bool>& stop) {
  if (selection.Current == kNoNode) return;
  // The rows in `Files` and `Dirs` are ignored here: the files directly in `Current` and
  // everything below it count.
  if (selection.SourcePathMode) return CollectBelow(view, selection.Current, files, oldestPart, stop);
  for (FileId f : selection.Files) {
    if (stop) return;
    if (files) files->push_back(f);
    const RangeList& ranges = view.File(f).PresenceRanges;
    if (!ranges.empty()) oldestPart = std::min(oldestPart, PartOfDay(ranges.front().From));
  }
  for (DirId d : selection.Dirs) CollectBelow(view, d, files, oldestPart, stop);
}

// One selected directory gives 2412 for Yes/No and 2987 for all or some; three selected rows give
// 2414 or 2989. A row count of 0 also takes the plural text.
int QuestionId(const FileDeletionSelection& selection, bool yesNo) {
  if (selection.SourcePathMode) return yesNo ? 2411 : 2986;
  if (selection.RowCount != 1) return yesNo ? 2414 : 2989;
  return selection.RowIsDirectory ? (yesNo ? 2412 : 2987) : (yesNo ? 2413 : 2988);
}

// The question: the warning, then the text by case (the source path or the one row named).
MyCString QuestionText(const FileDeletionSelection& selection, const IndexView& view, int id) {
  // `Current` must be a real directory here, which OnDeleteFile checks before it asks for the
  // text.
  if (selection.SourcePathMode)
    return OperationText(2410) + OperationText(id, ScreenPathOf(MyCString(view.Dir(selection.Current).Path.c_str())));
  if (selection.RowCount != 1) return OperationText(2410) + OperationText(id);
  return OperationText(2410) + OperationText(id, selection.RowText);
}

// Takes the semaphore and runs the worker; FALSE when the semaphore was refused.
bool StartFileDeletion(OperationContext& ctx, const FileDeletionSelection& selection,
                       const std::vector<DayNumber>* dates) {
  // The ids are gathered under the read lock into a list of their own, so the worker starts
  // without this lock. The oldest part is needed for the call but not used afterwards.
  std::vector<FileId> files;
  {
    IndexReader view = ctx.Index.Read();
    int oldestPart = 9999;
    files = CollectSelectedFiles(view, selection, oldestPart, ctx.State.UserStop);
  }
  // After a stop the list is empty, which must not pass for an empty selection; the result is
  // false here too.
  if (ctx.State.UserStop) return false;
  // This comes before the state and the controls are touched, so a refusal leaves both as they
  // were. The user has then already been told.
  if (!AcquireOperationSemaphore(ctx)) return false;
  ctx.State.OperationType = 9;
  ctx.State.OperationRunning = true;
  ctx.Ui.EnableControls(false);
  DeleteFileVersionsWorker(ctx, files, dates);
  ctx.Ui.EnableControls(true);
  return true;
}

}  // namespace

std::vector<FileId> CollectSelectedFiles(const IndexView& view, const FileDeletionSelection& selection,
                                         int& oldestPart, const std::atomic<bool>& stop) {
  std::vector<FileId> files;
  Walk(view, selection, &files, oldestPart, stop);
  // A half-filled list is dropped so that no caller acts on part of the selection; `oldestPart`
  // may already have been lowered.
  if (stop) files.clear();
  return files;
}

bool SelectionHasSingleDate(const IndexView& view, const FileDeletionSelection& selection, int firstLoadedPart,
                            const std::atomic<bool>& stop) {
  int oldestPart = 9999;
  const std::vector<FileId> files = CollectSelectedFiles(view, selection, oldestPart, stop);
  // Versions in parts not loaded cannot be seen, so one date cannot be claimed. With parts loaded
  // from 15 on and an oldest part of 12, the answer is false.
  if (oldestPart < firstLoadedPart) return false;
  DayNumber seen = -1;
  for (FileId f : files)
    for (VersionSlot s : view.File(f).Versions) {
      const CIndexVersion& v = view.Version(s);
      if (v.Medium != kMediumPrimary) continue;
      // Dates 100, 100, 103 end the search at the third version; -1 in `seen` stands for no
      // primary version so far.
      if (seen >= 0 && v.BackupDate != seen) return false;
      seen = v.BackupDate;
    }
  // A set stop flag also ends here, because the file list is then empty. The caller has to test
  // the flag before it uses the answer.
  return true;
}

DeletionDates CollectDeletionDates(const IndexView& view, const FileDeletionSelection& selection) {
  DeletionDates out;
  if (selection.Current == kNoNode) return out;
  std::vector<FileId> files = selection.Files;
  std::vector<DirId> dirs = selection.Dirs;
  // The direct content of `Current` takes the place of the selected rows, so both modes share the
  // loops below.
  if (selection.SourcePathMode) {
    files = view.Dir(selection.Current).Files;
    dirs = view.Dir(selection.Current).SubDirs;
  }
  for (FileId f : files) {
    for (VersionSlot s : view.File(f).Versions) {
      const CIndexVersion& v = view.Version(s);
      if (v.Medium == kMediumPrimary)
        out.Dates.push_back(v.BackupDate);
      else if (v.Medium > 0)
        out.External = true;
    }
    out.Count += 1;
  }
  // Directories are not walked: the date sets kept in their nodes stand in for all that lies below
  // them.
  for (DirId d : dirs) {
    const CIndexDirNode& node = view.Dir(d);
    out.Dates.insert(out.Dates.end(), node.PrimaryDates.begin(), node.PrimaryDates.end());
    if (!node.ExternalDates.empty()) out.External = true;
    out.Count += 2;
  }
  // unique removes equal neighbours only, so the sort must come first. The binary search in
  // OnDeleteFile needs the ascending order as well.
  std::sort(out.Dates.begin(), out.Dates.end());
  out.Dates.erase(std::unique(out.Dates.begin(), out.Dates.end()), out.Dates.end());
  return out;
}

void OnDeleteFile(OperationContext& ctx, const FileDeletionSelection& selection,
                  const std::function<void(const MyCString& sourcePath)>& deleteSourcePath) {
  // An early refusal that spares the user the questions. A copy run may still start while they are
  // open, so the semaphore decides later.
  if (ctx.State.Host.IsCopyRunning()) {
    ctx.Prompts.Tell(5075, OperationText(5075), OperationPrompts::kInformation);
    return;
  }
  if (selection.Current == kNoNode) return;
  bool single;
  MyCString text, sourcePath;
  {
    IndexReader view = ctx.Index.Read();
    single = SelectionHasSingleDate(view, selection, ctx.State.ScannedFirstPart, ctx.State.UserStop);
    text = QuestionText(selection, view, QuestionId(selection, single));
    sourcePath = MyCString(view.Dir(selection.Current).Path.c_str());
  }
  // A stop during the walk makes `single` meaningless, so it is tested before any question
  // appears.
  if (ctx.State.UserStop) return;
  const int id = QuestionId(selection, single);
  bool all;
  if (single) {
    if (ctx.Prompts.Ask(id, text, OperationPrompts::kNo) == OperationPrompts::kNo) return;
    all = true;
  } else {
    const OperationPrompts::Answer a = ctx.Prompts.AskAllOrSome(id, text);
    if (a == OperationPrompts::kCancel) return;
    all = a == OperationPrompts::kYes;
  }
  if (all) {
    if (selection.SourcePathMode) {
      if (deleteSourcePath) deleteSourcePath(sourcePath);
      return;
    }
    StartFileDeletion(ctx, selection, nullptr);
    return;
  }
  // Only some: the parts the choice reaches are loaded first.
  int oldestPart = 9999;
  {
    IndexReader view = ctx.Index.Read();
    Walk(view, selection, nullptr, oldestPart, ctx.State.UserStop);
  }
  if (ctx.State.UserStop) return;
  // With parts loaded from 15 on and an oldest part of 12, parts from 12 on are scanned. The dates
  // are collected afterwards under a new read lock, so they include what was just loaded.
  if (oldestPart < ctx.State.ScannedFirstPart) {
    ctx.Scanner.StopBackgroundScan();
    ctx.Scanner.Scan(OperationScan(oldestPart, 9999));
    ctx.Ui.RefreshLists();
    if (ctx.State.UserStop) return;
  }
  DeletionDates offered;
  {
    IndexReader view = ctx.Index.Read();
    offered = CollectDeletionDates(view, selection);
  }
  // No primary version is left to delete: either the selection exists on external media only, or
  // nothing was found at all.
  if (offered.Dates.empty()) {
    if (offered.External) {
      const int which = offered.Count == 1 ? 2419 : 3906;
      ctx.Prompts.Tell(which, OperationText(which) + OperationText(3911), OperationPrompts::kInformation);
    } else {
      ctx.Prompts.Tell(2992, OperationText(2992), OperationPrompts::kError);
    }
    return;
  }
  std::vector<DayNumber> dates = offered.Dates;
  // Only the copy for display is turned round; `offered.Dates` stays ascending for the search
  // below.
  if (!selection.OldestFirst) std::reverse(dates.begin(), dates.end());
  const size_t offeredCount = dates.size();
  if (!ctx.Prompts.ChooseDates(dates)) return;
  // Only dates that were offered count.
  std::erase_if(dates, [&](DayNumber d) { return !std::binary_search(offered.Dates.begin(), offered.Dates.end(), d); });
  // Duplicates must go before the sizes are compared. With three dates offered, a returned 5, 5, 7
  // would otherwise count as three and delete all dates.
  std::sort(dates.begin(), dates.end());
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  if (dates.empty()) {
    ctx.Prompts.Tell(2993, OperationText(2993), OperationPrompts::kInformation);
    return;
  }
  // Every date marked means all dates; external versions stay out either way (the worker takes
  // primary versions only).
  StartFileDeletion(ctx, selection, dates.size() == offeredCount ? nullptr : &dates);
}
