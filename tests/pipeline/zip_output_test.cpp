/*
 * Runs the copy loop with a ZIP output attached and judges the result twice: from outside, by
 * listing, testing and unpacking the parts with the unzip tool, and from inside, by the file
 * records, counters and control file lines. Settings go into zr_ and source files are registered
 * first; RunZip then attaches the output, runs the loop and detaches it. zr_ also brings results
 * back, such as the last part number, so tests with several rounds replace it. Tests that need the
 * output or the loop itself build them by hand. The last suite damages a finished part and
 * verifies it.
 */
#include "pipeline/zip_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "base/password_text.h"
#include "copy_loop_fixture.h"
#include "copyrun/backup_password_manager.h"
#include "pipeline/copy_verify.h"
#include "pipeline/deletion_processor.h"
#include "pipeline/deletion_run.h"
#include "pipeline/disk_full_recovery.h"
#include "pipeline/job_run_events.h"
#include "pipeline/retry_queue.h"
#include "platform/errors/errors.h"
#include "settings/source_path_record.h"
#include "support/run_tool.h"
#include "support/test_bytes.h"

using dbtest::D;
using dbtest::T;

namespace {

class ZipOutputTest : public CopyLoopTest {
 protected:
  void SetUp() override {
    // The base goes first because dir_ and db_, used below, come from it.
    CopyLoopTest::SetUp();
    // GTEST_SKIP returns from SetUp, so the lines below are not reached and the test body does not
    // run either.
    if (!HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
    std::filesystem::create_directories(dir_ / "tmp");
    db_.Job().zipJob = TRUE;
    zr_.tempDirectory = DriveForm(dir_ / "tmp") + "\\";
  }

  // Runs the copy loop through a ZIP output holding `password` (the stored form is decoded).
  int RunZip(const std::string& password = "") {
    BackupPasswordManager passwords(nullptr, password.empty() ? MyCString() : EncodeStoredPassword(password.c_str(), TRUE));
    ZipOutput zip(*app_, db_, job_.retryList, zr_, &passwords);
    run_.zip = &zip;
    const int error = RunLoop();
    // The output and the password manager are locals while run_ outlives this call, so the pointer
    // must not stay behind.
    run_.zip = nullptr;
    return error;
  }
  std::string Part(int n) const {
    char name[64];
    // The number is padded to three digits: 1 gives ChronoarchiveData_001.Zip.
    std::snprintf(name, sizeof name, "dest/2024-05-17/ChronoarchiveData_%03d.Zip", n);
    return dir_ / name;
  }
  std::vector<std::string> Entries(int n) const {
    std::string out;
    // unzip -Z1 prints one entry name per line. EXPECT is used because ASSERT needs a function
    // that returns void.
    EXPECT_EQ(RunTool({"unzip", "-Z1", Part(n)}, "", &out), 0) << out;
    std::vector<std::string> names;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) names.push_back(line);
    return names;
  }
  // Names of `count` small source files, each with its own bytes.
  std::vector<FileRecord*> Files(int count, const std::string& prefix = "f") {
    std::vector<FileRecord*> records;
    for (int i = 0; i < count; ++i)
      records.push_back(Source(prefix + std::to_string(i) + ".txt", "content " + std::to_string(i), T(2024, 5, 16, 8, 0)));
    return records;
  }

  // Works in both directions: tempDirectory, staging, protect and repeatedDate are set before a
  // run, while partNumber and passwordMissing are read after it.
  ZipOutputRun zr_;
};

// A first run starts at part 0: three small files share it, the 40,000,000 byte file gets part 1
// to itself and the next file opens part 2. A repeated date with no earlier part starts at 1.
// Continuing from 4 starts at 5, where 1000 + 29,999,000 bytes still fit together and the next
// 1000 go to part 6.
TEST_F(ZipOutputTest, PartsFillByTheirLimitsAndABigFileGoesAlone) {
  struct Case {
    const char* name;
    bool repeatedDate;
    int continueFrom;                 // the part of the last copy-run line, -1 none
    std::vector<LONGLONG> sizes;      // 0: a small file; else the size the scan reported
    std::vector<int> parts;           // expected part of each file
  } cases[] = {
      {"first run", false, -1, {0, 0, 0, 40000000, 0}, {0, 0, 0, 1, 2}},
      {"repeated date", true, -1, {0, 0}, {1, 1}},
      {"continued numbering", true, 4, {0, 29999000, 0}, {5, 5, 6}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_ / "dest");
    db_.Files().Forget();
    db_.Counts().filesCopied = 0;
    zr_ = ZipOutputRun();
    zr_.tempDirectory = DriveForm(dir_ / "tmp") + "\\";
    zr_.repeatedDate = c.repeatedDate;
    zr_.partNumber = c.continueFrom;
    std::vector<FileRecord*> records;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      // The round in the name keeps the sources of one case apart from those of the others, and
      // the seed gives the files of a case different bytes.
      FileRecord* r = Source("r" + std::to_string(round) + "_" + std::to_string(i) + ".bin", RandomBytes(1000, 7 + i), T(2024, 5, 16, 8, 0));
      // Just the recorded size is raised; the file on disk keeps its 1000 bytes. The size limits
      // are exercised without writing large files, and the record must be back at 1000 after the
      // run.
      if (c.sizes[i]) r->size = c.sizes[i];
      records.push_back(r);
    }
    ++round;
    EXPECT_EQ(RunZip(), 0);
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i]->zipPart, c.parts[i]) << i;
      EXPECT_TRUE(records[i]->flags & FR_COPIED) << i;
      EXPECT_EQ(records[i]->size, 1000) << "the record takes the size stored";
    }
    EXPECT_EQ(db_.Counts().filesCopied, static_cast<int>(records.size()));
    for (int p : c.parts) EXPECT_EQ(RunTool({"unzip", "-tq", Part(p)}), 0) << p;
  }
}

// A file counts as processed once its part is written, whereas bytes count while the part is being
// written. A watcher thread pauses the run inside the large part and reads both figures there.
TEST_F(ZipOutputTest, APartsFilesCountAsProcessedWhenItIsWrittenAndItsBytesWhileItIs) {
  // 20 files in part 000, 5 in part 001, the large one alone in 002, the last small one in 003.
  constexpr size_t kLarge = 40u << 20;
  // The watcher holds the writing once it is into the large part; on a busy machine the writer may
  // be through that part before the watcher gets its turn, and then the run is made again.
  bool caught = false;
  for (int attempt = 1; attempt <= 4 && !caught; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    std::filesystem::remove_all(dir_ / "dest");
    db_.Files().Forget();
    db_.Counts() = {};
    zr_ = ZipOutputRun();
    zr_.tempDirectory = DriveForm(dir_ / "tmp") + "\\";
    app_->Counters().processed = 0;
    app_->Bytes().ResetForJob();
    LONGLONG small = 0;
    for (int i = 0; i < 25; ++i) {
      const std::string content = RandomBytes(static_cast<size_t>(2000 + i), static_cast<unsigned>(i));
      small += static_cast<LONGLONG>(content.size());
      Source("a/f" + std::to_string(100 + i), content, T(2024, 5, 16, 8, 0));
    }
    Source("b/large.bin", RandomBytes(kLarge, 3), T(2024, 5, 16, 8, 0));
    Source("c/last.txt", "last", T(2024, 5, 16, 8, 0));
    std::atomic<bool> ended{false};
    // -1 means the watcher has not taken a reading yet.
    std::atomic<LONGLONG> heldAt{-1};
    std::atomic<int> processedWhileHeld{-1};
    std::thread watcher([&] {
      // Waits until the writer is 1 MiB into the large part, that is past 50,300 + 1,048,576
      // bytes, or until the run has ended.
      JobBytes& bytes = app_->Bytes();
      while (!ended && bytes.Processed() < small + (1 << 20)) std::this_thread::yield();
      // The writing holds after the block it is at: the counts are read while it is held.
      app_->Flags().SetPauseRequest(true);
      heldAt = bytes.Processed();
      processedWhileHeld = app_->Counters().processed.load();
      app_->Flags().SetPauseRequest(false);
    });
    OpenControlFile();
    EXPECT_EQ(RunZip(), 0);
    // Must be set before the join: if the threshold were never seen, the watcher would otherwise
    // spin forever.
    ended = true;
    watcher.join();
    EXPECT_EQ(Entries(2).size(), 1u);
    EXPECT_EQ(app_->Counters().processed.load(), 27);
    // The small files add up to 25 * 2000 + (0 + ... + 24) = 50,300 bytes, and the 4 are the text
    // "last".
    EXPECT_EQ(app_->Bytes().Processed(), small + static_cast<LONGLONG>(kLarge) + 4);
    EXPECT_GT(heldAt.load(), small);
    // A reading at or above the end of the large part means the writer was already through it, so
    // the processed count proves nothing and another attempt follows.
    caught = heldAt.load() < small + static_cast<LONGLONG>(kLarge);
    if (caught) {
      EXPECT_EQ(processedWhileHeld.load(), 25);  // the files of the parts stored before
    }
  }
  EXPECT_TRUE(caught) << "the writing was never held inside the large part";
}

// 325 files split into 20 + 300 + 5, so both limits are reached and a third part holds the rest.
TEST_F(ZipOutputTest, PartZeroTakesTwentyFilesAndLaterPartsThreeHundred) {
  std::vector<FileRecord*> records = Files(325);
  OpenControlFile();
  EXPECT_EQ(RunZip(), 0);
  EXPECT_EQ(Entries(0).size(), 20u);
  EXPECT_EQ(Entries(1).size(), 300u);
  EXPECT_EQ(Entries(2).size(), 5u);
  EXPECT_EQ(zr_.partNumber, 2);
  // Each file's control line names its part.
  const std::vector<std::string> lines = FileLines();
  int z0 = 0, z1 = 0, z2 = 0;
  for (const std::string& l : lines) {
    z0 += l.find(" Z000  ") != std::string::npos;
    z1 += l.find(" Z001  ") != std::string::npos;
    z2 += l.find(" Z002  ") != std::string::npos;
    EXPECT_EQ(l[0], 'X') << l;
  }
  EXPECT_EQ(z0, 20);
  EXPECT_EQ(z1, 300);
  EXPECT_EQ(z2, 5);
}

TEST_F(ZipOutputTest, AProtectedJobsPartsOpenOnlyWithThePasswordAndRestoreByteForByte) {
  // Random bytes hardly compress and the run of one letter below compresses very well, so the two
  // files take the packing to both extremes.
  const std::string big = RandomBytes(3000000, 3);
  FileRecord* deep = Source("a/b/deep.bin", big, T(2024, 5, 16, 8, 0));
  FileRecord* text = Source("note.txt", std::string(50000, 'n'), T(2024, 5, 16, 9, 0));
  zr_.protect = true;
  EXPECT_EQ(RunZip("s3cret pass"), 0);
  EXPECT_NE(deep->crc, 0u);
  EXPECT_TRUE(text->flags & FR_CRC_KNOWN);
  // Failing with a wrong password shows that the part is really protected; success with the right
  // one alone would not.
  EXPECT_NE(RunTool({"unzip", "-tq", "-P", "wrong", Part(0)}), 0);
  ASSERT_EQ(RunTool({"unzip", "-tq", "-P", "s3cret pass", Part(0)}), 0);
  const std::string out = dir_ / "out";
  ASSERT_EQ(RunTool({"unzip", "-q", "-P", "s3cret pass", Part(0), "-d", out}), 0);
  EXPECT_EQ(TempDir::ReadFile(dir_ / "out/a/b/deep.bin"), big);
  EXPECT_EQ(TempDir::ReadFile(dir_ / "out/note.txt"), std::string(50000, 'n'));
  EXPECT_EQ(LogText().find("s3cret"), std::string::npos);
}

// Protection is asked for, but the stored password is empty and no thread answers a question here.
// The run must end with kZipNoPassword before even the date folder is created.
TEST_F(ZipOutputTest, WithoutAPasswordAndNoOneToAskNothingIsStored) {
  Files(3);
  zr_.protect = true;
  EXPECT_EQ(RunZip(""), static_cast<int>(kZipNoPassword));
  EXPECT_TRUE(zr_.passwordMissing);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "dest/2024-05-17"));
  EXPECT_EQ(db_.Counts().filesCopied, 0);
  EXPECT_NE(TempDir::ReadFile(dir_ / "logs/CX_CopyMessages.txt").find("AE"), std::string::npos);
}

// The 25 files need two parts. The display thread answers one question and then ends, so a second
// question for part 001 would find nobody to answer it.
TEST_F(ZipOutputTest, ADisplayedOkMakesUnprotectedBackupsAndAsksOnce) {
  Files(25);
  zr_.protect = true;
  StartWriter();
  Mailbox().SetInt("AC_Res", 2);
  std::thread display([this] {
    while (Mailbox().GetText("IText").IsEmpty()) std::this_thread::yield();
    // The answer is put in place before the text is emptied, so whoever sees the text gone finds
    // the answer already there.
    Mailbox().SetInt("IResponse", 1);
    Mailbox().SetText("IText", "");
  });
  EXPECT_EQ(RunZip(""), 0);
  display.join();
  EXPECT_FALSE(zr_.passwordMissing);
  EXPECT_EQ(RunTool({"unzip", "-tq", Part(1)}), 0);  // no password needed
  EXPECT_EQ(Entries(0).size() + Entries(1).size(), 25u);
}

TEST_F(ZipOutputTest, AStopWhileAPartIsOpenLeavesNoPartAndRecordsNothing) {
  std::vector<FileRecord*> records = Files(30);
  zr_.staging = true;
  OpenControlFile();
  // The stop comes while the second part is being filled.
  int added = 0;
  events_.deleteFileVersions = [&](FileRecord*) {
    // The 20th call asks for the stop. Part 000 with its 20 files must survive, and the 10 files
    // after them must stay unrecorded.
    if (++added == 20) app_->Flags().SetStopRequest(true);
    return FALSE;
  };
  RunZip();
  EXPECT_EQ(Entries(0).size(), 20u);
  EXPECT_FALSE(std::filesystem::exists(Part(1)));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
  EXPECT_EQ(zr_.partNumber, 0) << "the dropped part's number is given back";
  int copied = 0;
  for (FileRecord* r : records) copied += (r->flags & FR_COPIED) != 0;
  EXPECT_EQ(copied, 20);
}

TEST_F(ZipOutputTest, AStopWhileAPartIsWrittenEndsTheWritingAndLeavesNoPart) {
  // Part 000 takes 20 small files, part 001 the large one alone; the stop comes while part 001
  // is written, in place or in the temporary folder.
  for (const bool staging : {false, true}) {
    SCOPED_TRACE(staging ? "staged" : "in place");
    std::filesystem::remove_all(dir_ / "dest");
    db_.Files().Forget();
    db_.Counts().filesCopied = 0;
    // The stop request of the first round is still set and has to be withdrawn, or it would carry
    // over into the second.
    app_->Flags().SetStopRequest(false);
    zr_ = ZipOutputRun();
    zr_.tempDirectory = DriveForm(dir_ / "tmp") + "\\";
    zr_.staging = staging;
    std::vector<FileRecord*> records = Files(20, staging ? "s" : "p");
    LONGLONG small = 0;
    for (FileRecord* r : records) small += r->size;
    // By name, large.bin would sort before the p and s files. The expected parts therefore rest on
    // files being taken in the order they are added here.
    records.push_back(Source("large.bin", RandomBytes(40u << 20, 5), T(2024, 5, 16, 8, 0)));
    records.push_back(Source("after.txt", "after", T(2024, 5, 16, 8, 0)));
    std::atomic<bool> ended{false};
    // The 20 small files hold 190 bytes in total, so the stop comes about 1 MiB later, well inside
    // the 40 MiB part. If the run ends first, the flag releases the wait.
    std::thread stopper([&] {
      while (!ended && app_->Bytes().Processed() < small + (1 << 20)) std::this_thread::yield();
      app_->Flags().SetStopRequest(true);
    });
    OpenControlFile();
    RunZip();
    ended = true;
    stopper.join();
    EXPECT_EQ(Entries(0).size(), 20u);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "dest/2024-05-17")) left.push_back(e.path().filename());
    // The whole folder is listed, not just the name of part 001, so a leftover under another name
    // would show up too.
    EXPECT_EQ(left, std::vector<std::string>{"ChronoarchiveData_000.Zip"}) << "nothing of part 001 is left";
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
    EXPECT_EQ(zr_.partNumber, 0) << "the dropped part's number is given back";
    EXPECT_FALSE(records[20]->flags & FR_COPIED);
    EXPECT_EQ(db_.Counts().filesCopied, 20);
    EXPECT_EQ(app_->Counters().processed.load(), 20);
    // (Part 000's bytes, and with staging those of its copy, stay: well below a megabyte.)
    EXPECT_LT(app_->Bytes().Processed(), 1 << 20) << "the dropped part's bytes are taken back";
  }
}

TEST_F(ZipOutputTest, StagedPartsAreMovedAndTheTemporaryFolderEmptied) {
  Files(25);
  zr_.staging = true;
  EXPECT_EQ(RunZip(), 0);
  EXPECT_EQ(Entries(0).size() + Entries(1).size(), 25u);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
}

// Under the disk-full recovery a staged part goes through the free-space-checked copy like every
// other copy: the run's free-space figure drops by each part.
TEST_F(ZipOutputTest, AStagedPartCopiedUnderTheDiskFullRecoveryCountsAgainstTheFreeSpace) {
  Files(25);
  zr_.staging = true;
  SourcePathRecord job;
  job.SourcePath = source_;
  job.DestPath = dest_;
  DeletionRun deletion(*app_, db_, job, space_);
  deletion.destPath = dest_;
  DeletionProcessor processor(deletion);
  const LONGLONG before = space_.FreeBytes();
  BackupPasswordManager passwords(nullptr, MyCString());
  ZipOutput zip(*app_, db_, job_.retryList, zr_, &passwords);
  run_.zip = &zip;
  CopyLoop loop(*app_, db_, job_.retryList, space_, run_);
  bool gaveUp = false;
  // The callbacks hold the loop by reference, so it has to be declared before the recovery and
  // outlive it.
  DiskFullRecovery recovery(deletion, processor, gaveUp,
                            [&loop](const MyCString& s, const MyCString& t) { return loop.CopyChecked(s, t); });
  recovery.copyPart = [&loop](const MyCString& s, const MyCString& t) { return loop.CopyPartChecked(s, t); };
  JobRunEvents events(*app_);
  events.ConnectDeletion(processor, recovery);
  db_.SetEvents(&events);
  int error = 0;
  loop.CopyFiles(&error);
  // The events object is a local, so the fixture's own is put back before it goes away. This and
  // the detaching below come before the ASSERT, which returns from the test when it fails.
  db_.SetEvents(&events_);
  run_.zip = nullptr;
  ASSERT_EQ(error, 0);
  const LONGLONG parts = static_cast<LONGLONG>(std::filesystem::file_size(Part(0)) + std::filesystem::file_size(Part(1)));
  // The drop must equal the sizes of the two finished parts exactly; counting the staged file as
  // well would make it larger.
  EXPECT_EQ(before - space_.FreeBytes(), parts);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
}

// The first round adds the database file beside the two sources, giving three entries. The second
// copies new text through the temporary folder and must replace that entry, so the count stays at
// three.
TEST_F(ZipOutputTest, ZipCopyAddsAndReplacesTheDatabaseCopyInPartZero) {
  Files(2);
  EXPECT_EQ(RunZip(), 0);
  const std::string db = dir_.WriteFile("db/ChronarkData-24-2.dat", "first");
  const MyCString mask = DriveForm(dir_ / "db") + "\\ChronarkData-24-2.dat";
  const MyCString part = DriveForm(dir_ / "dest/2024-05-17") + "\\" + ZipPartFileName(0);
  for (bool staged : {false, true}) {
    zr_.staging = staged;
    dir_.WriteFile("db/ChronarkData-24-2.dat", staged ? "second" : "first");
    ASSERT_TRUE(ZipCopy(*app_, zr_, mask, part)) << staged;
    std::string out;
    ASSERT_EQ(RunTool({"unzip", "-p", Part(0), "ChronarkData-24-2.dat"}, "", &out), 0);
    EXPECT_EQ(out, staged ? "second" : "first");
    EXPECT_EQ(Entries(0).size(), 3u);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "tmp/ChronoarchiveData_000.Zip"));
}

// A ZIP job with verify: 25 files in parts 000 and 001, then part 001 damaged as given.
struct VerifyCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  const char* temp;   // the run's temporary folder, "" none
  int damage;         // 0 none, 1 the first entry's data changed, 2 the whole part garbage
  bool protect;
  // Expected verify error; 0 means it is not compared.
  DWORD error;
  int failed;
};

// ZipOutputTest is a plain fixture, so the parameter support is mixed in through the interface
// class.
class ZipVerifyTest : public ZipOutputTest, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(ZipVerifyTest, APartDamagedAfterTheRunFailsItsFilesWithELinesAndRetryEntries) {
  const VerifyCase& c = GetParam();
  run_.verify = true;
  zr_.tempDirectory = *c.temp ? DriveForm(dir_ / c.temp) + "\\" : MyCString();
  zr_.protect = c.protect;
  std::vector<FileRecord*> records = Files(25);
  OpenControlFile();
  // Built here and not through RunZip, which would detach the output before VerifyFiles runs.
  BackupPasswordManager passwords(nullptr, EncodeStoredPassword("verify pw", TRUE));
  ZipOutput zip(*app_, db_, job_.retryList, zr_, &passwords);
  run_.zip = &zip;
  ASSERT_EQ(RunLoop(), 0);
  std::string bytes = TempDir::ReadFile(Part(1));
  // The garbage keeps the part's size, so the damage shows in the content alone.
  if (c.damage == 2) bytes = std::string(bytes.size(), 'x');
  // Inside the first entry's data, stored as it is (after its 30-byte header, its name and its
  // extra fields, whose lengths the header gives).
  auto u16 = [&](size_t at) { return static_cast<size_t>(static_cast<unsigned char>(bytes[at]) |
                                                         static_cast<unsigned char>(bytes[at + 1]) << 8); };
  if (c.damage == 1) {
    // Bytes 26 and 28 of the header hold the lengths of the name and the extra fields, low byte
    // first. For a 7 letter name such as f20.txt without extra fields, the data starts at 30 + 7 +
    // 0 = 37.
    const size_t data = 30 + u16(26) + u16(28);
    // XOR with a nonzero value is certain to change the byte, whatever it was.
    bytes[data + 3] = static_cast<char>(bytes[data + 3] ^ 0x55);
  }
  dir_.WriteFile("dest/2024-05-17/ChronoarchiveData_001.Zip", bytes);
  CopyVerify verify(*app_, db_, run_);
  verify.VerifyFiles();
  run_.zip = nullptr;

  int failed = 0;
  for (FileRecord* r : records) {
    EXPECT_FALSE(r->flags & FR_TO_VERIFY);
    if (r->flags & FR_COPY_FAILED) {
      ++failed;
      // Part 000 was left alone, so a failed record may belong to part 001 only.
      EXPECT_EQ(r->zipPart, 1);
    }
  }
  EXPECT_EQ(failed, c.failed);
  EXPECT_EQ(run_.verifyErrors, c.failed);
  EXPECT_EQ(run_.retryPassFiles.GetCount(), c.failed);
  EXPECT_EQ(app_->Result().verifyFailed.GetCount(), c.failed);
  if (c.error) {
    EXPECT_EQ(app_->Result().verifyError, c.error);
  }
  int eLines = 0;
  for (const std::string& l : FileLines()) eLines += l[0] == 'E';
  EXPECT_EQ(eLines, c.failed);
  if (*c.temp) {
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / c.temp));
  }
}

// Part 001 holds 25 - 20 = 5 files. One changed entry fails that file alone, while an unreadable
// part fails all five, with or without a temporary folder.
INSTANTIATE_TEST_SUITE_P(Damage, ZipVerifyTest,
                         ::testing::Values(VerifyCase{"intact", "tmp", 0, true, 0, 0},
                                           VerifyCase{"entry_changed", "tmp", 1, false, ERROR_CRC, 1},
                                           VerifyCase{"part_unreadable", "tmp", 2, true, kZipArchiveError, 5},
                                           VerifyCase{"part_unreadable_no_temp", "", 2, true, kZipArchiveError, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
