/*
 * Holds the settings of one job as a plain value and converts its option and deletion flags to and
 * from the packed words the job key stores. Static tables of pointers to members drive the work:
 * copying, comparing, checking and packing loop over them, so a row added to a table reaches each
 * loop that walks it. Fields without a row are handled by name in operator= and IsEqual and must
 * be added there by hand. Decode and Encode share a table, which keeps reading and writing in
 * step.
 */
#include "settings/job_settings.h"

#include <cstdlib>

#include "settings/registry_keys.h"

namespace {

using Field = int JobSettings::*;

// Ties one bit of the Flags word to one int member. With inverted set, a clear bit means 1: for
// Active (0x40), a word of 0 gives 1 and a word of 0x40 gives 0.
struct FlagBit {
  DWORD mask;
  Field field;
  bool inverted;  // a set bit stores the flag as 0
};

constexpr DWORD kZipPacking = 0x800;
constexpr DWORD kZipPassword = 0x2000;
// Needed by name because EncodeJobFlags also clears this bit outside the table loop.
constexpr DWORD kLocateBySerial = 0x100000;

// Walked by operator=, DecodeJobFlags and EncodeJobFlags; IsEqual and CopyOptions name their flags
// singly, so a new row does not reach them. The masks are the stored format: changing one gives
// job keys already written another meaning. Row order is free, since each row carries its own
// mask.
const FlagBit kJobFlags[] = {
    {0x2, &JobSettings::ReadOnlyCopies, false},
    {0x4, &JobSettings::ResetArchiveFlag, false},
    {0x40, &JobSettings::Active, true},
    {0x100, &JobSettings::FullBackupEvenUnchanged, false},
    {0x200, &JobSettings::WithSubdirectories, true},
    {0x400, &JobSettings::InitialBackup, true},
    {kZipPacking, &JobSettings::ZipPacking, false},
    {0x1000, &JobSettings::UseArchiveFlag, false},
    {kZipPassword, &JobSettings::ZipPassword, false},
    {0x4000, &JobSettings::SelectedInDialog, false},
    {0x8000, &JobSettings::RecoveryUnprotectSet, false},
    {0x10000, &JobSettings::RecoveryUnprotect, false},
    {0x20000, &JobSettings::Verify, false},
    {0x40000, &JobSettings::CompareContent, false},
    {0x80000, &JobSettings::SourceMissingIsError, true},
    {kLocateBySerial, &JobSettings::LocateBySerial, false},
    {0x200000, &JobSettings::LocateByName, false},
    {0x400000, &JobSettings::RestartWhenDriveReady, false},
    {0x800000, &JobSettings::SimpleMode, false},
    {0x1000000, &JobSettings::DetailedFullBackupPlan, false},
};

// The position in this array is the bit number in DeleteFlags: DeleteEnabled is bit 0,
// DeleteUnderFreeSpace bit 8, KeepFileVersions bit 11. Append new flags at the end; inserting or
// reordering would shift the meaning of stored words.
const Field kDeleteFlags[] = {
    &JobSettings::DeleteEnabled,      &JobSettings::DeleteOverCount,
    &JobSettings::DeleteOverAge,      &JobSettings::DeleteOverSpace,
    &JobSettings::KeepMinCount,       &JobSettings::KeepMinAge,
    &JobSettings::KeepMinFullBackups, &JobSettings::KeepUnarchived,
    &JobSettings::DeleteUnderFreeSpace, &JobSettings::DeleteFlag9,
    &JobSettings::KeepRecoveryPeriod, &JobSettings::KeepFileVersions,
};
// Must equal the position of DeleteFlag9 in kDeleteFlags.
constexpr int kDeleteFlag9Bit = 9;

// Each fallback equals the initial value of its field in the class. Change both together, since
// the constructor takes its values from the class and not from this table.
const JobSettingValue kValues[] = {
    {.name = "Del_AfterBackups", .number = &JobSettings::Del_AfterBackups, .low = 0, .high = 1000, .fallback = 20, .olderName = "DelAfterBackups"},
    {.name = "Del_AfterDays", .number = &JobSettings::Del_AfterDays, .low = 0, .high = 3000, .fallback = 90, .olderName = "DelAfterDays"},
    {.name = "Del_AfterMemory", .number = &JobSettings::Del_AfterMemory, .low = 0, .high = 10000000, .fallback = 500, .olderName = "DelAfterMemory"},
    {.name = "Del_RestMemory", .number = &JobSettings::Del_RestMemory, .low = 0, .high = 10000000, .fallback = 1000},
    {.name = "Keep_Days", .number = &JobSettings::Keep_Days, .low = 0, .high = 10000, .fallback = 7, .olderName = "KeepDays"},
    {.name = "Keep_Backups", .number = &JobSettings::Keep_Backups, .low = 0, .high = 10000, .fallback = 10, .olderName = "KeepBackups"},
    {.name = "Keep_FullBackups", .number = &JobSettings::Keep_FullBackups, .low = 0, .high = 1000, .fallback = 1, .olderName = "KeepFullBackups"},
    {.name = "Keep_Zeithorizont", .number = &JobSettings::Keep_Zeithorizont, .low = 0, .high = 2000, .fallback = 30},
    {.name = "Keep_Einzelfiles", .number = &JobSettings::Keep_Einzelfiles, .low = 0, .high = 2000, .fallback = 2},
    {.name = "Keep_FilesMaxDays", .number = &JobSettings::Keep_FilesMaxDays, .low = 0, .high = 10000, .fallback = 180},
};

const JobRuleListName kRuleLists[] = {
    {MakeExcludeName, 9999, &JobSettings::ExcludeList},
    {MakeForceName, 9999, &JobSettings::ForceList},
    {MakeATypeName, 999, &JobSettings::ATypeList},
    {MakeCTypeName, 999, &JobSettings::CTypeList},
};

// Without the check for the same list, RemoveAll would empty the source before it is read. An
// empty source leaves the target empty.
void CopyList(CStringList& to, const CStringList& from) {
  if (&to == &from) return;
  to.RemoveAll();
  for (POSITION pos = from.GetHeadPosition(); pos;) to.AddTail(from.GetNext(pos));
}

// Order counts: A, B differs from B, A. Since the counts agree, both positions run out together
// and no entry is left uncompared.
bool SameList(const CStringList& a, const CStringList& b) {
  if (a.GetCount() != b.GetCount()) return false;
  POSITION pa = a.GetHeadPosition(), pb = b.GetHeadPosition();
  while (pa && pb) {
    if (a.GetNext(pa) != b.GetNext(pb)) return false;
  }
  return true;
}

}  // namespace

JobSettings::JobSettings() : StartDate(MinimumTime) {}

// Runs the default constructor first, so the assignment starts from initialized members and the
// list of fields to copy is kept in one place.
JobSettings::JobSettings(const JobSettings& other) : JobSettings() { *this = other; }

// A field that is in no table and not named here would keep its old value on assignment, and its
// initial value in a copy.
JobSettings& JobSettings::operator=(const JobSettings& other) {
  if (this == &other) return *this;
  JobNumber = other.JobNumber;
  SecondNumber = other.SecondNumber;
  SourcePath = other.SourcePath;
  DestPath = other.DestPath;
  ThirdPath = other.ThirdPath;
  LocalDBPath = other.LocalDBPath;
  Bezeichnung = other.Bezeichnung;
  StartDate = other.StartDate;
  HideDialogs = other.HideDialogs;
  RunDuration = other.RunDuration;
  FullBackupNext = other.FullBackupNext;
  for (const FlagBit& bit : kJobFlags) this->*bit.field = other.*bit.field;
  DestDriveLocSNr = other.DestDriveLocSNr;
  DestDriveLocName = other.DestDriveLocName;
  for (Field f : kDeleteFlags) this->*f = other.*f;
  for (const JobSettingValue& r : kValues) this->*r.number = other.*r.number;
  for (const JobRuleListName& l : kRuleLists) CopyList(this->*l.list, other.*l.list);
  ArchVolume = other.ArchVolume;
  MultV_KeepDayCount = other.MultV_KeepDayCount;
  return *this;
}

std::span<const JobSettingValue> JobSettingValues() { return kValues; }

// Only fields of kValues have a name here: Keep_Days gives "Keep_Days", while DeleteEnabled, a
// flag bit, would abort. The text returned is a literal and needs no freeing.
const char* JobSettingName(int JobSettings::*field) {
  const JobSettingValue* v = FindStoredValue<JobSettings>(kValues, field);
  if (!v) std::abort();  // a name asked for a field the table lacks: a fault of the program itself
  return v->name;
}

std::span<const JobRuleListName> JobRuleListNames() { return kRuleLists; }

// Names the flags singly because a loop over kJobFlags would also take over Active, Verify,
// LocateBySerial, LocateByName and RestartWhenDriveReady.
void JobSettings::CopyOptions(const JobSettings& other) {
  WithSubdirectories = other.WithSubdirectories;
  ZipPacking = other.ZipPacking;
  ZipPassword = other.ZipPassword;
  ReadOnlyCopies = other.ReadOnlyCopies;
  ResetArchiveFlag = other.ResetArchiveFlag;
  UseArchiveFlag = other.UseArchiveFlag;
  CompareContent = other.CompareContent;
  SelectedInDialog = other.SelectedInDialog;
  RecoveryUnprotectSet = other.RecoveryUnprotectSet;
  RecoveryUnprotect = other.RecoveryUnprotect;
  InitialBackup = other.InitialBackup;
  SourceMissingIsError = other.SourceMissingIsError;
  for (Field f : kDeleteFlags) this->*f = other.*f;
  SimpleMode = other.SimpleMode;
  DetailedFullBackupPlan = other.DetailedFullBackupPlan;
  FullBackupEvenUnchanged = other.FullBackupEvenUnchanged;
  MultV_KeepDayCount = other.MultV_KeepDayCount;
  for (const JobSettingValue& r : kValues) this->*r.number = other.*r.number;
  CopyList(ATypeList, other.ATypeList);
  CopyList(CTypeList, other.CTypeList);
  // Comes last so that it checks the numbers just copied, whatever the source held.
  CheckValues();
}

void JobSettings::CheckValues() { CheckStoredValues<JobSettings>(*this, kValues); }

// Gives 1 only for unpacked, read-only copies; a new job has ZipPacking 1 and so gets 0.
// RecoveryUnprotectSet is not looked at here, so the caller must test it first.
int JobSettings::DefaultRecoveryUnprotect() const { return !ZipPacking && ReadOnlyCopies ? 1 : 0; }

// Stops at the first difference. Flags are compared as numbers, so 1 and 2 differ although both
// encode as on.
BOOL JobSettings::IsEqual(const JobSettings& o) const {
  if (SourcePath != o.SourcePath || Bezeichnung != o.Bezeichnung) return FALSE;
  const Field numbers[] = {
      &JobSettings::JobNumber,          &JobSettings::SecondNumber,
      &JobSettings::Active,             &JobSettings::WithSubdirectories,
      &JobSettings::ZipPacking,         &JobSettings::ZipPassword,
      &JobSettings::ReadOnlyCopies,     &JobSettings::ResetArchiveFlag,
      &JobSettings::InitialBackup,      &JobSettings::SourceMissingIsError,
      &JobSettings::LocateBySerial,     &JobSettings::LocateByName,
      &JobSettings::DestDriveLocSNr,
  };
  for (Field f : numbers) {
    if (this->*f != o.*f) return FALSE;
  }
  if (DestDriveLocName != o.DestDriveLocName) return FALSE;
  const Field more[] = {
      &JobSettings::RestartWhenDriveReady, &JobSettings::UseArchiveFlag,
      &JobSettings::CompareContent,        &JobSettings::SelectedInDialog,
      &JobSettings::Verify,                &JobSettings::SimpleMode,
      &JobSettings::DetailedFullBackupPlan, &JobSettings::MultV_KeepDayCount,
  };
  for (Field f : more) {
    if (this->*f != o.*f) return FALSE;
  }
  for (Field f : kDeleteFlags) {
    if (this->*f != o.*f) return FALSE;
  }
  if (FullBackupNext != o.FullBackupNext) return FALSE;
  // Both flags were found equal above, so testing this object's alone is enough. Mid(1) drops the
  // first character: "D:\Backup" and "E:\Backup" then agree.
  if (LocateBySerial || LocateByName) {
    if (DestPath.Mid(1) != o.DestPath.Mid(1)) return FALSE;  // the drive letter may differ
  } else if (DestPath != o.DestPath) {
    return FALSE;
  }
  if (FullBackupEvenUnchanged != o.FullBackupEvenUnchanged) return FALSE;
  for (const JobSettingValue& r : kValues) {
    if (this->*r.number != o.*r.number) return FALSE;
  }
  return SameList(ExcludeList, o.ExcludeList) && SameList(ForceList, o.ForceList) &&
         SameList(ATypeList, o.ATypeList) && SameList(CTypeList, o.CTypeList);
}

// Bits without a row are ignored. For WithSubdirectories, which is inverted, 0x200 set gives true
// != true, hence 0; clear gives 1.
void DecodeJobFlags(JobSettings& record, DWORD flags) {
  for (const FlagBit& bit : kJobFlags) {
    const bool set = (flags & bit.mask) != 0;
    record.*bit.field = (set != bit.inverted) ? 1 : 0;
  }
  // Must follow the loop, which fills both fields from separate rows. 0x2000 alone ends with
  // ZipPassword 0, while 0x2800 sets both.
  if (!record.ZipPacking) record.ZipPassword = 0;
}

// Builds the word from 0, so a bit without a row is not carried over from an earlier stored word.
// A newly constructed job gives 0x814806; its inverted flags are all 1 and add nothing.
DWORD EncodeJobFlags(const JobSettings& record) {
  DWORD flags = 0;
  for (const FlagBit& bit : kJobFlags) {
    const bool on = record.*bit.field != 0;
    if (on != bit.inverted) flags |= bit.mask;
  }
  // The name wins when both are set: only 0x200000 is written, and the job reads back with
  // LocateBySerial 0. The record itself is not changed.
  if (record.LocateByName) flags &= ~kLocateBySerial;
  return flags;
}

// 0x403 sets DeleteEnabled, DeleteOverCount and KeepRecoveryPeriod to 1 and the other flags to 0;
// bits above 11 are ignored.
void DecodeDeleteFlags(JobSettings& record, DWORD flags) {
  int bit = 0;
  for (Field f : kDeleteFlags) record.*f = (flags >> bit++) & 1;
}

DWORD EncodeDeleteFlags(const JobSettings& record) {
  DWORD flags = 0;
  int bit = 0;
  for (Field f : kDeleteFlags) {
    // The counter advances past the skipped bit 9 too, otherwise KeepRecoveryPeriod would land on
    // bit 9 instead of 10. A newly constructed job gives 0x402.
    if (bit != kDeleteFlag9Bit && record.*f) flags |= 1u << bit;
    ++bit;
  }
  return flags;
}
