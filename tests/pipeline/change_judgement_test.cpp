/*
 * Checks how a copy run decides whether a found file has to be copied again. Judge settles a file
 * by write time and size or by its archive bit, or leaves it pending for a CRC test. CompareByCrc
 * then settles the files whose CRC the database knows and passes the others on to
 * CompareOldVersionCrc, which reads the stored copy from a folder or a ZIP part; the passes build
 * on each other in this order. The verdict is the FR_TO_COPY flag, and counts and messages gather
 * in the shared database object.
 */
#include "pipeline/change_judgement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "copyrun/copy_run_fixture.h"
#include "fileio/crc_copy.h"
#include "pipeline/copy_run_database.h"
#include "settings/source_path_record.h"
#include "support/run_tool.h"
#include "zipfile/zip_archive_interface.h"

namespace {

TEST(WriteTimeTest, UnchangedOnlyWithTheStoredSizeAndTheSameWrite) {
  // Within 2 s (time precision) or exactly one or two hours (a daylight-saving shift) with the
  // stored size; an edit a minute after the stored write, or near but not at an hour, is a change.
  const TimeValue base(2024, 5, 17, 12, 0, 0, -1);
  struct Case {
    long seconds;
    LONGLONG sizeDelta;
    bool same;
  } cases[] = {{0, 0, true},     {2, 0, true},      {3, 0, false},    {69, 0, false},  {3599, 0, false},
               {3600, 0, true},  {3601, 0, false},  {7200, 0, true},  {7201, 0, false}, {0, 1, false},
               {3600, -1, false}};
  // Each pair is asked both ways round, because the stored time may be the earlier or the later
  // one. The last two cases have a matching time but another size, which alone makes a change.
  for (const Case& c : cases) {
    const TimeValue later(base.GetTime() + c.seconds);
    EXPECT_EQ(IsSameStoredFile(100, base, 100 + c.sizeDelta, later), c.same) << c.seconds << " " << c.sizeDelta;
    EXPECT_EQ(IsSameStoredFile(100 + c.sizeDelta, later, 100, base), c.same) << -c.seconds << " " << c.sizeDelta;
  }
}

TEST(WriteTimeTest, TheDatabasesMinuteStandsForEverySecondOfIt) {
  // The database keeps "yymmdd:hhmm": a file written at 12:00:40 and stored as 12:00 is the same
  // write; the next minute, or a minute near but not at an hour, is a change.
  const TimeValue stored(2024, 5, 17, 12, 0, 0, -1);
  // Whole minutes are compared: 59 seconds later is still 12:00, one second earlier is 11:59. The
  // hour shifts work the same way: 3659 seconds lead to 13:00:59 and match, 3660 lead to 13:01 and
  // do not.
  struct Case {
    long seconds;
    bool same;
  } cases[] = {{0, true},      {40, true},      {59, true},      {60, false},     {-1, false},
               {3600, true},   {3659, true},    {3660, false},   {-3600, true},   {7230, true},
               {7320, false},  {3540, false}};
  for (const Case& c : cases)
    EXPECT_EQ(IsSameDatabaseTime(stored, TimeValue(stored.GetTime() + c.seconds)), c.same) << c.seconds;
}

TEST(JudgementRulesTest, TheJobsOptionsSwitchTheContentAndArchiveBitTests) {
  struct Case {
    int compareContent, useArchiveFlag;
  } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const Case& c : cases) {
    SourcePathRecord job;
    job.CompareContent = c.compareContent;
    job.UseArchiveFlag = c.useArchiveFlag;
    job.CTypeList.AddTail("*.db");
    job.ATypeList.AddTail("*.doc");
    // The patterns are taken over whatever the options say; the options only switch the rules that
    // use them.
    const JudgementRules rules = JudgementRules::FromJob(job);
    EXPECT_EQ(rules.crcRule, c.compareContent != 0);
    EXPECT_EQ(rules.attributeRule, c.useArchiveFlag != 0);
    EXPECT_EQ(rules.crcPatterns, std::vector<MyCString>{"*.db"});
    EXPECT_EQ(rules.attributePatterns, std::vector<MyCString>{"*.doc"});
    EXPECT_EQ(rules.UsesArchiveBits(), c.useArchiveFlag != 0);  // the scan reads the bit only then
    // With no attribute pattern left, no file can be judged by its archive bit, so the answer is
    // false even with the option on.
    job.ATypeList.RemoveAll();
    EXPECT_FALSE(JudgementRules::FromJob(job).UsesArchiveBits());
  }
}

// Gives each test a source, a destination and a database whose run stores under 2024-05-17, while
// the candidates' stored versions lie under 2024-05-10.
class ChangeJudgementTest : public CopyRunTest {
 protected:
  void SetUp() override {
    CopyRunTest::SetUp();
    source_ = DriveForm(dir_ / "src");
    dest_ = DriveForm(dir_ / "dest");
    db_.Run().backupDate = DateValue(TimeValue(2024, 5, 17, 0, 0, 0, -1), TRUE);
  }
  // A found candidate with one stored version of the given write time.
  FileRecord* Candidate(const std::string& name, const std::string& content, const TimeValue& storedTime,
                        DWORD flags = 0) {
    dir_.WriteFile("src/" + name, content);
    FileRecord* r = db_.Files().NewRecord(source_ + "\\" + name.c_str(), 0, static_cast<LONGLONG>(content.size()));
    r->flags |= FR_FOUND | FR_TO_COPY | flags;
    // The write time is set in the record and not taken from the file on disk, so the distance to
    // storedTime is the same on every run.
    r->lastWrite = TimeValue(2024, 5, 17, 10, 0, 0, -1);
    VersionRecord* v = NewVersionRecord(r->GetPool());
    v->fileTime = storedTime;
    v->backupDate = DateValue(TimeValue(2024, 5, 10, 0, 0, 0, -1), TRUE);
    r->AddVersion(v);
    // The record starts out marked for copying, so it is counted here by hand; the tests can then
    // see the count fall when a file is judged unchanged.
    ++db_.Counts().filesToCopy;
    return r;
  }
  // "*.crc" stands in both lists on purpose, to show which test goes first.
  JudgementRules CrcRules() {
    JudgementRules rules;
    rules.crcRule = true;
    rules.crcPatterns = {"*.crc"};
    rules.attributeRule = true;
    rules.attributePatterns = {"*.att", "*.crc"};
    return rules;
  }

  MyCString source_, dest_;
  CopyRunDatabase db_;
};

TEST_F(ChangeJudgementTest, EachFileIsJudgedByItsOwnTest) {
  ChangeJudgement judge(*app_, db_, CrcRules(), source_, dest_, 0);
  const TimeValue same(2024, 5, 17, 11, 0, 0, -1);  // one hour off: a daylight-saving shift
  FileRecord* timed = Candidate("plain.txt", "x", same);
  FileRecord* attrSet = Candidate("set.att", "x", same, FR_ARCHIVE_BIT);
  FileRecord* attrClear = Candidate("clear.att", "x", TimeValue(2020, 1, 1, 0, 0, 0, -1));
  FileRecord* crc = Candidate("both.crc", "x", same);  // in both lists: judged by CRC
  FileRecord* resized = Candidate("resized.crc", "xx", same);
  FileRecord* timedResized = Candidate("grown.txt", "xx", same);
  FileRecord* editedSoonAfter = Candidate("edited.txt", "x", TimeValue(2024, 5, 17, 9, 59, 0, -1));
  FileRecord* sameMinute = Candidate("minute.txt", "x", TimeValue(2024, 5, 17, 10, 0, 0, -1));
  sameMinute->lastWrite = TimeValue(2024, 5, 17, 10, 0, 41, -1);  // the database keeps whole minutes
  // The second argument is the size the database holds. Here it equals the file's own size, so
  // only time, archive bit or CRC can decide.
  for (FileRecord* r : {timed, attrSet, attrClear, crc, editedSoonAfter, sameMinute})
    judge.Judge(r, static_cast<ULONGLONG>(r->size), r->GetVersion(0));
  judge.Judge(resized, 1, resized->GetVersion(0));  // the database knew another size
  judge.Judge(timedResized, 1, timedResized->GetVersion(0));

  EXPECT_FALSE(timed->flags & FR_TO_COPY);
  EXPECT_TRUE(attrSet->flags & FR_TO_COPY);   // copied while its archive bit is set, whatever its time
  // Its stored time is years off, yet the clear archive bit alone decides, and the file is not
  // copied.
  EXPECT_FALSE(attrClear->flags & FR_TO_COPY);
  EXPECT_EQ(crc->flags & (FR_TO_COPY | FR_CRC_PENDING), FR_TO_COPY | FR_CRC_PENDING);
  EXPECT_EQ(resized->flags & (FR_TO_COPY | FR_CRC_PENDING), FR_TO_COPY);  // a new size is a change
  EXPECT_TRUE(timedResized->flags & FR_TO_COPY);     // the time test sees the size too
  EXPECT_TRUE(editedSoonAfter->flags & FR_TO_COPY);  // an edit a minute after the stored write
  EXPECT_FALSE(sameMinute->flags & FR_TO_COPY);
  EXPECT_EQ(judge.CrcTestsPending(), 1);
  // Eight candidates were counted; plain.txt, clear.att and minute.txt dropped out. The pending
  // CRC file still counts as one to copy until its test is done.
  EXPECT_EQ(db_.Counts().filesToCopy, 5);
}

TEST_F(ChangeJudgementTest, CrcPassesCompareWithTheStoredCopy) {
  ChangeJudgement judge(*app_, db_, CrcRules(), source_, dest_, 0);
  const TimeValue old(2020, 1, 1, 0, 0, 0, -1);
  FileRecord* same = Candidate("same.crc", "content", old);
  FileRecord* changed = Candidate("changed.crc", "new content", old);
  FileRecord* known = Candidate("known.crc", "abc", old);
  FileRecord* lost = Candidate("lost.crc", "abc", old);
  // The known CRC matches the content "abc", so this file needs no stored copy, and none is
  // written for it below.
  known->crc = 0x352441C2;  // crc32("abc")
  known->flags |= FR_CRC_KNOWN;
  // A stored copy lies under the backup date of its version, followed by the path below the
  // source. No copy is written for lost.crc, so reading it must fail.
  dir_.WriteFile("dest/2024-05-10/same.crc", "content");
  dir_.WriteFile("dest/2024-05-10/changed.crc", "old content");
  // A database size of 0 is not taken as a changed size: none of these files is empty, yet all
  // four go on to the CRC test.
  for (FileRecord* r : {same, changed, known, lost}) judge.Judge(r, 0, r->GetVersion(0));
  EXPECT_EQ(judge.CrcTestsPending(), 4);

  judge.CompareByCrc();
  EXPECT_FALSE(known->flags & FR_TO_COPY);  // the database's CRC decided at once
  EXPECT_EQ(judge.OldCrcTestsPending(), 3);
  judge.CompareOldVersionCrc();
  EXPECT_EQ(judge.OldCrcTestsPending(), 0);
  EXPECT_FALSE(same->flags & FR_TO_COPY);
  EXPECT_TRUE(changed->flags & FR_TO_COPY);
  EXPECT_TRUE(lost->flags & FR_TO_COPY);  // the stored copy is gone: copied again, reported
  // The failed read must clear the pending flag too, or lost.crc would wait for a test that never
  // comes.
  for (FileRecord* r : {same, changed, known, lost}) EXPECT_FALSE(r->flags & FR_CRC_PENDING);
  ASSERT_EQ(db_.Messages().size(), 1u);
  EXPECT_NE(db_.Messages()[0].Find("Error generating old CRC"), -1);
  EXPECT_NE(LogText().find("Error generating old CRC"), std::string::npos);
}

TEST_F(ChangeJudgementTest, OldVersionsInZipPartsAreReadFromThePartThroughItsPassword) {
  if (!HasTool("zip")) GTEST_SKIP() << "zip is not installed";
  const TimeValue old(2020, 1, 1, 0, 0, 0, -1);
  FileRecord* same = Candidate("same.crc", "content", old);
  FileRecord* changed = Candidate("changed.crc", "new content", old);
  FileRecord* unreadable = Candidate("broken.crc", "abc", old);
  // The part number leads to the file name: 2 is looked for in ChronoarchiveData_002.Zip in the
  // folder of the version's backup date.
  same->GetVersion(0)->zipPart = 2;
  changed->GetVersion(0)->zipPart = 2;
  unreadable->GetVersion(0)->zipPart = 3;
  const std::string stored = dir_.WriteFile("old/same.crc", "content");
  dir_.WriteFile("old/changed.crc", "old content");
  std::filesystem::create_directories(dir_ / "dest/2024-05-10");
  // The -j option stores the files without their folders, so the entries carry the plain names by
  // which the versions are found.
  ASSERT_EQ(RunTool({"zip", "-q", "-j", "-P", "pw", dir_ / "dest/2024-05-10/ChronoarchiveData_002.Zip", stored,
                     dir_ / "old/changed.crc"}),
            0);
  dir_.WriteFile("dest/2024-05-10/ChronoarchiveData_003.Zip", "not a zip file at all");
  // Both ways of reading must give the same verdicts: from the part where it lies, and from a copy
  // made in the temporary directory.
  for (bool localCopy : {false, true}) {
    SCOPED_TRACE(localCopy);
    ChangeJudgement judge(*app_, db_, CrcRules(), source_, dest_, 0);
    ChangeJudgement::ZipAccess access;
    access.tempDirectory = DriveForm(dir_.path()) + "\\";
    access.localCopy = localCopy;
    access.applyPassword = [](CZipArchiveInterface& zip) { zip.SetPassword("pw"); };
    judge.SetZipAccess(access);
    // Cleared for each round, as exactly one message, for the broken part, is expected in every
    // round.
    db_.Messages().clear();
    for (FileRecord* r : {same, changed, unreadable}) {
      // The second round starts from the same state as the first. FR_CRC_KNOWN has to go, since
      // CompareByCrc settles a file with a known CRC without opening the ZIP part.
      r->flags |= FR_TO_COPY;
      r->flags &= ~FR_CRC_KNOWN;
      judge.Judge(r, 0, r->GetVersion(0));
    }
    judge.CompareByCrc();
    judge.CompareOldVersionCrc();
    EXPECT_EQ(judge.OldCrcTestsPending(), 0);
    EXPECT_FALSE(same->flags & FR_TO_COPY);
    EXPECT_TRUE(changed->flags & FR_TO_COPY);
    EXPECT_TRUE(unreadable->flags & FR_TO_COPY);  // copied again
    ASSERT_EQ(db_.Messages().size(), 1u);
    EXPECT_NE(db_.Messages()[0].Find("Error generating old CRC"), -1);
    EXPECT_NE(db_.Messages()[0].Find("ChronoarchiveData_003.Zip"), -1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ChronoarchiveData_002.Zip"));  // the local copy is gone
  }
}

TEST_F(ChangeJudgementTest, AChangedFileWrittenAfterTheBackupDayMovesTheBackupDate) {
  ChangeJudgement judge(*app_, db_, CrcRules(), source_, dest_, 3 * 3600);  // the day changes at 03:00
  // Sets the date against which the write times of changed files are held; BackupDate starts from
  // it and moves on when a changed file belongs to a later day.
  judge.JudgeAgainst(db_.Run().backupDate);
  FileRecord* late = Candidate("late.crc", "new", TimeValue(2020, 1, 1, 0, 0, 0, -1));
  // 1 is not the CRC of the content "new", so the file counts as changed in each case and its
  // write time can affect the date.
  late->crc = 1;
  late->flags |= FR_CRC_KNOWN;
  struct Case {
    TimeValue written;
    const char* backupDate;
  } cases[] = {
      {TimeValue(2024, 5, 17, 23, 0, 0, -1), "2024-05-17"},  // within the backup day
      {TimeValue(2024, 5, 19, 2, 0, 0, -1), "2024-05-18"},   // before the day change: the day before
      {TimeValue(2024, 5, 19, 4, 0, 0, -1), "2024-05-19"},
  };
  // One judgement serves all cases, so a date moved by one case stays for the next; the write
  // times therefore rise from row to row.
  for (const Case& c : cases) {
    late->lastWrite = c.written;
    // The same record passes through again each time, so its flags are put back before it is
    // judged.
    late->flags |= FR_CRC_PENDING;
    late->flags &= ~FR_TO_COPY;
    judge.Judge(late, 0, late->GetVersion(0));
    judge.CompareByCrc();
    EXPECT_EQ(judge.BackupDate().Format(0), c.backupDate);
    EXPECT_EQ(db_.Run().backupDate.Format(0), "2024-05-17") << "the run takes the date the judgement returns";
  }
}

}  // namespace
