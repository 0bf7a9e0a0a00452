#include "settings/source_path_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Field = int SourcePathRecord::*;

std::vector<std::string> Items(const CStringList& list) {
  std::vector<std::string> out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos).str());
  return out;
}

TEST(SourcePathRecord, Defaults) {
  SourcePathRecord r;
  EXPECT_EQ(r.JobNumber, -1);
  EXPECT_EQ(r.StartDate, DateValue(MinimumTime));
  EXPECT_EQ(r.DriveLetterHint, ' ');
  EXPECT_EQ(r.Numbers.GetCount(), 0);
  EXPECT_GE(r.Numbers.GetCapacity(), 3);  // room for two and the end marker
  EXPECT_EQ(r.Del_AfterBackups, 20);
  EXPECT_EQ(r.MultV_KeepDayCount, 7);
  EXPECT_EQ(EncodeJobFlags(r), 0x800000u | 0x10000u | 0x4000u | 0x800u | 0x4u | 0x2u);
}

TEST(SourcePathRecord, FlagsZeroGivesTheDefaultsOfAJobWithoutOptions) {
  SourcePathRecord r;
  DecodeJobFlags(r, 0);
  EXPECT_EQ(r.Active, 1);
  EXPECT_EQ(r.WithSubdirectories, 1);
  EXPECT_EQ(r.InitialBackup, 1);
  EXPECT_EQ(r.SourceMissingIsError, 1);
  const Field others[] = {&SourcePathRecord::ReadOnlyCopies, &SourcePathRecord::ResetArchiveFlag,
                          &SourcePathRecord::FullBackupEvenUnchanged, &SourcePathRecord::ZipPacking,
                          &SourcePathRecord::UseArchiveFlag, &SourcePathRecord::ZipPassword,
                          &SourcePathRecord::SelectedInDialog, &SourcePathRecord::RecoveryUnprotectSet,
                          &SourcePathRecord::RecoveryUnprotect, &SourcePathRecord::Verify,
                          &SourcePathRecord::CompareContent, &SourcePathRecord::LocateBySerial,
                          &SourcePathRecord::LocateByName, &SourcePathRecord::RestartWhenDriveReady,
                          &SourcePathRecord::SimpleMode, &SourcePathRecord::DetailedFullBackupPlan};
  for (Field f : others) EXPECT_EQ(r.*f, 0);
  EXPECT_EQ(EncodeJobFlags(r), 0u);
}

TEST(SourcePathRecord, EachFlagsBitHasItsField) {
  struct Case { DWORD bit; Field field; int valueWhenSet; } cases[] = {
      {0x2, &SourcePathRecord::ReadOnlyCopies, 1},
      {0x4, &SourcePathRecord::ResetArchiveFlag, 1},
      {0x40, &SourcePathRecord::Active, 0},
      {0x100, &SourcePathRecord::FullBackupEvenUnchanged, 1},
      {0x200, &SourcePathRecord::WithSubdirectories, 0},
      {0x400, &SourcePathRecord::InitialBackup, 0},
      {0x800, &SourcePathRecord::ZipPacking, 1},
      {0x1000, &SourcePathRecord::UseArchiveFlag, 1},
      {0x4000, &SourcePathRecord::SelectedInDialog, 1},
      {0x8000, &SourcePathRecord::RecoveryUnprotectSet, 1},
      {0x10000, &SourcePathRecord::RecoveryUnprotect, 1},
      {0x20000, &SourcePathRecord::Verify, 1},
      {0x40000, &SourcePathRecord::CompareContent, 1},
      {0x80000, &SourcePathRecord::SourceMissingIsError, 0},
      {0x100000, &SourcePathRecord::LocateBySerial, 1},
      {0x200000, &SourcePathRecord::LocateByName, 1},
      {0x400000, &SourcePathRecord::RestartWhenDriveReady, 1},
      {0x800000, &SourcePathRecord::SimpleMode, 1},
      {0x1000000, &SourcePathRecord::DetailedFullBackupPlan, 1},
  };
  for (const Case& c : cases) {
    SourcePathRecord r;
    DecodeJobFlags(r, c.bit);
    EXPECT_EQ(r.*c.field, c.valueWhenSet) << std::hex << c.bit;
    EXPECT_EQ(EncodeJobFlags(r), c.bit) << std::hex << c.bit;
  }
  // Bits without a flag are ignored on reading and written as 0.
  SourcePathRecord r;
  DecodeJobFlags(r, 0xFE0000B9u & ~0x1000000u);
  EXPECT_EQ(EncodeJobFlags(r), 0u);
}

TEST(SourcePathRecord, ZipPasswordNeedsZipPacking) {
  SourcePathRecord r;
  DecodeJobFlags(r, 0x2000);
  EXPECT_EQ(r.ZipPassword, 0);
  DecodeJobFlags(r, 0x2800);
  EXPECT_EQ(r.ZipPassword, 1);
  EXPECT_EQ(EncodeJobFlags(r), 0x2800u);
}

TEST(SourcePathRecord, LocatingByNameWinsOverSerial) {
  SourcePathRecord r;
  DecodeJobFlags(r, 0);
  r.LocateBySerial = 1;
  r.LocateByName = 1;
  EXPECT_EQ(EncodeJobFlags(r), 0x200000u);
  r.LocateByName = 0;
  EXPECT_EQ(EncodeJobFlags(r), 0x100000u);
}

TEST(SourcePathRecord, DeleteFlagsLayout) {
  const Field bits[] = {&SourcePathRecord::DeleteEnabled,       &SourcePathRecord::DeleteOverCount,
                        &SourcePathRecord::DeleteOverAge,       &SourcePathRecord::DeleteOverSpace,
                        &SourcePathRecord::KeepMinCount,        &SourcePathRecord::KeepMinAge,
                        &SourcePathRecord::KeepMinFullBackups,  &SourcePathRecord::KeepUnarchived,
                        &SourcePathRecord::DeleteUnderFreeSpace, &SourcePathRecord::DeleteFlag9,
                        &SourcePathRecord::KeepRecoveryPeriod,  &SourcePathRecord::KeepFileVersions};
  for (int bit = 0; bit < 12; ++bit) {
    SourcePathRecord r;
    DecodeDeleteFlags(r, 1u << bit);
    for (int other = 0; other < 12; ++other) EXPECT_EQ(r.*bits[other], other == bit ? 1 : 0) << bit;
    EXPECT_EQ(EncodeDeleteFlags(r), bit == 9 ? 0u : 1u << bit) << bit;
  }
}

TEST(SourcePathRecord, CheckValuesPutsOutOfRangeValuesBackToTheirDefaults) {
  struct Case { Field field; int high; int fallback; } cases[] = {
      {&SourcePathRecord::Del_AfterBackups, 1000, 20},       {&SourcePathRecord::Del_AfterDays, 3000, 90},
      {&SourcePathRecord::Del_AfterMemory, 10000000, 500},   {&SourcePathRecord::Del_RestMemory, 10000000, 1000},
      {&SourcePathRecord::Keep_Days, 10000, 7},              {&SourcePathRecord::Keep_Backups, 10000, 10},
      {&SourcePathRecord::Keep_FullBackups, 1000, 1},        {&SourcePathRecord::Keep_Zeithorizont, 2000, 30},
      {&SourcePathRecord::Keep_Einzelfiles, 2000, 2},        {&SourcePathRecord::Keep_FilesMaxDays, 10000, 180},
  };
  for (const Case& c : cases) {
    for (int value : {-1, 0, c.high, c.high + 1}) {
      SourcePathRecord r;
      r.*c.field = value;
      r.CheckValues();
      const bool inside = value >= 0 && value <= c.high;
      EXPECT_EQ(r.*c.field, inside ? value : c.fallback) << c.high << " " << value;
    }
  }
}

SourcePathRecord Sample() {
  SourcePathRecord r;
  r.JobNumber = 4;
  r.SecondNumber = 9;
  r.SourcePath = "C:\\Data";
  r.DestPath = "E:\\Backup";
  r.ThirdPath = "third";
  r.LocalDBPath = "C:\\DB";
  r.Bezeichnung = "Daten";
  r.StartDate = DateValue(2024, 3, 5);
  r.HideDialogs = 1;
  r.RunDuration = 5000;
  r.FullBackupNext = 1;
  r.Selected = 1;
  r.Selectable = 0;
  r.ListedInDialog = 1;
  r.Verify = 1;
  r.Active = 0;
  r.LocateBySerial = 1;
  r.DestDriveLocSNr = 1234;
  r.DestDriveLocName = "USB";
  r.DriveLetterHint = 'E';
  r.DeleteEnabled = 1;
  r.KeepFileVersions = 1;
  r.Del_AfterDays = 365;
  r.Keep_Einzelfiles = 5;
  r.ArchVolume = 3;
  r.MultV_KeepDayCount = 2;
  r.ExcludeList.AddTail("*.tmp");
  r.ForceList.AddTail("keep.me");
  r.ATypeList.AddTail("*.doc");
  r.ATypeList.AddTail("*.xls");
  r.CTypeList.AddTail("*.zip");
  r.VersionDates.Add(MaximumTime);
  r.Numbers.Add(17);
  r.ArchiveWork = 8;
  return r;
}

TEST(SourcePathRecord, AssignmentCopiesAllButTheWorkingListsAndArchiveWork) {
  SourcePathRecord source = Sample();
  SourcePathRecord copy;
  copy.ExcludeList.AddTail("old");
  copy.ArchiveWork = 1;
  copy = source;
  EXPECT_TRUE(copy.IsIdentical(source));
  EXPECT_EQ(copy.ThirdPath, "third");
  EXPECT_EQ(copy.LocalDBPath, "C:\\DB");
  EXPECT_EQ(copy.StartDate, DateValue(2024, 3, 5));
  EXPECT_EQ(copy.HideDialogs, 1);
  EXPECT_EQ(copy.RunDuration, 5000);
  EXPECT_EQ(copy.ArchVolume, 3);
  EXPECT_EQ(Items(copy.ExcludeList), std::vector<std::string>{"*.tmp"});
  EXPECT_EQ(Items(copy.ATypeList), (std::vector<std::string>{"*.doc", "*.xls"}));
  EXPECT_EQ(copy.VersionDates.GetCount(), 0);
  EXPECT_EQ(copy.Numbers.GetCount(), 0);
  EXPECT_EQ(copy.ArchiveWork, 1);
  SourcePathRecord constructed(source);
  EXPECT_TRUE(constructed.IsIdentical(source));
  EXPECT_EQ(constructed.ArchiveWork, 0);
}

TEST(SourcePathRecord, CopyOptionsTakesOnlyTheTransferableOptions) {
  SourcePathRecord from = Sample();
  from.WithSubdirectories = 0;
  from.ZipPacking = 0;
  from.SimpleMode = 0;
  from.Keep_Days = 20000;  // out of range: clamped after the copy
  SourcePathRecord to;
  to.SourcePath = "D:\\Mine";
  to.ExcludeList.AddTail("mine");
  to.CopyOptions(from);
  EXPECT_EQ(to.WithSubdirectories, 0);
  EXPECT_EQ(to.ZipPacking, 0);
  EXPECT_EQ(to.SimpleMode, 0);
  EXPECT_EQ(to.DeleteEnabled, 1);
  EXPECT_EQ(to.KeepFileVersions, 1);
  EXPECT_EQ(to.Del_AfterDays, 365);
  EXPECT_EQ(to.Keep_Einzelfiles, 5);
  EXPECT_EQ(to.Keep_Days, 7);
  EXPECT_EQ(to.MultV_KeepDayCount, 2);
  EXPECT_EQ(to.ListedInDialog, 1);
  EXPECT_EQ(Items(to.ATypeList), (std::vector<std::string>{"*.doc", "*.xls"}));
  EXPECT_EQ(Items(to.CTypeList), std::vector<std::string>{"*.zip"});
  // What stays the job's own.
  EXPECT_EQ(to.SourcePath, "D:\\Mine");
  EXPECT_EQ(to.DestPath, "");
  EXPECT_EQ(to.Active, 1);
  EXPECT_EQ(to.Verify, 0);
  EXPECT_EQ(to.LocateBySerial, 0);
  EXPECT_EQ(to.DestDriveLocSNr, 0);
  EXPECT_EQ(to.FullBackupNext, 0);
  EXPECT_EQ(to.ArchVolume, 0);
  EXPECT_EQ(Items(to.ExcludeList), std::vector<std::string>{"mine"});
  EXPECT_TRUE(to.ForceList.IsEmpty());
}

TEST(SourcePathRecord, EqualityLooksAtTheStoredSettings) {
  const SourcePathRecord base = Sample();
  using Change = void (*)(SourcePathRecord&);
  const Change differ[] = {
      [](SourcePathRecord& r) { r.SourcePath = "C:\\data"; },
      [](SourcePathRecord& r) { r.Bezeichnung += "!"; },
      [](SourcePathRecord& r) { r.JobNumber = 5; },
      [](SourcePathRecord& r) { r.SecondNumber = 0; },
      [](SourcePathRecord& r) { r.ZipPassword = 1; },
      [](SourcePathRecord& r) { r.DestDriveLocName = "usb"; },
      [](SourcePathRecord& r) { r.SelectedInDialog = 0; },
      [](SourcePathRecord& r) { r.MultV_KeepDayCount = 3; },
      [](SourcePathRecord& r) { r.DeleteFlag9 = 1; },
      [](SourcePathRecord& r) { r.FullBackupNext = 0; },
      [](SourcePathRecord& r) { r.DestPath = "E:\\Backup2"; },
      [](SourcePathRecord& r) { r.FullBackupEvenUnchanged = 1; },
      [](SourcePathRecord& r) { r.Keep_FilesMaxDays = 1; },
      [](SourcePathRecord& r) { r.ForceList.AddTail("more"); },
      [](SourcePathRecord& r) { r.ATypeList.GetTail() = "*.XLS"; },
  };
  for (Change change : differ) {
    SourcePathRecord r = base;
    change(r);
    EXPECT_FALSE(r.IsEqual(base));
  }
  const Change same[] = {
      [](SourcePathRecord& r) { r.ThirdPath = "x"; },
      [](SourcePathRecord& r) { r.LocalDBPath = "x"; },
      [](SourcePathRecord& r) { r.StartDate = DateValue(2020, 1, 1); },
      [](SourcePathRecord& r) { r.HideDialogs = 0; },
      [](SourcePathRecord& r) { r.RunDuration = 1; },
      [](SourcePathRecord& r) { r.DriveLetterHint = '-'; },
      [](SourcePathRecord& r) { r.RecoveryUnprotectSet = 1; },
      [](SourcePathRecord& r) { r.RecoveryUnprotect = 0; },
      [](SourcePathRecord& r) { r.ArchVolume = 0; },
      [](SourcePathRecord& r) { r.ArchiveWork = 99; },
  };
  for (Change change : same) {
    SourcePathRecord r = base;
    change(r);
    EXPECT_TRUE(r.IsEqual(base));
  }
}

TEST(SourcePathRecord, DriveLetterCountsOnlyWithoutDriveLocation) {
  struct Case { int bySerial, byName; BOOL equal; } cases[] = {{0, 0, FALSE}, {1, 0, TRUE}, {0, 1, TRUE}, {1, 1, TRUE}};
  for (const Case& c : cases) {
    SourcePathRecord a, b;
    a.LocateBySerial = b.LocateBySerial = c.bySerial;
    a.LocateByName = b.LocateByName = c.byName;
    a.DestPath = "E:\\Backup";
    b.DestPath = "F:\\Backup";
    EXPECT_EQ(a.IsEqual(b), c.equal) << c.bySerial << c.byName;
    EXPECT_FALSE(a.IsIdentical(b));  // the drive letter still tells them apart
  }
}

TEST(SourcePathRecord, IdenticalAlsoComparesTheSelection) {
  SourcePathRecord a = Sample(), b = Sample();
  EXPECT_TRUE(a.IsIdentical(b));
  b.Selected = 0;
  EXPECT_TRUE(a.IsEqual(b));
  EXPECT_FALSE(a.IsIdentical(b));
  b = a;
  b.Selectable = 1;
  EXPECT_FALSE(a.IsIdentical(b));
  a.DestPath.Empty();
  b = a;
  EXPECT_TRUE(a.IsIdentical(b));
}

}  // namespace
