/*
 * Keeps job selections attached to their jobs when the job list changes, by shifting bits in the
 * stored masks and in the schedule records in memory. A JobMaskShift collects the list of masks
 * when it is made. ShiftMasks then runs its Store inside ChangeStoredMasks and calls
 * FollowInSchedules only after that succeeded, so memory never runs ahead of the store. The three
 * entry points at the end read the job count from the job list, so they must be called after the
 * list itself has changed.
 */
#include "shell/job_masks.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "base/numbers.h"
#include "fileio/trace.h"
#include "settings/job_bit_names.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"

namespace {

constexpr int kScheduleSaveTimer = 144;
constexpr int kScheduleSaveDelayMs = 5000;
constexpr DWORD kEmailSelects = 0x8;    // the record takes part in the job selection
constexpr DWORD kEmailByMask = 0x10;    // ... by its mask (a set bit excludes the job)

// Bits 0 .. n-1 (n up to 32).
DWORD LowBits(int n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1; }

// Group 0 carries no number, so jobs 0 to 31 are under ActivePaths and jobs 32 to 63 under
// ActivePaths1.
MyCString ActivePathsName(int group) {
  MyCString name = "ActivePaths";
  if (group > 0) name += IntToString(group);
  return name;
}

MyCString Numbered(const char* format, int n) {
  MyCString text;
  text.Format(format, n);
  return text;
}

// Counts up from Record000 and stops at the first record with an empty Address, so the records
// must be numbered without gaps: a record behind a gap is not listed and its mask would not move.
std::vector<MyCString> EmailRecordKeys() {
  std::vector<MyCString> keys;
  for (int n = 0;; ++n) {
    const MyCString key = Numbered("EMails\\Record%03d", n);
    if (GetAppRegistryString(key, "Address", "").IsEmpty()) break;
    keys.push_back(key);
  }
  return keys;
}

// Like the e-mail records, the client records end at the first gap, here a ClientFlags of 0. The
// e-mail masks and one DynData mask share GetPathBitsNotActiveName, so code that wants only the
// e-mail records has to test the key as well.
std::vector<StoredMask> StoredMasks() {
  std::vector<StoredMask> masks;
  for (const MyCString& key : EmailRecordKeys()) masks.push_back({key, GetPathBitsNotActiveName});
  for (int n = 0;; ++n) {
    const MyCString key = Numbered("Clients\\ClientPar%03d", n);
    if (GetAppRegistryInt(key, "ClientFlags", 0) == 0) break;
    masks.push_back({key, ActivePathsName});
  }
  for (MaskNameFunction name :
       {GetPathBitsNotActiveName, GetPathBitsForceActiveName, GetPathBitsFBName, GetPathBitsNoFBName})
    masks.push_back({MyCString("DynData"), name});
  return masks;
}

// Writes a group when its value changed.
LONG PutGroup(platform::RegValueTransaction& values, const MyCString& name, DWORD before, DWORD after) {
  return before == after ? static_cast<LONG>(ERROR_SUCCESS) : values.SetDword(name, after);
}

// ---- The schedule records' masks in memory

std::vector<bool> Bits(const TargetRecord& r) {
  // Lays the words out as one row of bits in job order: bit 37 of the row is bit 5 of word 1.
  std::vector<bool> bits(r.JobMask.size() * 32);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = (r.JobMask[i / 32] >> (i % 32)) & 1;
  return bits;
}

// Reads 32 bits for each word, so `bits` must be as long as Bits made it. That is why every
// insertion or removal in the row is paired with a pop_back or push_back.
void SetBits(TargetRecord& r, const std::vector<bool>& bits) {
  for (size_t w = 0; w < r.JobMask.size(); ++w) {
    DWORD word = 0;
    for (size_t b = 0; b < 32; ++b)
      if (bits[w * 32 + b]) word |= 1u << b;
    r.JobMask[w] = word;
  }
}

// A record of a few jobs whose word is 0 selects every job and keeps doing so.
bool KeepsEmptyMask(const TargetRecord& r, int jobCount) { return jobCount < 32 && r.JobMask[0] == 0; }

template <class Change>
void ForEachSchedule(ShellState& state, Change change) {
  JobConfiguration& config = JobConfig();
  JobConfiguration::View view = config.Lock();
  // Once schedulesChanged is set the records are not loaded again; otherwise a second job command
  // before the timer's save would replace the shifted masks with the stored ones.
  if (!state.schedulesChanged) config.LoadScheduleRecords();
  for (int i = 0; i < view.Schedules().GetCount(); ++i) {
    auto* r = static_cast<TargetRecord*>(view.Schedules().GetAt(i));
    // A record without mask words is passed over; KeepsEmptyMask relies on this when it reads word
    // 0.
    if (!r->JobMask.empty()) change(*r);
  }
  state.schedulesChanged = true;
  state.Windows().ArmTimer(kScheduleSaveTimer, kScheduleSaveDelayMs);
}

// The bit of a new job in the e-mail records: excluded when they exclude more (record, job)
// pairs than they select, counted over the positions now in use.
LONG NewEmailBit(platform::RegValueTransaction& values, const std::vector<StoredMask>& masks, int jobCount, int* bit) {
  // With jobCount 3, a record that selects without a mask adds 3 to `selected`, and one with mask
  // 0b111 adds 3 to `excluded`. A tie gives bit 0, so the new job is selected.
  long selected = 0, excluded = 0;
  for (const StoredMask& m : masks) {
    if (m.name != GetPathBitsNotActiveName || m.key == "DynData") continue;
    LONG r = values.Open(m.key);
    DWORD flags = 0;
    if (r == ERROR_SUCCESS) r = values.GetDword("Flags", &flags);
    if (r != ERROR_SUCCESS) return r;
    if (!(flags & kEmailSelects)) continue;
    // Without the by-mask flag the record takes every job, whatever its mask words hold, so they
    // are not read.
    if (!(flags & kEmailByMask)) {
      selected += jobCount;
      continue;
    }
    for (int p = 0; p < jobCount; ++p) {
      DWORD word = 0;
      r = values.GetDword(m.name(p / 32), &word);
      if (r != ERROR_SUCCESS) return r;
      ((word >> (p % 32)) & 1 ? excluded : selected) += 1;
    }
  }
  *bit = excluded > selected ? 1 : 0;
  return ERROR_SUCCESS;
}

}  // namespace

BOOL ChangeStoredMasks(const char* command, const std::function<LONG(platform::RegValueTransaction&)>& change) {
  MyCString appKey = "Software\\Talvo\\%%App%%";
  // This value stands when the path cannot be expanded, so that the failure is still reported with
  // an error.
  LONG r = ERROR_ACCESS_DENIED;
  if (ExpandRegistryPath(HKEY_CURRENT_USER, appKey)) {
    HKEY key = nullptr;
    r = RegCreateKeyEx(HKEY_CURRENT_USER, appKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                       nullptr);
    if (r == ERROR_SUCCESS) {
      // The callback can only answer TRUE or FALSE, so `inner` carries the error of `change` out
      // of it. It is used when the transaction itself reports none.
      LONG inner = ERROR_SUCCESS;
      r = platform::RegUpdateValues(key, [&](platform::RegValueTransaction& values) {
        inner = change(values);
        return inner == ERROR_SUCCESS ? TRUE : FALSE;
      });
      if (r == ERROR_SUCCESS) r = inner;
      RegCloseKey(key);
    }
  }
  if (r != ERROR_SUCCESS) {
    DoSpecialTrace(kTraceClient, MyCString("*** ") + command + ": nothing changed in the store, error " +
                                     IntToString(static_cast<int>(r)));
    // Set last, because tracing and closing the key may change the thread's last error.
    SetLastError(static_cast<DWORD>(r));
    return FALSE;
  }
  return TRUE;
}

LONG InsertJobBit(platform::RegValueTransaction& values, MaskNameFunction name, int position, int lastGroup,
                  int newBit) {
  const int w = position / 32, b = position % 32;
  DWORD v = 0;
  LONG r = values.GetDword(name(w), &v);
  if (r != ERROR_SUCCESS) return r;
  // A single empty group stays 0 when a 0 is inserted. With further groups the loop below must
  // still run, as their words may have bits set.
  if (v == 0 && newBit == 0 && lastGroup == 0) return ERROR_SUCCESS;
  // Bit 31 is saved before the shift pushes it out; it becomes bit 0 of the next group.
  DWORD carry = v >> 31;
  // The bits below `b` stay and the others move up. With b = 2 and v = 0b1101, 0b01 stays and
  // 0b1100 becomes 0b11000, giving 0b11001; a new bit of 1 makes it 0b11101.
  DWORD updated = (v & LowBits(b)) | ((v & ~LowBits(b)) << 1);
  if (newBit) updated |= 1u << b;
  r = PutGroup(values, name(w), v, updated);
  // The carry left after the last group is dropped. It belongs to no job, because lastGroup is
  // computed from the count that already includes the new job.
  for (int g = w + 1; g <= lastGroup && r == ERROR_SUCCESS; ++g) {
    DWORD x = 0;
    r = values.GetDword(name(g), &x);
    if (r != ERROR_SUCCESS) break;
    const DWORD next = x >> 31;
    r = PutGroup(values, name(g), x, (x << 1) | carry);
    carry = next;
  }
  return r;
}

LONG RemoveJobBit(platform::RegValueTransaction& values, MaskNameFunction name, int position, int lastGroup) {
  const int w = position / 32, b = position % 32;
  DWORD carry = 0;
  // Runs from the last group downwards, because bit 0 of each group must enter the group below it
  // as bit 31.
  for (int g = lastGroup; g > w; --g) {
    DWORD x = 0;
    LONG r = values.GetDword(name(g), &x);
    if (r == ERROR_SUCCESS) r = PutGroup(values, name(g), x, (x >> 1) | (carry << 31));
    if (r != ERROR_SUCCESS) return r;
    carry = x & 1;
  }
  DWORD v = 0;
  LONG r = values.GetDword(name(w), &v);
  if (r != ERROR_SUCCESS || (v == 0 && carry == 0)) return r;
  // With b = 1 and v = 0b1011, bit 0 stays, bit 1 is dropped and 0b1000 becomes 0b100, giving
  // 0b101. For b = 31 the call is LowBits(32), which is handled separately there because shifting
  // a 32-bit value by 32 is undefined.
  const DWORD updated = (v & LowBits(b)) | ((v & ~LowBits(b + 1)) >> 1) | (carry << 31);
  return PutGroup(values, name(w), v, updated);
}

LONG SwapJobBits(platform::RegValueTransaction& values, MaskNameFunction name, int group, int bit) {
  if (bit > 0) {
    DWORD v = 0;
    LONG r = values.GetDword(name(group), &v);
    if (r != ERROR_SUCCESS || v == 0) return r;
    // Equal bits look the same after a swap. Different bits are swapped by flipping both: with bit
    // = 2, 0b100 ^ 0b110 gives 0b010.
    if (((v >> bit) & 1) == ((v >> (bit - 1)) & 1)) return ERROR_SUCCESS;
    return values.SetDword(name(group), v ^ ((1u << bit) | (1u << (bit - 1))));
  }
  // Job 0 has no job before it. For the other groups, bit 0 is swapped with bit 31 of the group
  // before.
  if (group == 0) return ERROR_SUCCESS;
  DWORD before = 0, v = 0;
  LONG r = values.GetDword(name(group - 1), &before);
  if (r == ERROR_SUCCESS) r = values.GetDword(name(group), &v);
  if (r != ERROR_SUCCESS || (before == 0 && v == 0)) return r;
  if ((before >> 31) == (v & 1)) return ERROR_SUCCESS;
  r = values.SetDword(name(group - 1), before ^ 0x80000000u);
  if (r == ERROR_SUCCESS) r = values.SetDword(name(group), v ^ 1u);
  return r;
}

JobMaskShift::JobMaskShift(Kind kind, int position, int to, int jobs, bool applies)
    : kind_(kind), position_(position), to_(to), jobs_(jobs), applies_(applies) {
  // A shift that does not apply reads nothing from the registry.
  if (applies_) masks_ = StoredMasks();
}

JobMaskShift JobMaskShift::Insert(int position, int jobs) {
  return JobMaskShift(Kind::kInsert, position, position, jobs, position >= 0 && position < jobs);
}

JobMaskShift JobMaskShift::Remove(int position, int jobs) {
  // `jobs` no longer counts the removed job, so `position` may equal it: removing the last of 3
  // jobs arrives here as position 2 with jobs 2.
  return JobMaskShift(Kind::kRemove, position, position, jobs, position >= 0 && position <= jobs);
}

JobMaskShift JobMaskShift::Move(int from, int to, int jobs) {
  return JobMaskShift(Kind::kMove, from, to, jobs, from != to && from >= 0 && to >= 0 && from < jobs && to < jobs);
}

// After the first error the remaining masks are skipped and that error is returned, which makes
// ChangeStoredMasks give up the transaction. Each mask's key is opened first, since the value
// names are relative to it.
LONG JobMaskShift::Store(platform::RegValueTransaction& values) const {
  if (!applies_) return ERROR_SUCCESS;
  LONG r = ERROR_SUCCESS;
  switch (kind_) {
    case Kind::kInsert: {
      const int lastGroup = (jobs_ - 1) / 32;
      int emailBit = 0;
      // Must come before the loop, because it counts the e-mail masks while they are still
      // unshifted.
      r = NewEmailBit(values, masks_, jobs_, &emailBit);
      for (const StoredMask& m : masks_) {
        if (r == ERROR_SUCCESS) r = values.Open(m.key);
        const bool email = m.name == GetPathBitsNotActiveName && m.key != "DynData";
        if (r == ERROR_SUCCESS) r = InsertJobBit(values, m.name, position_, lastGroup, email ? emailBit : 0);
      }
      break;
    }
    case Kind::kRemove: {
      // With 33 jobs before the removal, jobs_ is 32 and lastGroup 1, so the bit of job 32 still
      // comes down into group 0.
      const int lastGroup = jobs_ / 32;  // over the jobs before the removal
      for (const StoredMask& m : masks_) {
        if (r == ERROR_SUCCESS) r = values.Open(m.key);
        if (r == ERROR_SUCCESS) r = RemoveJobBit(values, m.name, position_, lastGroup);
      }
      break;
    }
    case Kind::kMove:
      // Step by step: each step swaps the moving job with its neighbour.
      for (const StoredMask& m : masks_) {
        if (r == ERROR_SUCCESS) r = values.Open(m.key);
        // Moving 1 to 3 swaps at `upper` 2, then 3; moving 3 to 1 swaps at 3, then 2.
        for (int a = position_; r == ERROR_SUCCESS && a != to_;) {
          const int upper = position_ > to_ ? a : a + 1;  // the swap of `upper` with the job before it
          r = SwapJobBits(values, m.name, upper / 32, upper % 32);
          a += position_ > to_ ? -1 : 1;
        }
      }
      break;
  }
  return r;
}

void JobMaskShift::FollowInSchedules(ShellState& state) const {
  if (!applies_) return;
  ForEachSchedule(state, [this](TargetRecord& r) {
    std::vector<bool> bits = Bits(r);
    switch (kind_) {
      case Kind::kInsert:
        if (KeepsEmptyMask(r, jobs_) || static_cast<size_t>(position_) >= bits.size()) return;
        // The new job starts selected only in records with TIME_KEPT_APART.
        bits.insert(bits.begin() + position_, r.TimeSelection == TIME_KEPT_APART);
        bits.pop_back();
        break;
      case Kind::kRemove:
        // jobs_ + 1 is the count before the removal.
        if (KeepsEmptyMask(r, jobs_ + 1) || static_cast<size_t>(position_) >= bits.size()) return;
        bits.erase(bits.begin() + position_);
        bits.push_back(false);
        break;
      case Kind::kMove: {
        // The record is left alone unless its mask covers both ends of the move.
        const size_t high = static_cast<size_t>(std::max(position_, to_));
        if (high >= bits.size()) return;
        // For jobs A B C D, moving 3 to 1 gives A D B C, and moving 1 to 3 gives A C D B.
        const auto first = bits.begin() + std::min(position_, to_), last = bits.begin() + static_cast<long>(high) + 1;
        // Up: the moving job's bit comes first and the others follow; down the other way round.
        if (position_ > to_)
          std::rotate(first, last - 1, last);
        else
          std::rotate(first, first + 1, last);
        break;
      }
    }
    SetBits(r, bits);
  });
  state.MarkConfigurationChanged();
}

namespace {

BOOL ShiftMasks(ShellState& state, const char* command, const JobMaskShift& shift) {
  if (!shift.Applies()) return TRUE;
  if (!ChangeStoredMasks(command, [&shift](platform::RegValueTransaction& values) { return shift.Store(values); }))
    return FALSE;
  shift.FollowInSchedules(state);
  return TRUE;
}

}  // namespace

BOOL InsertJobInMasks(ShellState& state, int position) {
  return ShiftMasks(state, "InsertJobInMasks", JobMaskShift::Insert(position, JobConfig().GetJobCount()));
}

BOOL RemoveJobFromMasks(ShellState& state, int position) {
  return ShiftMasks(state, "RemoveJobFromMasks", JobMaskShift::Remove(position, JobConfig().GetJobCount()));
}

BOOL SwapJobsInMasks(ShellState& state, int position, BOOL moveUp) {
  // Both directions become a move of the lower job up by one: position 3 gives Move(3, 2) upwards
  // and Move(4, 3) downwards. Moving the first job up or the last one down changes nothing and
  // answers TRUE.
  const int a = moveUp ? position : position + 1;
  if (a <= 0) return TRUE;
  return ShiftMasks(state, "SwapJobsInMasks", JobMaskShift::Move(a, a - 1, JobConfig().GetJobCount()));
}
