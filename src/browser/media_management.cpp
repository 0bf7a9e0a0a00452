/*
 * Runs the removal of archive media in two steps with a scan between them. OnManageMedia lets the
 * user choose and starts the scan; DeleteChosenMedia then takes the media out of the index and the
 * media map, saves the list and requests the database rewrites. UserStop links the two: the first
 * step clears it, and if it is set by the time of the second, nothing is deleted.
 */
#include "browser/media_management.h"

#include <algorithm>

#include "browser/media_list.h"
#include "browser/medium_versions.h"

std::vector<int> OnManageMedia(BrowserState& state, BrowserUi& ui, IndexScanner& scanner) {
  state.UserStop = false;
  std::vector<const ArchiveMediumRecord*> rows;
  {
    std::lock_guard<std::mutex> lock(state.MediaMutex);
    for (auto& [n, m] : state.Media)
      if (n != 0 && m->StoredInDataBase) rows.push_back(m.get());
  }
  // Newest medium first, then by comment; equal keys in number order.
  std::stable_sort(rows.begin(), rows.end(), [](const ArchiveMediumRecord* a, const ArchiveMediumRecord* b) {
    if (a->Time != b->Time) return b->Time < a->Time;
    return a->Comment.CompareNoCase(b->Comment) < 0;
  });
  if (rows.empty()) {
    ui.ShowMessage(LoadStr(2392), BrowserUi::kInformation);
    return {};
  }
  std::vector<int> chosen = ui.ChooseMediaToDelete(rows);
  if (!chosen.empty()) scanner.StartInternalScan(true, true);
  return chosen;
}

void DeleteChosenMedia(VersionIndex& index, BrowserState& state, BrowserUi& ui, DatabaseWriter& writer,
                       const std::vector<int>& media) {
  if (state.UserStop || media.empty()) return;
  ui.SetWaitCursor(true);
  std::vector<SourcePathIndexRecord*> touched;
  // An empty range to begin with, widened by each medium found: parts 12 to 15 and 20 to 21 give
  // 12 to 21.
  int first = 9999, last = 0;
  {
    IndexEditor ed = index.Edit();
    for (int k : media) {
      if (k <= 0) continue;
      // The part range must be read before the record is erased below.
      ArchiveMediumRecord* m = state.FindMedium(k);
      if (m) {
        first = std::min(first, m->FirstPart);
        last = std::max(last, m->LastPart);
      }
      for (DirId root : std::vector<DirId>(ed.Roots())) ed.Media().RemoveMediumVersions(root, k, &touched);
      for (size_t i = 1; i <= ed.DataBaseNodeCount(); ++i) RemoveMediaPath(*ed.DataBaseNode(static_cast<uint16_t>(i)), k);
      ed.UnregisterMedium(k);
      std::lock_guard<std::mutex> lock(state.MediaMutex);
      state.Media.erase(k);
    }
    // Once, after the last medium: RemoveMediumVersions leaves the folders' external dates as they
    // were.
    ed.Media().RebuildExternalDates();
  }
  if (first > last) first = 0, last = 9999;  // media whose parts are unknown: every part
  // Takes MediaMutex itself, so the lock above has to be released by now.
  WriteMediaListToRegistry(state);
  ui.RefreshLists();
  for (SourcePathIndexRecord* node : touched) writer.RequestDatabaseWrite(node, first, last);
  ui.SetWaitCursor(false);
}
