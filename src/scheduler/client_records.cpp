/*
 * Keeps the registry lists that tie a client's name to its record in a parameter set, and numbers
 * the jobs meant for that client. A record points to its global entry through BaseIdx, so the name
 * is stored once however many parameter sets the client uses. Nothing here takes a lock, so
 * callers must keep concurrent changes apart.
 */
#include "scheduler/client_records.h"

#include "settings/program_settings.h"
#include "base/date_time.h"
#include "base/numbers.h"
#include "base/text_helpers.h"
#include "scheduler/scheduler.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"

namespace {

// Enough for any office; it bounds the walks over the lists.
constexpr int kMaxClients = 1000;
constexpr int kMaxNameLength = 63;
constexpr int kDisplayNewClient = 110;
constexpr DWORD kClientInUse = 0x1;
constexpr int kDayFirstDates = 0x8;

MyCString Numbered(const char* prefix, int number) { return MyCString(prefix) + IntToStringZeroPad(&number, 3); }

MyCString ClientName(int entry) { return GetParSetRegistryString(0, GetClientBaseKeyName(entry), "Name_TCPIP", ""); }

// A value that is absent reads as 0, so a record not yet written looks free.
int RecordFlags(int parSet, int record) { return GetParSetRegistryInt(parSet, GetClientParKeyName(record), "ClientFlags", 0); }

// Takes record `record` of `parSet` for global entry `entry`.
int TakeRecord(int parSet, int record, int entry, SchedulerHost& host) {
  const MyCString key = GetClientParKeyName(record);
  if (!WriteParSetRegistryInt(parSet, key, "ClientFlags", kClientInUse, FALSE) ||
      !WriteParSetRegistryInt(parSet, key, "BaseIdx", entry, FALSE))
    return -1;
  host.QueueDisplayCommand(kDisplayNewClient + parSet);
  return record;
}

}  // namespace

MyCString GetClientBaseKeyName(int number) { return Numbered("Clients\\ClientBase", number); }
MyCString GetClientParKeyName(int number) { return Numbered("Clients\\ClientPar", number); }

MyCString GetActivePathsName(int group) {
  return group == 0 ? MyCString("ActivePaths") : MyCString("ActivePaths") + IntToString(group);
}

bool IsValidClientName(const MyCString& name) {
  if (name.IsEmpty() || name.GetLength() > kMaxNameLength) return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

int FindOrCreateClient(int parSet, const MyCString& name, SchedulerHost& host) {
  int entry = 0;
  for (; entry < kMaxClients; ++entry) {
    // The first empty name ends the list, so a gap would hide the entries behind it and let a
    // known client be entered twice.
    const MyCString known = ClientName(entry);
    if (known.IsEmpty() || IsEqualNoCase(known, name)) break;
  }
  if (entry >= kMaxClients) return -1;
  const bool isNew = ClientName(entry).IsEmpty();
  if (isNew && !WriteParSetRegistryString(0, GetClientBaseKeyName(entry), "Name_TCPIP", name, FALSE)) return -1;
  for (int record = 0; record < kMaxClients; ++record) {
    // Records have no gaps, so reaching a free one proves that the client has none yet in this
    // parameter set.
    if (RecordFlags(parSet, record) == 0) return TakeRecord(parSet, record, entry, host);
    // An entry just created cannot have a record, so the comparison is left out for it; the
    // default of -1 matches no entry.
    if (!isNew && GetParSetRegistryInt(parSet, GetClientParKeyName(record), "BaseIdx", -1) == entry) return record;
  }
  return -1;
}

void UpdateClientLastAccess(int parSet, int record) {
  const bool dayFirst = (ReadProgramSetting(&ProgramSettings::genFlags, parSet) & kDayFirstDates) != 0;
  const MyCString text = GetCurrentDateTime().Format(dayFirst ? "%d.%m.%Y   %H:%M:%S" : "%Y-%m-%d   %H:%M:%S");
  WriteParSetRegistryString(parSet, GetClientParKeyName(record), "LastAccess", text, FALSE);
}

void NumberJobsForClient(int parSet, int record) {
  const MyCString recordKey = GetClientParKeyName(record);
  const MyCString sentName = MakeSentToClientKeyName(record);
  DWORD bits = 0;
  int sent = 0;
  for (int job = 0;; ++job) {
    const MyCString jobKey = MakePathName(job);
    if (GetParSetRegistryString(parSet, jobKey, "SourcePath", "").IsEmpty()) break;
    // One value holds the bits of 32 jobs and is read when its first job comes up: job 40 is bit 8
    // of "ActivePaths1".
    if (job % 32 == 0) bits = static_cast<DWORD>(GetParSetRegistryInt(parSet, recordKey, GetActivePathsName(job / 32), 0));
    // With jobs 0, 2 and 5 chosen, they get the numbers 0, 1 and 2.
    if (bits & (1u << (job % 32)))
      WriteParSetRegistryInt(parSet, jobKey, sentName, sent++, FALSE);
    else
      DeleteParSetRegistryValue(parSet, jobKey, sentName, FALSE);
  }
}
