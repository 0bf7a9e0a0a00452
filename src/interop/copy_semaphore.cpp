/*
 * Holds a lock between programs as registry values instead of an operating system object. Each
 * change goes through Update, whose callback makes all its checks before its first write, so a
 * declined change leaves the values as they were. Take and TakeOver acquire the hold, Refresh
 * keeps it visibly alive and Release ends it; the last two act only on a mark of this very
 * process. Semaphore and mark must change together, because a mark that names another value proves
 * no ownership.
 */
#include "interop/copy_semaphore.h"

#include <unistd.h>

#include <cstdio>

#include "platform/process/process.h"
#include "settings/registry_access.h"

namespace {

constexpr const char* kSemaphore = "Semaphore";
constexpr const char* kSemaParN = "SemaParN";
constexpr const char* kShoveLevel = "ShoveLevel";
constexpr const char* kOwner = "SemaOwner";

struct ParsedMark {
  long pid = 0;
  unsigned long long start = 0;
  unsigned long value = 0;
};

// All three numbers must convert: "500 1000 7" gives pid 500, start 1000, value 7, while an empty
// or cut text gives FALSE. The fields may be partly filled then, so use them only after TRUE.
bool ParseMark(const std::string& text, ParsedMark* mark) {
  return std::sscanf(text.c_str(), "%ld %llu %lu", &mark->pid, &mark->start, &mark->value) == 3;
}

unsigned long long OwnStart() {
  // A process keeps its start time for life, so it is read once and reused for each mark written
  // or compared.
  static const unsigned long long start = [] {
    unsigned long long ticks = 0;
    platform::ProcessStartTime(::getpid(), &ticks);
    return ticks;
  }();
  return start;
}

// The mark is this process's and names the value Semaphore holds: a value somebody else wrote
// over it means the hold is lost.
bool IsOwnMark(const std::string& text, DWORD value) {
  ParsedMark mark;
  return ParseMark(text, &mark) && mark.pid == ::getpid() && mark.start == OwnStart() && mark.value == value;
}

MyCString DynDataKey() { return GetParSetKeyPath(0) + "DynData"; }

}  // namespace

MyCString CopySemaphore::ValuePath(const char* name) { return DynDataKey() + "\\" + name; }

std::string CopySemaphore::MarkFor(DWORD value) {
  // Three 64-bit numbers of at most 20 characters, two blanks and the terminator need 63 bytes.
  char text[64];
  std::snprintf(text, sizeof text, "%ld %llu %lu", static_cast<long>(::getpid()), OwnStart(),
                static_cast<unsigned long>(value));
  return text;
}

// Not the opposite of OwnerGone: for an unreadable mark or one of another value both return FALSE,
// and the owner's state stays unknown.
bool CopySemaphore::OwnerRuns(const std::string& text, DWORD value) {
  ParsedMark mark;
  if (!ParseMark(text, &mark) || mark.value != value) return false;
  unsigned long long start = 0;
  return platform::ProcessStartTime(static_cast<pid_t>(mark.pid), &start) && start == mark.start;
}

bool CopySemaphore::OwnerGone(const std::string& text, DWORD value) {
  ParsedMark mark;
  if (!ParseMark(text, &mark) || mark.value != value) return false;
  unsigned long long start = 0;
  // A different start time means the process id was given to a later process: for the mark "500
  // 1000 7", a process 500 started at 2000 is not the owner.
  return !platform::ProcessStartTime(static_cast<pid_t>(mark.pid), &start) || start != mark.start;
}

BOOL CopySemaphore::Update(const std::function<BOOL(platform::RegValueTransaction&)>& update) const {
  HKEY key = nullptr;
  LONG opened = RegCreateKeyEx(root_, DynDataKey(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (opened != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(opened));
    return FALSE;
  }
  BOOL committed = FALSE;
  LONG r = platform::RegUpdateValues(key, update, &committed);
  // Closed before the last error is set, so closing cannot replace the code the caller reads.
  RegCloseKey(key);
  // A change the update declined (the semaphore was held) leaves no error: only the store's
  // refusal does.
  SetLastError(static_cast<DWORD>(r));
  return committed;
}

int CopySemaphore::Value() const { return GetRegistryInt(root_, ValuePath(kSemaphore), 0); }

BOOL CopySemaphore::Take(int parSet) {
  return Update([&](platform::RegValueTransaction& v) -> BOOL {
    DWORD current = 1;
    // A Semaphore that cannot be read is treated like a held one: nothing is taken without having
    // seen the 0.
    if (v.GetDword(kSemaphore, &current) != ERROR_SUCCESS || current != 0) return FALSE;
    v.SetDword(kSemaphore, 1);
    v.SetDword(kSemaParN, static_cast<DWORD>(parSet));
    v.SetString(kOwner, MarkFor(1));
    return TRUE;
  });
}

BOOL CopySemaphore::TakeOver(int parSet, DWORD value, const std::string& mark) {
  return Update([&](platform::RegValueTransaction& v) -> BOOL {
    DWORD current = 0;
    std::string owner;
    // Value and mark must still be what the caller saw. If it saw 7 and the holder has since
    // refreshed to 8, the takeover fails. Whether the holder is stale is the caller's decision; it
    // is not tested here.
    if (v.GetDword(kSemaphore, &current) != ERROR_SUCCESS || current != value) return FALSE;
    if (v.GetString(kOwner, &owner) != ERROR_SUCCESS || owner != mark) return FALSE;
    v.SetDword(kSemaphore, 1);
    v.SetDword(kSemaParN, static_cast<DWORD>(parSet));
    v.SetString(kOwner, MarkFor(1));
    return TRUE;
  });
}

BOOL CopySemaphore::Refresh() { return Refresh(steps_.load()); }

BOOL CopySemaphore::Refresh(DWORD counter) {
  // 0 means free: a holder that has not counted a step yet (or whose count wrapped) keeps the
  // value it took the semaphore with, so a waiting run never takes it from a live holder.
  if (counter == 0) counter = 1;
  return Update([&](platform::RegValueTransaction& v) -> BOOL {
    DWORD current = 0;
    std::string owner;
    // A 0 here means the hold was ended from outside; writing the counter would turn a free
    // semaphore into a held one.
    if (v.GetDword(kSemaphore, &current) != ERROR_SUCCESS || current == 0) return FALSE;
    if (v.GetString(kOwner, &owner) != ERROR_SUCCESS || !IsOwnMark(owner, current)) return FALSE;
    v.SetDword(kSemaphore, counter);
    v.SetString(kOwner, MarkFor(counter));
    return TRUE;
  });
}

BOOL CopySemaphore::StepAndRefresh() {
  // The step stays counted even when Refresh then finds the hold lost.
  CountStep();
  return Refresh();
}

void CopySemaphore::Release() {
  Update([&](platform::RegValueTransaction& v) -> BOOL {
    DWORD current = 0;
    std::string owner;
    if (v.GetDword(kSemaphore, &current) != ERROR_SUCCESS) return FALSE;
    // Without this test a run that lost its hold would free the semaphore under its new holder.
    if (v.GetString(kOwner, &owner) != ERROR_SUCCESS || !IsOwnMark(owner, current)) return FALSE;
    v.SetDword(kSemaphore, 0);
    v.SetDword(kSemaParN, static_cast<DWORD>(-1));
    v.Delete(kOwner);
    return TRUE;
  });
}

BOOL CopySemaphore::IsOwn() const {
  // Value and mark are read separately, so this is a snapshot. A change between the reads normally
  // makes them disagree and gives FALSE; the writing methods check again inside their transaction.
  const int value = Value();
  return value != 0 && IsOwnMark(OwnerMark(), static_cast<DWORD>(value)) ? TRUE : FALSE;
}

std::string CopySemaphore::OwnerMark() const {
  return static_cast<const char*>(GetRegistryString(root_, ValuePath(kOwner), ""));
}

int CopySemaphore::ShoveLevel() const { return GetRegistryInt(root_, ValuePath(kShoveLevel), 0); }

void CopySemaphore::AddShoveLevel(int delta) {
  Update([&](platform::RegValueTransaction& v) -> BOOL {
    DWORD level = 0;
    if (v.GetDword(kShoveLevel, &level) != ERROR_SUCCESS) return FALSE;
    // Added as signed numbers so that the sum can fall below 0 and be cut off: level 2 with delta
    // -3 gives -1, stored as 0.
    int next = static_cast<int>(level) + delta;
    v.SetDword(kShoveLevel, static_cast<DWORD>(next > 0 ? next : 0));
    return TRUE;
  });
}
