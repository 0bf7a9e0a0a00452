/*
 * Leads a restore from medium to medium: the pending set, only read here, tells which media have
 * work, and `Visits` does the copying and changes that set. One loop serves what is present and
 * then asks for the rest; the other goes round all media by time. The second loop ends by
 * `passCount_`, which `Progressed` and a skipped medium set back to 0, so the run has to report
 * its progress during the visit.
 */
#include "recovery/recovery_media_order.h"

#include <algorithm>

#include "base/path_strings.h"
#include "recovery/medium_identification.h"
#include "recovery/recovery_report.h"

RecoveryMediaOrder::RecoveryMediaOrder(Visits& visits, RecoveryUi& ui, const RecoveryRequest& request,
                                       const MediaMap& media, ArchiveMediumRecord& primary, const PendingSet& pending,
                                       RecoveryStop& stop)
    : visits_(visits), ui_(ui), request_(request), media_(media), primary_(primary), pending_(pending), stop_(stop) {}

void RecoveryMediaOrder::Run() {
  if (request_.OldestMedia)
    OldestMediaOrder();
  else
    DefaultOrder();
}

void RecoveryMediaOrder::DefaultOrder() {
  RestorePresentMedia();
  bool round = false;
  while (!visits_.Aborted() && !Stopped()) {
    // Listed anew each time, because a visit can finish entries or move them to another medium.
    const std::vector<ArchiveMediumRecord*> missing = MissingMedia();
    if (missing.empty()) return;
    MyCString chosen;
    if (!AskForMissing(missing, round, chosen)) return;
    // Stays true only when none of the missing media was found after the question, which changes
    // how the next question is put.
    round = true;
    for (ArchiveMediumRecord* m : missing) {
      const MyCString original = m->DatPath;
      if (!FindMissing(*m, chosen)) continue;
      round = false;
      // `FindMissing` leaves the place it found in the record; a new place is stored only once
      // something was restored from it.
      if (visits_.RestoreFromMedium(m->Index) && m->DatPath != original) StoreMediumLocation(*m);
      break;
    }
  }
}

void RecoveryMediaOrder::RestorePresentMedia() {
  if (pending_.HasWork(0)) visits_.RestoreFromMedium(0);
  if (!request_.ShowExternal) return;
  for (auto& [index, record] : media_) {
    if (visits_.Aborted()) break;
    int ask = 0;
    // Identification comes last in the condition, so media without pending versions are not looked
    // for.
    if (index > 0 && pending_.HasWork(index) && IdentifyMedium(*record, ask, false, ui_, media_))
      visits_.RestoreFromMedium(index);
  }
}

std::vector<ArchiveMediumRecord*> RecoveryMediaOrder::MissingMedia() {
  std::vector<ArchiveMediumRecord*> missing;
  for (auto& [index, record] : media_)
    if (index > 0 && pending_.HasWork(index)) missing.push_back(record);
  std::stable_sort(missing.begin(), missing.end(), [this](const ArchiveMediumRecord* a, const ArchiveMediumRecord* b) {
    return pending_.Entries(a->Index).size() > pending_.Entries(b->Index).size();
  });
  return missing;
}

bool RecoveryMediaOrder::AskForMissing(const std::vector<ArchiveMediumRecord*>& missing, bool round, MyCString& chosen) {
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
    const char letter = round ? FindRemovableMediumDrive(&first, media_) : ' ';
    // A path is suggested only when all the missing media share it; otherwise the suggestion is
    // empty.
    if (!ui_.ChooseMediaPath(rows, round ? 3 : 2, letter, differentPaths ? MyCString() : first.DatPath, chosen))
      StopByUser();
    chosen = GetWithoutTrailingBackslash(chosen);
  } else {
    int ask = 2;
    if (!IdentifyMedium(first, ask, round, ui_, media_)) StopByUser();
  }
  return !Stopped();
}

bool RecoveryMediaOrder::FindMissing(ArchiveMediumRecord& medium, const MyCString& chosen) {
  const MyCString original = medium.DatPath;
  // Identification works on the record, so the chosen path is put there for the trial and taken
  // back below if nothing is found.
  if (!chosen.IsEmpty()) medium.DatPath = chosen;
  int ask = 0;
  if (IdentifyMedium(medium, ask, false, ui_, media_)) return true;
  // A removable medium may sit in another drive than the one it was archived from.
  const char letter = FindRemovableMediumDrive(&medium, media_);
  // Only the drive letter is exchanged: E:\Backup is tried as F:\Backup when the removable medium
  // is in F. A blank letter means there is no drive to try.
  if (letter != ' ' && !medium.DatPath.IsEmpty() && medium.DatPath[0] != letter) {
    medium.DatPath.SetAt(0, letter);
    if (IdentifyMedium(medium, ask, false, ui_, media_)) return true;
  }
  medium.DatPath = original;
  return false;
}

void RecoveryMediaOrder::OldestMediaOrder() {
  // The primary disks take their turn by time like the others; index 0 is left out below so they
  // cannot be listed twice.
  std::vector<ArchiveMediumRecord*> byTime{&primary_};
  for (auto& [index, record] : media_)
    if (index > 0) byTime.push_back(record);
  std::stable_sort(byTime.begin(), byTime.end(), [](const ArchiveMediumRecord* a, const ArchiveMediumRecord* b) {
    return a->Time < b->Time;
  });
  ArchiveMediumRecord* initial = request_.ShowExternal ? FirstPresentMedium() : nullptr;
  size_t at = 0;
  ArchiveMediumRecord* current = initial ? initial : byTime.front();
  passCount_ = 0;
  // Turns without work count too. With three media and progress at the second, the count restarts
  // at 0 and the third, the first and the second again must pass without progress before the loop
  // ends.
  while (passCount_ < static_cast<int>(byTime.size())) {
    ++passCount_;
    if (pending_.HasWork(current->Index)) {
      int ask = 3;
      if (!IdentifyMedium(*current, ask, false, ui_, media_)) {
        // `ask` carries the answer back: 1 skips this medium, and another value ends the run.
        if (ask == 1)
          SkipMedium(*current);
        else
          StopByUser();
        if (Stopped()) break;
      } else {
        visits_.RestoreFromMedium(current->Index);
        if (visits_.Aborted()) break;
      }
    }
    // The visit to the present medium is extra to the round, so its count is taken back and the
    // round starts at the oldest.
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

ArchiveMediumRecord* RecoveryMediaOrder::FirstPresentMedium() {
  for (auto& [index, record] : media_) {
    int ask = 0;
    if (index > 0 && pending_.HasWork(index) && IdentifyMedium(*record, ask, false, ui_, media_))
      return record;
  }
  return nullptr;
}

void RecoveryMediaOrder::SkipMedium(ArchiveMediumRecord& medium) {
  const bool moved = visits_.SkipMedium(medium);
  // The skipped versions may now wait on media already passed, so a full round is due again. If
  // none could move, the run stops.
  passCount_ = 0;
  if (!moved) StopByUser();
}
