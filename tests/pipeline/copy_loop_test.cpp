/*
 * Exercises the copy loop end to end: each loop test lays down source files with records through
 * Source, adjusts run_, job_ or db_, calls RunLoop, and then compares the destination, the
 * records' versions and flags, the counters and the control-file lines. Settings have to be in
 * place before RunLoop, and OpenControlFile has to come before it wherever FileLines is read.
 * Failures are scripted by replacing events_.copyFile, whose FALSE result is explained to the loop
 * through SetLastError and the copier's error location. A few tests call the size calculations and
 * the retry queue directly.
 */
#include <gtest/gtest.h>

#include "platform/files/written_files.h"

#include <filesystem>
#include <map>
#include <string>

#include "copy_loop_fixture.h"
#include "pipeline/retry_queue.h"
#include "pipeline/zip_part_record.h"
#include "platform/errors/errors.h"
#include "support/test_bytes.h"

using dbtest::D;
using dbtest::T;

namespace {

// Matches a part of a line, so a test can look for a fixed phrase without knowing the paths or
// times around it. An empty list gives false, while an empty text matches as soon as there is one
// line.
bool Contains(const std::vector<MyCString>& lines, const std::string& text) {
  for (const MyCString& l : lines)
    if (l.str().find(text) != std::string::npos) return true;
  return false;
}

TEST(CopyLoopTotals, BytesToProcessAndReserve) {
  struct Bytes {
    int records;
    LONGLONG toCopy;
    bool zip, verify;
    // The expected values fit this sum: 20 bytes per record when zipped or 100 when not are added
    // to toCopy, the result grows by five percent, and a verify multiplies it by 1.32. First row:
    // (10485760 + 20000) * 1.05 = 11031048; with verify, times 1.32 and cut to a whole number,
    // 14560983.
    LONGLONG expected;
  } bytes[] = {
      {1000, 10485760, true, false, 11031048},
      {1000, 10485760, true, true, 14560983},
      {10, 0, false, false, 1050},
      {0, 0, false, true, 0},
  };
  for (const Bytes& c : bytes)
    EXPECT_EQ(CopyBytesToProcess(c.records, c.toCopy, c.zip, c.verify), c.expected) << c.records << " " << c.verify;

  struct Reserve {
    // The rows fit the larger of a ten-thousandth of the free space and a hundredth of the work,
    // held between 1048576 and 52428800. Row one: 2000000 against 1000000 gives 2000000. Row two:
    // 500000 against 1000000 gives 1000000, which the lower bound lifts to 1048576. Row three:
    // 90000000 is cut to the upper bound.
    LONGLONG freeBytes, toProcess, expected;
  } reserves[] = {
      {20000000000, 100000000, 2000000},
      {5000000000, 100000000, 1048576},
      {900000000000, 100000000, 52428800},
      {-1, 100000000, 1048576},            // free space unknown
      {20000000000, 1000000000, 10000000},  // a hundredth of the work
  };
  for (const Reserve& c : reserves) EXPECT_EQ(FreeSpaceReserveFor(c.freeBytes, c.toProcess), c.expected) << c.freeBytes;
}

TEST_F(CopyLoopTest, AReserveAlreadySetIsKept) {
  run_.deleteFlag9 = true;
  run_.freeSpaceReserve = 777;
  RunLoop();
  EXPECT_EQ(run_.freeSpaceReserve, 777);
  // Zero counts as not set, so the second run works out a reserve itself, and that one is at least
  // the lower bound of 1048576.
  run_.freeSpaceReserve = 0;
  RunLoop();
  EXPECT_GE(run_.freeSpaceReserve, 1048576);
}

TEST_F(CopyLoopTest, FilesLandInTheDateDirectoryWithTimesCrcsAndControlLines) {
  const TimeValue noon = T(2024, 5, 17, 12, 0);
  const std::string content = RandomBytes(300000, 1);
  FileRecord* deep = Source("a/b/deep.bin", content, noon);
  FileRecord* top = Source("top.txt", "top", T(2024, 5, 16, 8, 30));
  // Passing FR_FOUND makes a record of a file that is present but not due for copying, so it gets
  // a control line and no copy.
  FileRecord* same = Source("same.txt", "same", T(2024, 5, 1, 9, 0), FR_FOUND);
  FileRecord* earlier = Source("earlier.txt", "e", T(2024, 5, 17, 7, 0), FR_FOUND);
  dbtest::AddVersion(earlier, VS_STORED, T(2024, 5, 17, 7, 0), D(2024, 5, 17));  // stored this morning
  // The last day in this record's presence text is the 16th, a day before the backup date, so even
  // with sameDay set it must get neither a version nor a line.
  FileRecord* gone = dbtest::AddFile(db_, (source_ + "\\gone.txt").str(), 0, 1, 0, 0, "?240501-240516");
  db_.Run().sameDay = TRUE;  // a record not found that was present today would get a line
  db_.Job().lastCopyDoneDate = D(2024, 5, 17);
  OpenControlFile();
  ASSERT_TRUE(db_.Control().IsOpen());
  EXPECT_EQ(RunLoop(), 0);

  EXPECT_EQ(Copy("a/b/deep.bin"), content);
  EXPECT_EQ(Copy("top.txt"), "top");
  EXPECT_FALSE(Copied("same.txt"));
  EXPECT_EQ(std::filesystem::last_write_time(dir_ / "dest/2024-05-17/a/b/deep.bin"),
            std::filesystem::last_write_time(dir_ / "src/a/b/deep.bin"));
  EXPECT_EQ(deep->crc, ZlibCrc(content));
  EXPECT_EQ(deep->flags & (FR_COPIED | FR_TO_VERIFY | FR_COPY_FAILED), FR_COPIED | FR_TO_VERIFY);
  ASSERT_EQ(top->GetVersionCount(), 1);
  EXPECT_EQ(top->GetVersion(0)->state, VS_STORED);
  EXPECT_EQ(top->GetVersion(0)->backupDate, D(2024, 5, 17));
  EXPECT_EQ(top->GetVersion(0)->fileTime, T(2024, 5, 16, 8, 30));
  EXPECT_EQ(db_.Counts().filesCopied, 2);
  // The 300000 random bytes plus the 3 of "top"; the two files that were only found add nothing.
  EXPECT_EQ(db_.Counts().runBytes, static_cast<LONGLONG>(content.size() + 3));
  EXPECT_EQ(app_->Counters().processed.load(), 2);
  EXPECT_GT(platform::UnsyncedFileSystems(), 0u);  // new copies wait for one sync
  EXPECT_EQ(gone->GetVersionCount(), 0);
  (void)same;

  const std::string src = source_.str();
  // Lines of the files that were only found come before those of the copied ones, although Source
  // made the copied ones first. The mark is blank for an unchanged file, a small x for one already
  // stored under today's backup date, and a capital X for one copied by this run.
  const std::vector<std::string> expected = {
      "  2024-05-01 09:00  " + src + "\\same.txt",
      "x 2024-05-17 07:00  " + src + "\\earlier.txt",
      "X 2024-05-17 12:00  " + src + "\\a\\b\\deep.bin",
      "X 2024-05-16 08:30  " + src + "\\top.txt",
  };
  EXPECT_EQ(FileLines(), expected);
}

TEST_F(CopyLoopTest, ACopyAgainOnTheSameBackupDateReusesItsVersion) {
  FileRecord* r = Source("changed.txt", "new content", T(2024, 5, 17, 15, 0));
  dbtest::AddVersion(r, VS_STORED, T(2024, 5, 17, 9, 0), D(2024, 5, 17));
  dir_.WriteFile("dest/2024-05-17/changed.txt", "old");
  db_.Run().sameDay = TRUE;
  db_.Counts().runBytes = 3;  // the earlier copy of today
  OpenControlFile();
  RunLoop();
  ASSERT_EQ(r->GetVersionCount(), 1);
  EXPECT_EQ(r->GetVersion(0)->fileTime, T(2024, 5, 17, 15, 0));
  EXPECT_EQ(Copy("changed.txt"), "new content");
  // 3 bytes counted before, less the 3 of "old", plus the 11 of "new content" give 11. Without the
  // subtraction the count would be 14.
  EXPECT_EQ(db_.Counts().runBytes, 11);  // the replaced copy's bytes left the count
  ASSERT_EQ(FileLines().size(), 1u);
  EXPECT_EQ(FileLines()[0].substr(0, 1), "X");
}

TEST_F(CopyLoopTest, InitialCrcModeCopiesNothingAndRecordsReferenceVersions) {
  run_.initialCrc = true;
  FileRecord* fresh = Source("fresh.txt", "f", T(2024, 5, 17, 10, 0), FR_FOUND);
  FileRecord* known = Source("known.txt", "k", T(2024, 5, 10, 10, 0), FR_FOUND);
  dbtest::AddVersion(known, VS_REFERENCE, T(2024, 5, 10, 10, 0), D(2024, 5, 10));
  FileRecord* between = Source("between.txt", "b", T(2024, 5, 12, 10, 0), FR_FOUND);
  dbtest::AddVersion(between, VS_STORED, T(2024, 5, 1, 10, 0), D(2024, 5, 1));
  // This failed version is newer than the file's time of the 12th, yet it does not stand in for a
  // reference: one is still added, between the versions of the 1st and the 14th.
  dbtest::AddVersion(between, VS_FAILED, T(2024, 5, 14, 10, 0), D(2024, 5, 14));
  RunLoop();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "dest/2024-05-17"));
  ASSERT_EQ(fresh->GetVersionCount(), 1);
  EXPECT_EQ(fresh->GetVersion(0)->state, VS_REFERENCE);
  EXPECT_EQ(fresh->GetVersion(0)->backupDate, D(2024, 5, 17));
  EXPECT_EQ(known->GetVersionCount(), 1);  // already has one at least as new
  ASSERT_EQ(between->GetVersionCount(), 3);
  EXPECT_EQ(between->GetVersion(1)->state, VS_REFERENCE);  // before the later version, in time order
  EXPECT_EQ(db_.Counts().filesCopied, 0);
}

// One file whose copy fails as scripted, then a second file that copies normally.
struct FailureCase {
  const char* name;
  std::vector<DWORD> errors;  // the first copies' results; then the real copy
  int location;               // where the copy says it failed
  bool retryPossible;
  bool diskFullRetry;
  int errorCode;              // the job's error code after the loop
  DWORD retryState;
  bool secondCopied;
  bool brokenOff;
  // An empty mark means that the control file has no line at all, which fits the rows where the
  // second file is not copied either.
  const char* mark;           // the first file's control-file mark ("" none)
  const char* message;        // in the run's message list or pending texts
};

// The same error can end differently depending on the switches. Error 5 queues the file when a
// retry is possible and otherwise marks the job broken off, though the loop still returns 0 and
// goes on to the second file. Error 112 asks for the whole job again with diskFullRetry set, and
// without it ends the loop with code 112.
const FailureCase kFailureCases[] = {
    {"gone for a moment", {2}, kErrorLocationSource, true, false, 0, 0, true, false, "X", "Found after 1 retries"},
    {"unreadable, retried later", {5}, kErrorLocationSource, true, false, 0, kRetryFiles, true, false, "E", "(SRC)"},
    {"unreadable, no retry", {5}, kErrorLocationSource, false, false, 0, 0, true, true, "E", "Error   5:"},
    {"path unavailable", {53}, kErrorLocationTarget, true, false, 0, kRetryFiles, true, false, "E", ""},
    {"destination error", {19}, kErrorLocationTarget, true, false, 19, 0, false, true, "", ""},
    {"disk full, job again later", {112}, kErrorLocationTarget, true, true, 0, kRetryWholeJob | kRetryForced, false,
     false, "", ""},
    {"disk full", {112}, kErrorLocationTarget, true, false, 112, 0, false, true, "", ""},
    {"stopped", {ERROR_CANCELLED}, 0, true, false, 0, 0, false, false, "", ""},
};

class CopyLoopFailureTest : public CopyLoopTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CopyLoopFailureTest, IsRetriedNotedOrStopsTheJob) {
  const FailureCase& c = GetParam();
  {
    FileRecord* first = Source("first.txt", "1", T(2024, 5, 17, 10, 0));
    FileRecord* second = Source("second.txt", "2", T(2024, 5, 17, 10, 0));
    run_.retrySwitch = c.retryPossible;
    run_.retryPassesLeft = 3;
    run_.diskFullRetry = c.diskFullRetry;
    size_t calls = 0;
    events_.copyFile = [&](const MyCString& s, const MyCString& t) -> BOOL {
      if (calls < c.errors.size()) {
        const DWORD e = c.errors[calls++];
        // A stop arrives with the cancelled copy.
        if (e == ERROR_CANCELLED) app_->Flags().SetStopRequest(true);
        loop_->Copier().SetErrorLocation(c.location);
        // Set last, directly before the return, so that no other call can replace the error code
        // the loop is going to read.
        SetLastError(e);
        return FALSE;
      }
      return loop_->CopyChecked(s, t);
    };
    OpenControlFile();
    EXPECT_EQ(RunLoop(), c.errorCode);
    EXPECT_EQ(run_.retryAsked, c.retryState);
    EXPECT_EQ(job_.retryState, 0u) << "the loop asks; the job run makes the retry the job's";
    // Only a retry of single files puts the record in the list; a retry of the whole job leaves
    // the list empty.
    EXPECT_EQ(job_.retryList.GetCount(), c.retryState == kRetryFiles ? 1 : 0);
    EXPECT_EQ(Copied("second.txt"), c.secondCopied);
    EXPECT_EQ(run_.jobBrokenOff, c.brokenOff);
    const std::vector<std::string> lines = FileLines();
    const std::string mark = lines.empty() ? "" : lines[0].substr(0, 1);
    EXPECT_EQ(mark, c.mark);
    if (*c.message) {
      EXPECT_TRUE(Contains(db_.Messages(), c.message) || Contains(run_.pendingCopyTexts, c.message)) << c.message;
    }
    EXPECT_EQ(first->flags & FR_COPIED, std::string(c.mark) == "X" ? DWORD(FR_COPIED) : 0u);
    (void)second;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CopyLoopFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must differ from one another. "disk full, job again
                           // later" becomes "disk_full__job_again_later". The cast is needed
                           // because isalnum is undefined for negative char values.
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST_F(CopyLoopTest, AStoppedJobLeavesItsMessageAndResultText) {
  Source("first.txt", "1", T(2024, 5, 17, 10, 0));
  events_.copyFile = [](const MyCString&, const MyCString&) -> BOOL {
    SetLastError(ERROR_WRITE_PROTECT);
    return FALSE;
  };
  EXPECT_EQ(RunLoop(), ERROR_WRITE_PROTECT);
  // rfind with position 0 can match only at the start, so this checks that the message begins with
  // the text.
  EXPECT_EQ(app_->Result().errorMessage.str().rfind("Copying File: ", 0), 0u);
  EXPECT_NE(app_->Result().resultText.Find("Error copying >"), -1);
  EXPECT_TRUE(run_.verifySkip);  // a drive error
}

TEST_F(CopyLoopTest, AFileGoneSinceTheScanIsNotedWithoutError) {
  FileRecord* r = Source("vanished.txt", "v", T(2024, 5, 17, 10, 0));
  // Removed after Source made the record, so the loop meets a file that the record still describes
  // as present.
  std::filesystem::remove(dir_ / "src/vanished.txt");
  OpenControlFile();
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_TRUE(Contains(db_.Messages(), "Scanned file no more exists"));
  EXPECT_EQ(app_->Counters().errors.load(), 0);
  ASSERT_EQ(r->GetVersionCount(), 1);
  EXPECT_EQ(r->GetVersion(0)->state, VS_FAILED);
  EXPECT_EQ(FileLines()[0].substr(0, 1), "E");
}

TEST_F(CopyLoopTest, AFileChangedDuringItsCopyIsQueuedNotStored) {
  FileRecord* r = Source("growing.log", "first state", T(2024, 5, 17, 10, 0));
  run_.retrySwitch = true;
  run_.retryPassesLeft = 1;
  events_.copyFile = [&](const MyCString& s, const MyCString& t) -> BOOL {
    // The real copy is finished before the source grows, so the copy itself reports success. The
    // change can be noticed only by looking at the source again afterwards; both its size and its
    // write time then differ from the record.
    BOOL ok = loop_->CopyChecked(s, t);
    const std::string path = dir_.WriteFile("src/growing.log", "first state and more");
    SetWriteTime(path, T(2024, 5, 17, 21, 0));
    return ok;
  };
  OpenControlFile();
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_FALSE(Copied("growing.log"));  // bytes of two states are not kept
  EXPECT_FALSE(r->flags & FR_COPIED);
  EXPECT_EQ(r->size, 11);  // the record still describes what the scan saw
  EXPECT_EQ(job_.retryList.GetCount(), 1);
  EXPECT_EQ(run_.retryAsked, kRetryFiles);
  EXPECT_TRUE(Contains(run_.pendingCopyTexts, "changed while it was copied"));
  EXPECT_EQ(FileLines()[0].substr(0, 1), "E");
}

TEST_F(CopyLoopTest, The201stSingleFileErrorStopsTheJobOnce) {
  // 203 files against a budget of 200: the first 200 failures go into failedFiles, the 201st sets
  // tooManyErrors and ends the loop, and two files are left over.
  for (int i = 0; i < 203; ++i) Source("f" + std::to_string(1000 + i), "", T(2024, 5, 17, 10, 0));
  events_.copyFile = [&](const MyCString&, const MyCString&) -> BOOL {
    loop_->Copier().SetErrorLocation(kErrorLocationSource);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  };
  EXPECT_EQ(RunLoop(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(run_.tooManyErrors);
  int tooMany = 0;
  for (const MyCString& m : db_.Messages()) tooMany += m.Find("Too many SingleReadErrors - No further repeat") != -1;
  EXPECT_EQ(tooMany, 1);
  EXPECT_EQ(app_->Result().failedFiles.GetCount(), 200);
  EXPECT_EQ(app_->Counters().errors.load(), 201);  // the last two files were not tried

  // The next job's run starts with a budget of its own.
  CopyLoopRun next;
  EXPECT_EQ(next.singleReadErrors, 200);
}

TEST_F(CopyLoopTest, AStoredCopyLetsTheOldestKeptVersionGiveWay) {
  auto* date = dbtest::AddBackupDate(db_, D(2024, 5, 1), false, 10, 0, true);
  FileRecord* r = Source("kept.txt", "k", T(2024, 5, 17, 10, 0));
  VersionRecord* old = dbtest::AddVersion(r, VS_STORED, T(2024, 5, 1, 10, 0), D(2024, 5, 1));
  // Enters the old version among its date's kept ones, so that the loop has something to move; the
  // mark checked next proves the starting state.
  EnterKept(*date, r, old);
  ASSERT_EQ(old->listMark, 0x80000000u);
  r->flags |= FR_YIELD_SINGLE;
  db_.Job().clearArchiveBit = TRUE;
  std::vector<std::string> calls;
  // Both deletions are replaced by recorders, so nothing is removed and the test can check their
  // order: the file's versions first, then the emptied dates.
  events_.deleteFileVersions = [&](FileRecord*) {
    calls.push_back("versions");
    return TRUE;
  };
  events_.deleteEmptiedBackupDates = [&](int selection) { calls.push_back("dates " + std::to_string(selection)); };
  RunLoop();
  EXPECT_EQ(date->keptVersions, 0);
  ASSERT_EQ(date->deletable.GetCount(), 1);
  EXPECT_EQ(date->deletable.GetAt(0), r);
  EXPECT_EQ(old->listMark, 0x40000000u);
  EXPECT_FALSE(r->flags & (FR_YIELD_SINGLE | FR_YIELD_HORIZON));
  EXPECT_EQ(calls, (std::vector<std::string>{"versions", "dates 1"}));
  EXPECT_FALSE(GetFileAttributesA(r->GetName()) & FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(db_.Counts().sourceBytes, 1);
}

TEST_F(CopyLoopTest, AZippedKeptVersionGivesWayInItsPart) {
  auto* date = dbtest::AddBackupDate(db_, D(2024, 5, 1), false, 10, 0, true);
  FileRecord* r = Source("zipped.txt", "z", T(2024, 5, 17, 10, 0));
  VersionRecord* old = dbtest::AddVersion(r, VS_STORED, T(2024, 5, 17, 10, 0, 2), D(2024, 5, 1), 2);
  ZipPartRecord* part = ZipPartFor(*date, 2);
  // A version inside a zip is listed with its part instead of the backup date, so the lists of
  // part 2 are filled by hand here.
  part->kept.Add(r);
  old->listMark = LM_KEPT;
  r->flags |= FR_YIELD_HORIZON;  // gives way only to a copy of the same write time
  RunLoop();
  // The kept slot is set to null and not taken out, so code that walks this list must expect null
  // entries.
  EXPECT_EQ(part->kept.GetAt(0), nullptr);
  EXPECT_EQ(part->deletable.GetCount(), 1);
  EXPECT_EQ(old->listMark, static_cast<DWORD>(LM_DELETABLE));
  EXPECT_EQ(date->deletable.GetCount(), 0);
}

TEST_F(CopyLoopTest, TheDatabasePartWaitsForTheDestinationsSync) {
  // The set of file systems waiting for a sync belongs to the whole process, so copies of earlier
  // tests could otherwise satisfy the check after RunLoop.
  ASSERT_TRUE(platform::SyncWrittenFileSystems());  // nothing left from before
  Source("new.txt", "new", T(2024, 5, 17, 9, 0));
  RunLoop();
  EXPECT_GT(platform::UnsyncedFileSystems(), 0u);
  // Writing the database has to sync the copies too, or a crash could leave a database that lists
  // files which had not reached the disk.
  db_.WriteDataBase(DriveForm(dir_ / "db/ChronarkData-24-2.dat"), db_.Run().currentPart);
  EXPECT_EQ(platform::UnsyncedFileSystems(), 0u);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "db/ChronarkData-24-2.dat"));
}

TEST_F(CopyLoopTest, ARecordIsQueuedForRetryOnce) {
  FileRecord* r = Source("twice.txt", "t", T(2024, 5, 17, 10, 0));
  EXPECT_TRUE(QueueForRetry(r, job_.retryList));
  // False means that nothing was added, either because the record is already queued or, as below,
  // because it was not due for copying.
  EXPECT_FALSE(QueueForRetry(r, job_.retryList));
  EXPECT_EQ(job_.retryList.GetCount(), 1);
  FileRecord* notToCopy = Source("unchanged.txt", "u", T(2024, 5, 17, 10, 0), FR_FOUND);
  EXPECT_FALSE(QueueForRetry(notToCopy, job_.retryList));
  EXPECT_EQ(job_.retryState, 0u) << "the caller asks for the retry of what it queued";
}

}  // namespace
