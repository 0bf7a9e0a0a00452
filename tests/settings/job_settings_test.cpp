/*
 * Checks how a job's options survive being packed into flag words, clamped, copied and listed.
 * Most tests start from a JobSettings, change it through a decode function or directly by member
 * pointer, and compare the fields or the word that the encode function gives back. Member pointers
 * let one loop run over many int fields, so a new option needs only a new table row. The defaults
 * of a fresh record and the result of decoding 0 are two different states, and several tests
 * depend on that difference.
 */
#include "settings/job_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using Field = int JobSettings::*;

// GetNext returns the current item and moves pos on, leaving it null after the last one. An empty
// list has a null head position and gives an empty vector.
std::vector<std::string> SettingItems(const CStringList& list) {
  std::vector<std::string> out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos).str());
  return out;
}

TEST(JobSettings, Defaults) {
  JobSettings s;
  EXPECT_EQ(s.JobNumber, -1);
  EXPECT_EQ(s.StartDate, DateValue(MinimumTime));
  EXPECT_EQ(s.Del_AfterBackups, 20);
  EXPECT_EQ(s.MultV_KeepDayCount, 7);
  // By the bit table further down these are SimpleMode, RecoveryUnprotect, SelectedInDialog,
  // ZipPacking, ResetArchiveFlag and ReadOnlyCopies, together 0x814806. The four inverted options
  // are on by default too, and so add no bit.
  EXPECT_EQ(EncodeJobFlags(s), 0x800000u | 0x10000u | 0x4000u | 0x800u | 0x4u | 0x2u);
}

TEST(JobSettings, FlagsZeroGivesTheDefaultsOfAJobWithoutOptions) {
  JobSettings r;
  // The decode has to overwrite what the constructor set: ZipPacking and SimpleMode, for instance,
  // go from 1 to 0 here.
  DecodeJobFlags(r, 0);
  // These four are stored inverted: their bit means "off", so a word of 0 turns them on.
  EXPECT_EQ(r.Active, 1);
  EXPECT_EQ(r.WithSubdirectories, 1);
  EXPECT_EQ(r.InitialBackup, 1);
  EXPECT_EQ(r.SourceMissingIsError, 1);
  const Field others[] = {&JobSettings::ReadOnlyCopies, &JobSettings::ResetArchiveFlag,
                          &JobSettings::FullBackupEvenUnchanged, &JobSettings::ZipPacking,
                          &JobSettings::UseArchiveFlag, &JobSettings::ZipPassword,
                          &JobSettings::SelectedInDialog, &JobSettings::RecoveryUnprotectSet,
                          &JobSettings::RecoveryUnprotect, &JobSettings::Verify,
                          &JobSettings::CompareContent, &JobSettings::LocateBySerial,
                          &JobSettings::LocateByName, &JobSettings::RestartWhenDriveReady,
                          &JobSettings::SimpleMode, &JobSettings::DetailedFullBackupPlan};
  for (Field f : others) EXPECT_EQ(r.*f, 0);
  EXPECT_EQ(EncodeJobFlags(r), 0u);
}

TEST(JobSettings, EachFlagsBitHasItsField) {
  // A valueWhenSet of 0 marks an inverted bit. 0x2000 is left out because it has no effect without
  // 0x800; it has its own test.
  struct Case { DWORD bit; Field field; int valueWhenSet; } cases[] = {
      {0x2, &JobSettings::ReadOnlyCopies, 1},
      {0x4, &JobSettings::ResetArchiveFlag, 1},
      {0x40, &JobSettings::Active, 0},
      {0x100, &JobSettings::FullBackupEvenUnchanged, 1},
      {0x200, &JobSettings::WithSubdirectories, 0},
      {0x400, &JobSettings::InitialBackup, 0},
      {0x800, &JobSettings::ZipPacking, 1},
      {0x1000, &JobSettings::UseArchiveFlag, 1},
      {0x4000, &JobSettings::SelectedInDialog, 1},
      {0x8000, &JobSettings::RecoveryUnprotectSet, 1},
      {0x10000, &JobSettings::RecoveryUnprotect, 1},
      {0x20000, &JobSettings::Verify, 1},
      {0x40000, &JobSettings::CompareContent, 1},
      {0x80000, &JobSettings::SourceMissingIsError, 0},
      {0x100000, &JobSettings::LocateBySerial, 1},
      {0x200000, &JobSettings::LocateByName, 1},
      {0x400000, &JobSettings::RestartWhenDriveReady, 1},
      {0x800000, &JobSettings::SimpleMode, 1},
      {0x1000000, &JobSettings::DetailedFullBackupPlan, 1},
  };
  for (const Case& c : cases) {
    JobSettings r;
    DecodeJobFlags(r, c.bit);
    EXPECT_EQ(r.*c.field, c.valueWhenSet) << std::hex << c.bit;
    // Getting exactly the one bit back shows that no other field was disturbed, the inverted ones
    // included.
    EXPECT_EQ(EncodeJobFlags(r), c.bit) << std::hex << c.bit;
  }
  // Bits without a flag are ignored on reading and written as 0.
  JobSettings r;
  // The word holds bits 0, 3, 4, 5, 7 and 25 to 31. Bit 24 belongs to DetailedFullBackupPlan and
  // stays out.
  DecodeJobFlags(r, 0xFE0000B9u & ~0x1000000u);
  EXPECT_EQ(EncodeJobFlags(r), 0u);
}

TEST(JobSettings, ZipPasswordNeedsZipPacking) {
  JobSettings r;
  DecodeJobFlags(r, 0x2000);
  EXPECT_EQ(r.ZipPassword, 0);
  // 0x2800 is 0x2000 plus the ZipPacking bit 0x800, which makes the password bit count.
  DecodeJobFlags(r, 0x2800);
  EXPECT_EQ(r.ZipPassword, 1);
  EXPECT_EQ(EncodeJobFlags(r), 0x2800u);
}

TEST(JobSettings, LocatingByNameWinsOverSerial) {
  JobSettings r;
  // Clears the constructor's defaults, so that the words compared below contain only the locating
  // bits.
  DecodeJobFlags(r, 0);
  r.LocateBySerial = 1;
  r.LocateByName = 1;
  EXPECT_EQ(EncodeJobFlags(r), 0x200000u);
  r.LocateByName = 0;
  // The serial choice was still in the record; encoding only held its bit back while the name was
  // set.
  EXPECT_EQ(EncodeJobFlags(r), 0x100000u);
}

TEST(JobSettings, DeleteFlagsLayout) {
  // The position in this array is the bit number: DeleteEnabled is bit 0, KeepFileVersions bit 11.
  const Field bits[] = {&JobSettings::DeleteEnabled,       &JobSettings::DeleteOverCount,
                        &JobSettings::DeleteOverAge,       &JobSettings::DeleteOverSpace,
                        &JobSettings::KeepMinCount,        &JobSettings::KeepMinAge,
                        &JobSettings::KeepMinFullBackups,  &JobSettings::KeepUnarchived,
                        &JobSettings::DeleteUnderFreeSpace, &JobSettings::DeleteFlag9,
                        &JobSettings::KeepRecoveryPeriod,  &JobSettings::KeepFileVersions};
  for (int bit = 0; bit < 12; ++bit) {
    JobSettings r;
    DecodeDeleteFlags(r, 1u << bit);
    for (int other = 0; other < 12; ++other) EXPECT_EQ(r.*bits[other], other == bit ? 1 : 0) << bit;
    // Bit 9 is read into DeleteFlag9 but never written, so 0x200 comes back as 0 while the other
    // eleven bits return unchanged.
    EXPECT_EQ(EncodeDeleteFlags(r), bit == 9 ? 0u : 1u << bit) << bit;
  }
}

TEST(JobSettings, CheckValuesPutsOutOfRangeValuesBackToTheirDefaults) {
  // The lower bound is 0 for each of these fields, so a row gives only the upper one.
  struct Case { Field field; int high; int fallback; } cases[] = {
      {&JobSettings::Del_AfterBackups, 1000, 20},       {&JobSettings::Del_AfterDays, 3000, 90},
      {&JobSettings::Del_AfterMemory, 10000000, 500},   {&JobSettings::Del_RestMemory, 10000000, 1000},
      {&JobSettings::Keep_Days, 10000, 7},              {&JobSettings::Keep_Backups, 10000, 10},
      {&JobSettings::Keep_FullBackups, 1000, 1},        {&JobSettings::Keep_Zeithorizont, 2000, 30},
      {&JobSettings::Keep_Einzelfiles, 2000, 2},        {&JobSettings::Keep_FilesMaxDays, 10000, 180},
  };
  for (const Case& c : cases) {
    // Probes both sides of both bounds. For Del_AfterBackups 0 and 1000 stay, while -1 and 1001
    // both become 20: the default, not the nearest bound.
    for (int value : {-1, 0, c.high, c.high + 1}) {
      JobSettings r;
      r.*c.field = value;
      r.CheckValues();
      const bool inside = value >= 0 && value <= c.high;
      EXPECT_EQ(r.*c.field, inside ? value : c.fallback) << c.high << " " << value;
    }
  }
}

TEST(JobSettings, CopiesAreWholeAndIndependent) {
  JobSettings source;
  source.SourcePath = "C:\\Data";
  source.Verify = 1;
  source.Keep_Days = 12;
  source.ExcludeList.AddTail("*.tmp");
  source.CTypeList.AddTail("*.zip");
  JobSettings copy(source);
  EXPECT_TRUE(copy.IsEqual(source));
  // The lists must be copied item by item; if they were shared, these two changes would show up in
  // source.
  copy.ExcludeList.AddTail("*.bak");
  copy.CTypeList.RemoveAll();
  EXPECT_EQ(SettingItems(source.ExcludeList), std::vector<std::string>{"*.tmp"});
  EXPECT_EQ(SettingItems(source.CTypeList), std::vector<std::string>{"*.zip"});
  JobSettings assigned;
  // Assignment has to replace a list, not append to it, so this entry must be gone afterwards.
  assigned.ForceList.AddTail("old");
  assigned = source;
  EXPECT_TRUE(assigned.IsEqual(source));
  EXPECT_TRUE(assigned.ForceList.IsEmpty());
}

// The table names each numbered value once, with a range that holds its default.
TEST(JobSettings, TheValueTableNamesEachValueOnce) {
  const JobSettings defaults;
  std::set<std::string> names;
  std::vector<Field> fields;
  // Current and older names go into one set, so an older name may not repeat the current name of
  // another value either.
  for (const JobSettingValue& v : JobSettingValues()) {
    EXPECT_TRUE(names.insert(v.name).second) << v.name;
    if (v.olderName) {
      EXPECT_TRUE(names.insert(v.olderName).second) << v.olderName;
    }
    // Pointers to members can be compared for equality but have no order, hence the linear search
    // instead of a set.
    EXPECT_EQ(std::find(fields.begin(), fields.end(), v.number), fields.end()) << v.name;
    fields.push_back(v.number);
    // The default stands in two places, the constructor and the table, and they must agree.
    EXPECT_EQ(defaults.*v.number, v.fallback) << v.name;
    EXPECT_LE(v.low, v.fallback) << v.name;
    EXPECT_GE(v.high, v.fallback) << v.name;
  }
  // As many as the range test above covers; a value added to the table needs a row there and a new
  // count here.
  EXPECT_EQ(fields.size(), 10u);
  EXPECT_EQ(JobRuleListNames().size(), 4u);
}

// A job that never stored the restore's unprotect choice clears the protection of the copies it
// made read-only; ZIP archives hold none.
TEST(JobSettings, TheRestoreUnprotectsTheReadOnlyCopiesOfAJobByDefault) {
  struct Case {
    int zip, readOnly, unprotect;
  };
  // The columns are zip, readOnly and the expected answer. Only read-only copies outside a ZIP
  // archive give 1.
  for (const Case& c : {Case{0, 1, 1}, Case{0, 0, 0}, Case{1, 1, 0}, Case{1, 0, 0}}) {
    JobSettings job;
    job.ZipPacking = c.zip;
    job.ReadOnlyCopies = c.readOnly;
    EXPECT_EQ(job.DefaultRecoveryUnprotect(), c.unprotect) << c.zip << c.readOnly;
  }
}

}  // namespace
