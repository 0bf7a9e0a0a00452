#include "settings/source_path_record.h"

namespace {

using Field = int SourcePathRecord::*;

struct FlagBit {
  DWORD mask;
  Field field;
  bool inverted;  // a set bit stores the flag as 0
};

constexpr DWORD kZipPacking = 0x800;
constexpr DWORD kZipPassword = 0x2000;
constexpr DWORD kLocateBySerial = 0x100000;

const FlagBit kJobFlags[] = {
    {0x2, &SourcePathRecord::ReadOnlyCopies, false},
    {0x4, &SourcePathRecord::ResetArchiveFlag, false},
    {0x40, &SourcePathRecord::Active, true},
    {0x100, &SourcePathRecord::FullBackupEvenUnchanged, false},
    {0x200, &SourcePathRecord::WithSubdirectories, true},
    {0x400, &SourcePathRecord::InitialBackup, true},
    {kZipPacking, &SourcePathRecord::ZipPacking, false},
    {0x1000, &SourcePathRecord::UseArchiveFlag, false},
    {kZipPassword, &SourcePathRecord::ZipPassword, false},
    {0x4000, &SourcePathRecord::SelectedInDialog, false},
    {0x8000, &SourcePathRecord::RecoveryUnprotectSet, false},
    {0x10000, &SourcePathRecord::RecoveryUnprotect, false},
    {0x20000, &SourcePathRecord::Verify, false},
    {0x40000, &SourcePathRecord::CompareContent, false},
    {0x80000, &SourcePathRecord::SourceMissingIsError, true},
    {kLocateBySerial, &SourcePathRecord::LocateBySerial, false},
    {0x200000, &SourcePathRecord::LocateByName, false},
    {0x400000, &SourcePathRecord::RestartWhenDriveReady, false},
    {0x800000, &SourcePathRecord::SimpleMode, false},
    {0x1000000, &SourcePathRecord::DetailedFullBackupPlan, false},
};

const Field kDeleteFlags[] = {
    &SourcePathRecord::DeleteEnabled,      &SourcePathRecord::DeleteOverCount,
    &SourcePathRecord::DeleteOverAge,      &SourcePathRecord::DeleteOverSpace,
    &SourcePathRecord::KeepMinCount,       &SourcePathRecord::KeepMinAge,
    &SourcePathRecord::KeepMinFullBackups, &SourcePathRecord::KeepUnarchived,
    &SourcePathRecord::DeleteUnderFreeSpace, &SourcePathRecord::DeleteFlag9,
    &SourcePathRecord::KeepRecoveryPeriod, &SourcePathRecord::KeepFileVersions,
};
constexpr int kDeleteFlag9Bit = 9;

struct Range {
  Field field;
  int low, high, fallback;
};

const Range kValueRanges[] = {
    {&SourcePathRecord::Del_AfterBackups, 0, 1000, 20},
    {&SourcePathRecord::Del_AfterDays, 0, 3000, 90},
    {&SourcePathRecord::Del_AfterMemory, 0, 10000000, 500},
    {&SourcePathRecord::Del_RestMemory, 0, 10000000, 1000},
    {&SourcePathRecord::Keep_Days, 0, 10000, 7},
    {&SourcePathRecord::Keep_Backups, 0, 10000, 10},
    {&SourcePathRecord::Keep_FullBackups, 0, 1000, 1},
    {&SourcePathRecord::Keep_Zeithorizont, 0, 2000, 30},
    {&SourcePathRecord::Keep_Einzelfiles, 0, 2000, 2},
    {&SourcePathRecord::Keep_FilesMaxDays, 0, 10000, 180},
};

void CopyList(CStringList& to, const CStringList& from) {
  if (&to == &from) return;
  to.RemoveAll();
  for (POSITION pos = from.GetHeadPosition(); pos;) to.AddTail(from.GetNext(pos));
}

bool SameList(const CStringList& a, const CStringList& b) {
  if (a.GetCount() != b.GetCount()) return false;
  POSITION pa = a.GetHeadPosition(), pb = b.GetHeadPosition();
  while (pa && pb) {
    if (a.GetNext(pa) != b.GetNext(pb)) return false;
  }
  return true;
}

}  // namespace

SourcePathRecord::SourcePathRecord() : StartDate(MinimumTime), LastCopyDate(MinimumTime), LastCopyDoneDate(MinimumTime) { Numbers.GrowTo(2); }

SourcePathRecord::SourcePathRecord(const SourcePathRecord& other) : SourcePathRecord() { *this = other; }

SourcePathRecord& SourcePathRecord::operator=(const SourcePathRecord& other) {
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
  Selected = other.Selected;
  Selectable = other.Selectable;
  for (const FlagBit& bit : kJobFlags) this->*bit.field = other.*bit.field;
  DestDriveLocSNr = other.DestDriveLocSNr;
  DestDriveLocName = other.DestDriveLocName;
  DriveLetterHint = other.DriveLetterHint;
  SelectedInDialogSaved = other.SelectedInDialogSaved;
  ListedInDialog = other.ListedInDialog;
  for (Field f : kDeleteFlags) this->*f = other.*f;
  for (const Range& r : kValueRanges) this->*r.field = other.*r.field;
  CopyList(ExcludeList, other.ExcludeList);
  CopyList(ForceList, other.ForceList);
  CopyList(ATypeList, other.ATypeList);
  CopyList(CTypeList, other.CTypeList);
  ArchVolume = other.ArchVolume;
  MultV_KeepDayCount = other.MultV_KeepDayCount;
  FtpDataBaseLoadFailed = other.FtpDataBaseLoadFailed;
  LastCopyDate = other.LastCopyDate;
  LastCopyDoneDate = other.LastCopyDoneDate;
  runValuesStored = other.runValuesStored;
  storedLocalDBPath = other.storedLocalDBPath;
  storedFullBackupNext = other.storedFullBackupNext;
  return *this;
}

void SourcePathRecord::CopyOptions(const SourcePathRecord& other) {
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
  ListedInDialog = other.ListedInDialog;
  MultV_KeepDayCount = other.MultV_KeepDayCount;
  for (const Range& r : kValueRanges) this->*r.field = other.*r.field;
  CopyList(ATypeList, other.ATypeList);
  CopyList(CTypeList, other.CTypeList);
  CheckValues();
}

void SourcePathRecord::CheckValues() {
  for (const Range& r : kValueRanges) {
    int& v = this->*r.field;
    if (v < r.low || v > r.high) v = r.fallback;
  }
}

BOOL SourcePathRecord::IsEqual(const SourcePathRecord& o) const {
  if (SourcePath != o.SourcePath || Bezeichnung != o.Bezeichnung) return FALSE;
  const Field numbers[] = {
      &SourcePathRecord::JobNumber,          &SourcePathRecord::SecondNumber,
      &SourcePathRecord::Active,             &SourcePathRecord::WithSubdirectories,
      &SourcePathRecord::ZipPacking,         &SourcePathRecord::ZipPassword,
      &SourcePathRecord::ReadOnlyCopies,     &SourcePathRecord::ResetArchiveFlag,
      &SourcePathRecord::InitialBackup,      &SourcePathRecord::SourceMissingIsError,
      &SourcePathRecord::LocateBySerial,     &SourcePathRecord::LocateByName,
      &SourcePathRecord::DestDriveLocSNr,
  };
  for (Field f : numbers) {
    if (this->*f != o.*f) return FALSE;
  }
  if (DestDriveLocName != o.DestDriveLocName) return FALSE;
  const Field more[] = {
      &SourcePathRecord::RestartWhenDriveReady, &SourcePathRecord::UseArchiveFlag,
      &SourcePathRecord::CompareContent,        &SourcePathRecord::SelectedInDialog,
      &SourcePathRecord::Verify,                &SourcePathRecord::SimpleMode,
      &SourcePathRecord::DetailedFullBackupPlan, &SourcePathRecord::MultV_KeepDayCount,
  };
  for (Field f : more) {
    if (this->*f != o.*f) return FALSE;
  }
  for (Field f : kDeleteFlags) {
    if (this->*f != o.*f) return FALSE;
  }
  if (FullBackupNext != o.FullBackupNext) return FALSE;
  if (LocateBySerial || LocateByName) {
    if (DestPath.Mid(1) != o.DestPath.Mid(1)) return FALSE;  // the drive letter may differ
  } else if (DestPath != o.DestPath) {
    return FALSE;
  }
  if (FullBackupEvenUnchanged != o.FullBackupEvenUnchanged) return FALSE;
  for (const Range& r : kValueRanges) {
    if (this->*r.field != o.*r.field) return FALSE;
  }
  return SameList(ExcludeList, o.ExcludeList) && SameList(ForceList, o.ForceList) &&
         SameList(ATypeList, o.ATypeList) && SameList(CTypeList, o.CTypeList);
}

BOOL SourcePathRecord::IsIdentical(const SourcePathRecord& o) const {
  if (!IsEqual(o)) return FALSE;
  if (!DestPath.IsEmpty() && DestPath.GetAt(0) != o.DestPath.GetAt(0)) return FALSE;
  return Selected == o.Selected && Selectable == o.Selectable;
}

void DecodeJobFlags(SourcePathRecord& record, DWORD flags) {
  for (const FlagBit& bit : kJobFlags) {
    const bool set = (flags & bit.mask) != 0;
    record.*bit.field = (set != bit.inverted) ? 1 : 0;
  }
  if (!record.ZipPacking) record.ZipPassword = 0;
}

DWORD EncodeJobFlags(const SourcePathRecord& record) {
  DWORD flags = 0;
  for (const FlagBit& bit : kJobFlags) {
    const bool on = record.*bit.field != 0;
    if (on != bit.inverted) flags |= bit.mask;
  }
  if (record.LocateByName) flags &= ~kLocateBySerial;
  return flags;
}

void DecodeDeleteFlags(SourcePathRecord& record, DWORD flags) {
  int bit = 0;
  for (Field f : kDeleteFlags) record.*f = (flags >> bit++) & 1;
}

DWORD EncodeDeleteFlags(const SourcePathRecord& record) {
  DWORD flags = 0;
  int bit = 0;
  for (Field f : kDeleteFlags) {
    if (bit != kDeleteFlag9Bit && record.*f) flags |= 1u << bit;
    ++bit;
  }
  return flags;
}
