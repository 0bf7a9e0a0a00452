/*
 * Keeps three structures in step: the entries per medium, the count of live ones, and the rings
 * that tie copies together. Rings point to entries by medium and position, so entries are marked
 * dead and not erased. After Add(1, v) returns ring 0 and Add(2, w, 0) joins it, Remove(1, 0) ends
 * both and brings both counts to 0.
 */
#include "recovery/pending_set.h"

int PendingSet::Add(int medium, VersionHandle version, int ring) {
  std::vector<PendingEntry>& list = lists_[medium];
  if (ring < 0 || ring >= static_cast<int>(rings_.size())) {
    ring = static_cast<int>(rings_.size());
    rings_.emplace_back();
  }
  // Taken before the new member goes in: the first of a ring is the chosen version, later ones are
  // spares.
  const bool spare = !rings_[ring].empty();
  rings_[ring].push_back({medium, list.size()});
  list.push_back({version, ring, true, spare});
  ++live_[medium];
  return ring;
}

void PendingSet::Remove(int medium, size_t entry) {
  auto it = lists_.find(medium);
  if (it == lists_.end() || entry >= it->second.size() || !it->second[entry].Live) return;
  const int ring = it->second[entry].Ring;
  for (const Member& m : rings_[ring]) {
    PendingEntry& e = lists_[m.Medium][m.Entry];
    if (e.Live && e.Ring == ring) {
      e.Live = false;
      --live_[m.Medium];
    }
  }
  // The emptied ring keeps its place, since ring numbers are indexes into rings_.
  rings_[ring].clear();
}

bool PendingSet::Unlink(int medium, size_t entry) {
  auto it = lists_.find(medium);
  if (it == lists_.end() || entry >= it->second.size() || !it->second[entry].Live) return false;
  PendingEntry& e = it->second[entry];
  std::vector<Member>& old = rings_[e.Ring];
  size_t others = 0;
  for (const Member& m : old) {
    const PendingEntry& o = lists_[m.Medium][m.Entry];
    if (o.Live && o.Ring == e.Ring && !(m.Medium == medium && m.Entry == entry)) ++others;
  }
  // This must come before the push_back below, which may move the rings and leave `old` dangling.
  std::erase_if(old, [&](const Member& m) { return m.Medium == medium && m.Entry == entry; });
  e.Ring = static_cast<int>(rings_.size());
  rings_.push_back({{medium, entry}});
  return others > 0;
}

bool PendingSet::Waits(int medium, size_t entry) const {
  auto it = lists_.find(medium);
  if (it == lists_.end() || entry >= it->second.size()) return false;
  const PendingEntry& e = it->second[entry];
  if (!e.Live || !e.Spare) return false;
  for (const Member& m : rings_[e.Ring]) {
    // A chosen version on another medium does not hold this entry back.
    if (m.Medium != medium) continue;
    const PendingEntry& o = it->second[m.Entry];
    if (o.Live && o.Ring == e.Ring && !o.Spare) return true;
  }
  return false;
}

bool PendingSet::HasWork(int medium) const {
  auto it = live_.find(medium);
  return it != live_.end() && it->second > 0;
}

bool PendingSet::HasAnyWork() const {
  for (const auto& [medium, count] : live_)
    if (count > 0) return true;
  return false;
}

const std::vector<PendingEntry>& PendingSet::Entries(int medium) const {
  // Static, so the returned reference outlives the call.
  static const std::vector<PendingEntry> kNone;
  auto it = lists_.find(medium);
  return it == lists_.end() ? kNone : it->second;
}

std::vector<int> PendingSet::Media() const {
  std::vector<int> out;
  for (const auto& [medium, list] : lists_) out.push_back(medium);
  return out;
}

void PendingSet::Clear() {
  lists_.clear();
  live_.clear();
  rings_.clear();
}
