// Database repair from the control files: both modes over plain and ZIP date directories, a date
// directory without control file and the question it raises, the restart that keeps the
// semaphore, and the "-ReEmDir" block for the batch file.
#include <gtest/gtest.h>

#include <fstream>

#include "repair/database_repair.h"
#include "repair_fixture.h"
#include "zipfile/zip_archive_interface.h"

namespace repairtest {
namespace {

// Expects text with bare \n; a \r\n already in the input would come out as \r\r\n.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// The caller supplies the lines of the last two sections, each ending in \n. The processing time
// is fixed at 21:30, later than the file times the tests use.
std::string ControlFile(const std::string& day, const std::string& saved, const std::string& files) {
  return Crlf("Chronoarchive-Run -- Processing Time: " + day + " 21:30\nLatest File Change: x\nC:\\Data\\\n"
              "# ===== Saved Backups:\n" + saved + "# ===== Files:\n" + files);
}

// The parameter tells whether the backup of the 12th is packed into a ZIP archive; that of the
// 10th is always plain.
class DatabaseRepairTest : public RepairTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // Replaces the start of the maintenance program, so the repair can write its batch file
    // without a real maintenance run following.
    ctx_.StartMaintenance = [](int) { return MyCString(); };
    job_ = AddJob("C:\\Data", "dest", 0);
    // Fixes the current day after all backups used here, so the result does not depend on the real
    // clock.
    state_.FixedToday = Day(2008, 12, 1);
    // 2008-11-10 plain, 2008-11-12 plain or in ZIP part 000.
    Put("dest", "2008-11-10/Chronoarchive.txt",
        ControlFile("2008-11-10", "2008-11-10 F      7 kBytes\n", "x 2008-11-10 07:00  C:\\Data\\a.txt\n"));
    Put("dest", "2008-11-10/a.txt", "a1");
    // The list of saved backups repeats the 10th, but the file list names only the files of the
    // 12th. The prefix Z0 appears when they are said to lie in ZIP part 000.
    const std::string ctl12 =
        ControlFile("2008-11-12", "2008-11-10 F      7 kBytes\n2008-11-12 I      3 kBytes\n",
                    std::string("x 2008-11-12 08:00  ") + (zipped_ ? "Z0 " : "") + "C:\\Data\\a.txt\n" +
                        "x 2008-11-12 09:00  " + (zipped_ ? "Z0 " : "") + "C:\\Data\\sub\\b.txt\n");
    if (zipped_) {
      const std::string src = dir_.WriteFile("zipsrc/Chronoarchive.txt", ctl12);
      const std::string a = dir_.WriteFile("zipsrc/a.txt", "a2");
      fs::create_directories(dir_ / "dest/2008-11-12");
      // sub\b.txt is listed in the control file but not added to the archive. The repair must
      // still enter it, because it works from the control file's list.
      CZipArchiveInterface zip;
      ASSERT_EQ(zip.OpenForUpdate(DriveForm(dir_ / "dest/2008-11-12/ChronoarchiveData_000.Zip")), 0);
      ASSERT_TRUE(zip.AddFile(DriveForm(src), "Chronoarchive.txt"));
      ASSERT_TRUE(zip.AddFile(DriveForm(a), "a.txt"));
      zip.Close();
    } else {
      Put("dest", "2008-11-12/Chronoarchive.txt", ctl12);
      Put("dest", "2008-11-12/a.txt", "a2");
      Put("dest", "2008-11-12/sub/b.txt", "b");
    }
    // The old database holds an entry no control file knows.
    Put("dest", part_, Crlf("#2 Chronoarchive Database\nSource Path:        C:\\Data\nPath Identifier:    Data\n"
                            "Processing Time:    2008-11-10 21:30\nTime Stamp:         081110\n"
                            "Latest File Change: 2008-11-10 20:00\n# External Media:\n#\n#\n# Primary Backups:\n"
                            "2008-11-10 F 7 0 A\n# Copy Runs:\n# Files:\n*C:\\Data\n0zombie.txt||,0|*081110:0700>081110?081110-081110\n"
                            "# <EOF>\n"));
  }
  // Reads the file anew on each call, so it shows the state after the latest run.
  std::string Part() const { return Read("dest/" + part_); }
  bool LogHas(const std::string& text) const {
    for (const std::string& l : host_.log)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  bool zipped_ = GetParam();
  SourcePathRecord* job_ = nullptr;
  // One database part covers both backup days: the old entry of the 10th is written to it and the
  // repaired versions of both days are looked up in it.
  std::string part_ = MakeDataBaseFileName(PartOfDay(Day(2008, 11, 12))).str();
};

TEST_P(DatabaseRepairTest, ReconstructKeepsOnlyWhatTheControlFilesList) {
  ASSERT_TRUE(AcquireOperationSemaphore(ctx_));
  // True reconstructs the database, so an entry without support in a control file has to go.
  RepairDBfromCF(ctx_, true);
  const std::string part = Part();
  EXPECT_EQ(part.find("zombie.txt"), std::string::npos) << part;
  EXPECT_NE(part.find("a.txt"), std::string::npos) << part;
  // The control file line of 2008-11-12 08:00 becomes 081112:0800, the file's own time, followed
  // by the backup day after the > sign.
  EXPECT_NE(part.find("081112:0800>081112"), std::string::npos) << part;
  EXPECT_NE(part.find("081110:0700>081110"), std::string::npos) << part;
  EXPECT_NE(part.find("b.txt"), std::string::npos) << part;
  EXPECT_EQ(prompts_.ToldIds(), std::vector<int>{2397});
  EXPECT_EQ(ctx_.Semaphore.Value(), 0);
  EXPECT_TRUE(LogHas("     Repair Database (deleting existing versions)")) << ::testing::PrintToString(host_.log);
  EXPECT_TRUE(LogHas(std::string(26, ' ') + "All Backup Jobs"));
  const std::string batch = Read("dest/CXMaintenanceBatch.dat");
  // The directory of the 10th has to be the first entry of the block, directly after its -ReEmDir
  // line.
  EXPECT_NE(batch.find("-ReEmDir\r\n DirToCh " + (DriveForm(dir_ / "dest") + "\\2008-11-10").str()), std::string::npos)
      << batch;
}

TEST_P(DatabaseRepairTest, AddMissingKeepsTheOldEntries) {
  ASSERT_TRUE(AcquireOperationSemaphore(ctx_));
  // False only adds: zombie.txt survives although no control file lists it, and the missing
  // versions of the 12th are still entered.
  RepairDBfromCF(ctx_, false);
  const std::string part = Part();
  EXPECT_NE(part.find("zombie.txt"), std::string::npos) << part;
  EXPECT_NE(part.find("081112:0800>081112"), std::string::npos) << part;
  EXPECT_TRUE(LogHas("     Repair Database (not deleting existing versions)"));
}

TEST_P(DatabaseRepairTest, MissingControlFileAsksAndTheSafeAnswerRestartsAddingHoldingTheSemaphore) {
  // A date directory with content but no control file. Reconstructing would lose what the old
  // database knows about it, so the repair asks first.
  Put("dest", "2008-11-14/c.txt", "no control file here");
  ASSERT_TRUE(AcquireOperationSemaphore(ctx_));
  bool heldAtRestart = false;
  int rescans = 0;
  ctx_.StepHook = [&](const char* step) {
    if (std::string(step) != "rescan") return;
    // The second rescan belongs to the restarted run. The semaphore is sampled at that moment
    // because a release between the two passes would let another operation in.
    if (++rescans == 2) heldAtRestart = ctx_.Semaphore.Held();
  };
  RepairDBfromCF(ctx_, true);
  EXPECT_EQ(rescans, 2);
  EXPECT_TRUE(heldAtRestart);
  EXPECT_NE(Part().find("zombie.txt"), std::string::npos);  // added to, not reconstructed
  EXPECT_TRUE(LogHas(std::string(26, ' ') + "Run restarted")) << ::testing::PrintToString(host_.log);

  // The directory of the 14th still has no control file, but Yes to question 2395 lets the
  // reconstruction go on, so this time the old entry disappears.
  prompts_.answers[2395] = OperationPrompts::kYes;
  ASSERT_TRUE(AcquireOperationSemaphore(ctx_));
  RepairDBfromCF(ctx_, true);
  EXPECT_EQ(Part().find("zombie.txt"), std::string::npos);
}

// Of the four file lines one has month 13 and day 45, one leads out of the source path through ..,
// and one is no entry at all. Only good.txt may reach the database, and the bad lines must not
// stop the reading.
TEST_P(DatabaseRepairTest, DamagedControlFileLineIsSkippedAndNothingInvented) {
  Put("dest", "2008-11-12/Chronoarchive.txt",
      ControlFile("2008-11-12", "2008-11-12 I      3 kBytes\n",
                  "x 2008-13-45 08:00  C:\\Data\\bad.txt\nx 2008-11-12 08:00  C:\\Data\\..\\escape.txt\n"
                  "garbage line\nx 2008-11-12 09:00  C:\\Data\\good.txt\n"));
  // Otherwise the archive would still offer its intact control file beside the damaged plain one.
  if (zipped_) fs::remove(dir_ / "dest/2008-11-12/ChronoarchiveData_000.Zip");
  ASSERT_TRUE(AcquireOperationSemaphore(ctx_));
  RepairDBfromCF(ctx_, true);
  const std::string part = Part();
  EXPECT_NE(part.find("good.txt"), std::string::npos) << part;
  EXPECT_EQ(part.find("bad.txt"), std::string::npos) << part;
  EXPECT_EQ(part.find("escape.txt"), std::string::npos) << part;
  EXPECT_EQ(part.find("garbage"), std::string::npos) << part;
}

// Each test runs with both layouts, since the repair has to give the same result wherever the
// control file lies.
INSTANTIATE_TEST_SUITE_P(Destinations, DatabaseRepairTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Zip" : "Plain"; });

}  // namespace
}  // namespace repairtest
