/*
 * Pins down how a SourcePathRecord starts out, is copied and is compared. Sample supplies a filled
 * record that most tests copy or change one field at a time. Assignment and copy construction
 * carry over a whole job, while CopyOptions moves only part of it. IsEqual judges the stored
 * settings and may pass over the destination's drive letter; IsIdentical is stricter and also
 * tells drive letters and selection apart.
 */
#include "settings/source_path_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {


// Flattens a list into a vector so that one EXPECT_EQ compares count, order and text. GetNext
// returns the current item and moves pos on, to null after the last one; an empty list starts at
// null and gives an empty vector.
std::vector<std::string> RecordItems(const CStringList& list) {
  std::vector<std::string> out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos).str());
  return out;
}

TEST(SourcePathRecord, Defaults) {
  SourcePathRecord r;
  EXPECT_EQ(r.JobNumber, -1);
  EXPECT_EQ(r.StartDate, DateValue(MinimumTime));
  EXPECT_EQ(r.Selected, 0);
  EXPECT_EQ(r.Selectable, 1);
  EXPECT_EQ(r.Del_AfterBackups, 20);
  EXPECT_EQ(r.MultV_KeepDayCount, 7);
  // Together the default flags make 0x814806, so a changed default in a field that the flags
  // encode breaks this line.
  EXPECT_EQ(EncodeJobFlags(r), 0x800000u | 0x10000u | 0x4000u | 0x800u | 0x4u | 0x2u);
}

// Values such as JobNumber 4 against the default -1, or Selectable 0 against 1, differ from a
// fresh record, so a field that a copy leaves out shows up.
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
  r.Verify = 1;
  r.Active = 0;
  r.LocateBySerial = 1;
  r.DestDriveLocSNr = 1234;
  r.DestDriveLocName = "USB";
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
  return r;
}

TEST(SourcePathRecord, AssignmentCopiesTheSettingsAndTheWorkingState) {
  SourcePathRecord source = Sample();
  SourcePathRecord copy;
  // The target list already holds an item: assignment has to replace the list, or "old" would
  // remain beside "*.tmp".
  copy.ExcludeList.AddTail("old");
  copy = source;
  EXPECT_TRUE(copy.IsIdentical(source));
  // IsEqual passes over these fields, so each gets its own check.
  EXPECT_EQ(copy.ThirdPath, "third");
  EXPECT_EQ(copy.LocalDBPath, "C:\\DB");
  EXPECT_EQ(copy.StartDate, DateValue(2024, 3, 5));
  EXPECT_EQ(copy.HideDialogs, 1);
  EXPECT_EQ(copy.RunDuration, 5000);
  EXPECT_EQ(copy.ArchVolume, 3);
  EXPECT_EQ(RecordItems(copy.ExcludeList), std::vector<std::string>{"*.tmp"});
  EXPECT_EQ(RecordItems(copy.ATypeList), (std::vector<std::string>{"*.doc", "*.xls"}));
  SourcePathRecord constructed(source);
  EXPECT_TRUE(constructed.IsIdentical(source));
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
  // The 20000 does not survive the copy; the record ends up with 7.
  EXPECT_EQ(to.Keep_Days, 7);
  EXPECT_EQ(to.MultV_KeepDayCount, 2);
  EXPECT_EQ(RecordItems(to.ATypeList), (std::vector<std::string>{"*.doc", "*.xls"}));
  EXPECT_EQ(RecordItems(to.CTypeList), std::vector<std::string>{"*.zip"});
  // What stays the job's own.
  EXPECT_EQ(to.SourcePath, "D:\\Mine");
  // The source holds other values for these fields, such as Active 0 and ArchVolume 3, so finding
  // the defaults here proves they were not taken.
  EXPECT_EQ(to.DestPath, "");
  EXPECT_EQ(to.Active, 1);
  EXPECT_EQ(to.Verify, 0);
  EXPECT_EQ(to.LocateBySerial, 0);
  EXPECT_EQ(to.DestDriveLocSNr, 0);
  EXPECT_EQ(to.FullBackupNext, 0);
  EXPECT_EQ(to.ArchVolume, 0);
  EXPECT_EQ(RecordItems(to.ExcludeList), std::vector<std::string>{"mine"});
  EXPECT_TRUE(to.ForceList.IsEmpty());
}

TEST(SourcePathRecord, EqualityLooksAtTheStoredSettings) {
  const SourcePathRecord base = Sample();
  using Change = void (*)(SourcePathRecord&);
  // Each change touches one field of a fresh copy and must break equality. Text is compared with
  // case, as the lower-case "usb" and the upper-case "*.XLS" show. The destination entry changes
  // the folder, because Sample sets LocateBySerial and a new drive letter alone would not count.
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
  // IsEqual must not notice these fields. Selected is among them, although IsIdentical does
  // compare it.
  const Change same[] = {
      [](SourcePathRecord& r) { r.ThirdPath = "x"; },
      [](SourcePathRecord& r) { r.LocalDBPath = "x"; },
      [](SourcePathRecord& r) { r.StartDate = DateValue(2020, 1, 1); },
      [](SourcePathRecord& r) { r.HideDialogs = 0; },
      [](SourcePathRecord& r) { r.RunDuration = 1; },
      [](SourcePathRecord& r) { r.RecoveryUnprotectSet = 1; },
      [](SourcePathRecord& r) { r.RecoveryUnprotect = 0; },
      [](SourcePathRecord& r) { r.ArchVolume = 0; },
      [](SourcePathRecord& r) { r.Selected = 0; },
  };
  for (Change change : same) {
    SourcePathRecord r = base;
    change(r);
    EXPECT_TRUE(r.IsEqual(base));
  }
}

TEST(SourcePathRecord, DriveLetterCountsOnlyWithoutDriveLocation) {
  // With both flags 0 the letters E: and F: make the records unequal; setting either flag is
  // enough for IsEqual to ignore the letter.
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
  // An empty destination has no drive letter to look at, and two such records still have to
  // compare as identical.
  a.DestPath.Empty();
  b = a;
  EXPECT_TRUE(a.IsIdentical(b));
}

}  // namespace
