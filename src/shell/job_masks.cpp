#include "shell/job_masks.h"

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

// One stored mask: its key below the application key and its value names.
struct MaskVector {
  MyCString key;
  MaskNameFunction name;
};

std::vector<MyCString> EmailRecordKeys() {
  std::vector<MyCString> keys;
  for (int n = 0;; ++n) {
    const MyCString key = Numbered("EMails\\Record%03d", n);
    if (GetAppRegistryString(key, "Address", "").IsEmpty()) break;
    keys.push_back(key);
  }
  return keys;
}

std::vector<MaskVector> StoredMasks() {
  std::vector<MaskVector> masks;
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
  std::vector<bool> bits(r.JobMask.size() * 32);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = (r.JobMask[i / 32] >> (i % 32)) & 1;
  return bits;
}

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
  if (!state.schedulesChanged) config.LoadScheduleRecords();
  for (int i = 0; i < view.Schedules().GetCount(); ++i) {
    auto* r = static_cast<TargetRecord*>(view.Schedules().GetAt(i));
    if (!r->JobMask.empty()) change(*r);
  }
  state.schedulesChanged = true;
  state.Windows().ArmTimer(kScheduleSaveTimer, kScheduleSaveDelayMs);
}

// The bit of a new job in the e-mail records: excluded when they exclude more (record, job)
// pairs than they select, counted over the positions now in use.
LONG NewEmailBit(platform::RegValueTransaction& values, const std::vector<MaskVector>& masks, int jobCount, int* bit) {
  long selected = 0, excluded = 0;
  for (const MaskVector& m : masks) {
    if (m.name != GetPathBitsNotActiveName || m.key == "DynData") continue;
    LONG r = values.Open(m.key);
    DWORD flags = 0;
    if (r == ERROR_SUCCESS) r = values.GetDword("Flags", &flags);
    if (r != ERROR_SUCCESS) return r;
    if (!(flags & kEmailSelects)) continue;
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
  LONG r = ERROR_ACCESS_DENIED;
  if (ExpandRegistryPath(HKEY_CURRENT_USER, appKey)) {
    HKEY key = nullptr;
    r = RegCreateKeyEx(HKEY_CURRENT_USER, appKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                       nullptr);
    if (r == ERROR_SUCCESS) {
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
    DoSpecialTrace(kTraceClient, MyCString("*** ") + command + ": job masks left unchanged, error " +
                                     IntToString(static_cast<int>(r)));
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
  if (v == 0 && newBit == 0 && lastGroup == 0) return ERROR_SUCCESS;
  DWORD carry = v >> 31;
  DWORD updated = (v & LowBits(b)) | ((v & ~LowBits(b)) << 1);
  if (newBit) updated |= 1u << b;
  r = PutGroup(values, name(w), v, updated);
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
  const DWORD updated = (v & LowBits(b)) | ((v & ~LowBits(b + 1)) >> 1) | (carry << 31);
  return PutGroup(values, name(w), v, updated);
}

LONG SwapJobBits(platform::RegValueTransaction& values, MaskNameFunction name, int group, int bit) {
  if (bit > 0) {
    DWORD v = 0;
    LONG r = values.GetDword(name(group), &v);
    if (r != ERROR_SUCCESS || v == 0) return r;
    if (((v >> bit) & 1) == ((v >> (bit - 1)) & 1)) return ERROR_SUCCESS;
    return values.SetDword(name(group), v ^ ((1u << bit) | (1u << (bit - 1))));
  }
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

BOOL InsertJobInMasks(ShellState& state, int position) {
  const int jobCount = JobConfig().GetJobCount();
  if (position < 0 || position >= jobCount) return TRUE;
  const int lastGroup = (jobCount - 1) / 32;
  const std::vector<MaskVector> masks = StoredMasks();
  const BOOL ok = ChangeStoredMasks("InsertJobInMasks", [&](platform::RegValueTransaction& values) {
    int emailBit = 0;
    LONG r = NewEmailBit(values, masks, jobCount, &emailBit);
    for (const MaskVector& m : masks) {
      if (r == ERROR_SUCCESS) r = values.Open(m.key);
      const bool email = m.name == GetPathBitsNotActiveName && m.key != "DynData";
      if (r == ERROR_SUCCESS) r = InsertJobBit(values, m.name, position, lastGroup, email ? emailBit : 0);
    }
    return r;
  });
  if (!ok) return FALSE;
  ForEachSchedule(state, [&](TargetRecord& r) {
    if (KeepsEmptyMask(r, jobCount)) return;
    std::vector<bool> bits = Bits(r);
    if (static_cast<size_t>(position) >= bits.size()) return;
    bits.insert(bits.begin() + position, r.TimeSelection == TIME_KEPT_APART);
    bits.pop_back();
    SetBits(r, bits);
  });
  state.MarkConfigurationChanged();
  return TRUE;
}

BOOL RemoveJobFromMasks(ShellState& state, int position) {
  const int oldCount = JobConfig().GetJobCount() + 1;
  if (position < 0 || position >= oldCount) return TRUE;
  const int lastGroup = (oldCount - 1) / 32;
  const std::vector<MaskVector> masks = StoredMasks();
  const BOOL ok = ChangeStoredMasks("RemoveJobFromMasks", [&](platform::RegValueTransaction& values) {
    LONG r = ERROR_SUCCESS;
    for (const MaskVector& m : masks) {
      if (r == ERROR_SUCCESS) r = values.Open(m.key);
      if (r == ERROR_SUCCESS) r = RemoveJobBit(values, m.name, position, lastGroup);
    }
    return r;
  });
  if (!ok) return FALSE;
  ForEachSchedule(state, [&](TargetRecord& r) {
    if (KeepsEmptyMask(r, oldCount)) return;
    std::vector<bool> bits = Bits(r);
    if (static_cast<size_t>(position) >= bits.size()) return;
    bits.erase(bits.begin() + position);
    bits.push_back(false);
    SetBits(r, bits);
  });
  state.MarkConfigurationChanged();
  return TRUE;
}

BOOL SwapJobsInMasks(ShellState& state, int position, BOOL moveUp) {
  const int a = moveUp ? position : position + 1;
  if (a <= 0 || a >= JobConfig().GetJobCount()) return TRUE;
  const int group = a / 32, bit = a % 32;
  const std::vector<MaskVector> masks = StoredMasks();
  const BOOL ok = ChangeStoredMasks("SwapJobsInMasks", [&](platform::RegValueTransaction& values) {
    LONG r = ERROR_SUCCESS;
    for (const MaskVector& m : masks) {
      if (r == ERROR_SUCCESS) r = values.Open(m.key);
      if (r == ERROR_SUCCESS) r = SwapJobBits(values, m.name, group, bit);
    }
    return r;
  });
  if (!ok) return FALSE;
  ForEachSchedule(state, [&](TargetRecord& r) {
    std::vector<bool> bits = Bits(r);
    if (static_cast<size_t>(a) >= bits.size()) return;
    const bool keep = bits[static_cast<size_t>(a)];
    bits[static_cast<size_t>(a)] = bits[static_cast<size_t>(a - 1)];
    bits[static_cast<size_t>(a - 1)] = keep;
    SetBits(r, bits);
  });
  state.MarkConfigurationChanged();
  return TRUE;
}
