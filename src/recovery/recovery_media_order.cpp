// The orders in which a recovery run visits the media, and the grouping of one medium's
// pending versions into unpacked ones and ZIP parts.
#include <algorithm>
#include <utility>

#include "base/path_strings.h"
#include "browser/storage_paths.h"
#include "recovery/medium_identification.h"
#include "recovery/recovery_run_steps.h"

void RecoveryRun::DefaultOrder() {
  RestorePresentMedia();
  bool round = false;
  while (!abort_ && !Stopped()) {
    const std::vector<ArchiveMediumRecord*> missing = MissingMedia();
    if (missing.empty()) return;
    MyCString chosen;
    if (!AskForMissing(missing, round, chosen)) return;
    round = true;
    for (ArchiveMediumRecord* m : missing) {
      const MyCString original = m->DatPath;
      if (!FindMissing(*m, chosen)) continue;
      round = false;
      if (RestoreFromMedium(m->Index) && m->DatPath != original) StoreMediumLocation(*m);
      break;
    }
  }
}

void RecoveryRun::RestorePresentMedia() {
  if (sel_.Pending.HasWork(0)) RestoreFromMedium(0);
  if (!request_.ShowExternal) return;
  for (auto& [index, record] : env_.Media) {
    if (abort_) break;
    int ask = 0;
    if (index > 0 && sel_.Pending.HasWork(index) && IdentifyMedium(*record, ask, false, env_.Ui, env_.Media))
      RestoreFromMedium(index);
  }
}

std::vector<ArchiveMediumRecord*> RecoveryRun::MissingMedia() {
  std::vector<ArchiveMediumRecord*> missing;
  for (auto& [index, record] : env_.Media)
    if (index > 0 && sel_.Pending.HasWork(index)) missing.push_back(record);
  std::stable_sort(missing.begin(), missing.end(), [this](const ArchiveMediumRecord* a, const ArchiveMediumRecord* b) {
    return sel_.Pending.Entries(a->Index).size() > sel_.Pending.Entries(b->Index).size();
  });
  return missing;
}

bool RecoveryRun::AskForMissing(const std::vector<ArchiveMediumRecord*>& missing, bool round, MyCString& chosen) {
  ArchiveMediumRecord& first = *missing.front();
  if (missing.size() > 1) {
    bool differentPaths = false;
    std::vector<MyCString> rows;
    for (ArchiveMediumRecord* m : missing) {
      differentPaths |= !IsSamePath(m->DatPath, first.DatPath);
      MyCString row;
      row.Format("%d\t%s\t%s", m->Index, MediumTimeText(m->Time).c_str(), m->Comment.str().c_str());
      rows.push_back(row);
    }
    const char letter = round ? FindRemovableMediumDrive(&first, env_.Media) : ' ';
    if (!env_.Ui.ChooseMediaPath(rows, round ? 3 : 2, letter, differentPaths ? MyCString() : first.DatPath, chosen))
      StopByUser();
    chosen = GetWithoutTrailingBackslash(chosen);
  } else {
    int ask = 2;
    if (!IdentifyMedium(first, ask, round, env_.Ui, env_.Media)) StopByUser();
  }
  return !Stopped();
}

bool RecoveryRun::FindMissing(ArchiveMediumRecord& medium, const MyCString& chosen) {
  const MyCString original = medium.DatPath;
  if (!chosen.IsEmpty()) medium.DatPath = chosen;
  int ask = 0;
  if (IdentifyMedium(medium, ask, false, env_.Ui, env_.Media)) return true;
  // A removable medium may sit in another drive than the one it was archived from.
  const char letter = FindRemovableMediumDrive(&medium, env_.Media);
  if (letter != ' ' && !medium.DatPath.IsEmpty() && medium.DatPath[0] != letter) {
    medium.DatPath.SetAt(0, letter);
    if (IdentifyMedium(medium, ask, false, env_.Ui, env_.Media)) return true;
  }
  medium.DatPath = original;
  return false;
}

void RecoveryRun::OldestMediaOrder() {
  std::vector<ArchiveMediumRecord*> byTime{&primary_};
  for (auto& [index, record] : env_.Media)
    if (index > 0) byTime.push_back(record);
  std::stable_sort(byTime.begin(), byTime.end(), [](const ArchiveMediumRecord* a, const ArchiveMediumRecord* b) {
    return a->Time < b->Time;
  });
  ArchiveMediumRecord* initial = request_.ShowExternal ? FirstPresentMedium() : nullptr;
  size_t at = 0;
  ArchiveMediumRecord* current = initial ? initial : byTime.front();
  passCount_ = 0;
  while (passCount_ < static_cast<int>(byTime.size())) {
    ++passCount_;
    if (sel_.Pending.HasWork(current->Index)) {
      int ask = 3;
      if (!IdentifyMedium(*current, ask, false, env_.Ui, env_.Media)) {
        if (ask == 1)
          SkipMedium(*current);
        else
          StopByUser();
        if (Stopped()) break;
      } else {
        RestoreFromMedium(current->Index);
        if (abort_) break;
      }
    }
    if (initial) {
      initial = nullptr;
      --passCount_;
      at = 0;
    } else {
      at = (at + 1) % byTime.size();
    }
    current = byTime[at];
  }
}

ArchiveMediumRecord* RecoveryRun::FirstPresentMedium() {
  for (auto& [index, record] : env_.Media) {
    int ask = 0;
    if (index > 0 && sel_.Pending.HasWork(index) && IdentifyMedium(*record, ask, false, env_.Ui, env_.Media))
      return record;
  }
  return nullptr;
}

void RecoveryRun::SkipMedium(ArchiveMediumRecord& medium) {
  bool moved = false;
  const std::vector<PendingEntry> entries = sel_.Pending.Entries(medium.Index);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].Live) continue;
    const CIndexVersion* v = view_->Resolve(entries[i].Version);
    if (v) moved |= QueueNextCopy(*view_, entries[i].Version.Slot, request_, env_.Media, sel_.Pending) >= 0;
    sel_.Pending.Remove(medium.Index, i);
  }
  passCount_ = 0;
  if (!moved) StopByUser();
  if (report_.Enabled()) report_.Append(SkippedMediumLine(medium));
}

bool RecoveryRun::RestoreFromMedium(int medium) {
  const int copiedBefore = out_.Copied;
  while (!abort_ && sel_.Pending.HasWork(medium)) {
    std::vector<size_t> unpacked;
    std::vector<std::pair<MyCString, std::vector<size_t>>> archives;
    const std::vector<PendingEntry>& entries = sel_.Pending.Entries(medium);
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].Live) continue;
      const CIndexVersion* v = view_->Resolve(entries[i].Version);
      if (!v || v->ZipPart < 0) {
        unpacked.push_back(i);
        continue;
      }
      const MyCString zip = GetVersionZipPath(*view_, entries[i].Version.Slot, Record(medium));
      auto group = std::find_if(archives.begin(), archives.end(), [&](const auto& g) { return g.first == zip; });
      if (group == archives.end()) group = archives.insert(archives.end(), {zip, {}});
      group->second.push_back(i);
    }
    RestoreUnpacked(medium, unpacked);
    for (auto& [zip, list] : archives) {
      if (abort_) break;
      RestoreFromArchive(medium, zip, list);
    }
  }
  return out_.Copied > copiedBefore;
}
