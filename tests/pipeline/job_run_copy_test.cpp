// The copy stage of a job's run on its own: the files to copy of a new database go into the date
// directory with their control file lines, and a date directory that cannot be made ends the job
// before its control file is begun.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/date_time.h"
#include "catalog/database_names.h"
#include "job_run_stage_fixture.h"
#include "pipeline/job_run_copy.h"
#include "pipeline/job_run_events.h"

namespace fs = std::filesystem;

namespace {

class JobRunCopyTest : public JobRunStageTest {
 protected:
  // Two files of the source to copy into a new database in "dest", as the scan and the judgement
  // leave them; their backup date the day of the run.
  void ToCopy() {
    place_.now = GetCurrentDateTime();
    placed_.dbDir = place_.dest + "\\";
    placed_.newDatabase = true;
    db_.Job().TakeFrom(job_, state_.lastCopyDoneDate, settings_);
    db_.Run().runStart = place_.now;
    db_.Roots().Add(db_.Job().sourcePath);
    for (const char* name : {"a.txt", "sub/b.txt"}) {
      const std::string content = name[0] == 'a' ? "alpha" : "beta";
      dir_.WriteFile(std::string("src/") + name, content);
      MyCString path = db_.Job().sourcePath + "\\" + name;
      path.Replace('/', '\\');
      FileRecord* r = db_.Files().NewRecord(path, 0, static_cast<LONGLONG>(content.size()));
      r->lastWrite = place_.now;
      r->flags |= FR_FOUND | FR_TO_COPY;
      ++db_.Counts().filesToCopy;
    }
    db_.Run().SetBackupDate(DateValue(place_.now));
    choice_.backupDate = db_.Run().backupDate;
    dateName_ = MakeDateDirName(db_.Run().backupDate).str();
  }

  PlacedDatabase placed_;
  DateChoice choice_;
  std::string dateName_;
};

TEST_F(JobRunCopyTest, TheFilesToCopyGoIntoTheDateDirectoryWithTheirControlFileLines) {
  ToCopy();
  JobRunEvents events(*app_);
  JobRunCopy copy(*run_, events);
  ASSERT_EQ(copy.PrepareDateDirectory(0, placed_, choice_), 0) << LogText();
  EXPECT_EQ(copy.DateDirectory(), place_.dest + "\\" + dateName_.c_str());
  EXPECT_TRUE(copy.FolderNotMade().IsEmpty());
  const CopyOutcome outcome = copy.CopyFiles(placed_, choice_, nullptr);
  EXPECT_EQ(outcome.error, 0) << LogText();
  EXPECT_FALSE(outcome.brokenOff);
  EXPECT_EQ(db_.Counts().filesCopied, 2);
  EXPECT_EQ(TempDir::ReadFile(dir_ / ("dest/" + dateName_ + "/a.txt")), "alpha");
  EXPECT_EQ(TempDir::ReadFile(dir_ / ("dest/" + dateName_ + "/sub/b.txt")), "beta");
  const std::string control = TempDir::ReadFile(dir_ / "dest/Chronoarchive.txt");
  EXPECT_NE(control.find("a.txt"), std::string::npos) << control;
  EXPECT_NE(control.find("b.txt"), std::string::npos) << control;
  copy.AfterCopyLoop(outcome.error);
  const FilesNotStored notStored = copy.NoteFilesNotStored(outcome);
  EXPECT_EQ(notStored.error, 0);
  EXPECT_EQ(notStored.files, 0);
  EXPECT_FALSE(copy.DiskFullDeleted());
}

TEST_F(JobRunCopyTest, ADateDirectoryThatCannotBeMadeEndsTheJobBeforeTheControlFile) {
  ToCopy();
  dir_.WriteFile("dest/" + dateName_, "a file where the date directory goes");
  JobRunEvents events(*app_);
  JobRunCopy copy(*run_, events);
  const int error = copy.PrepareDateDirectory(0, placed_, choice_);
  EXPECT_NE(error, 0);
  EXPECT_EQ(state_.lastError, 0u) << "the stage returns the error; the run makes it the job's";
  // The folder it is about, for the end message that names it.
  EXPECT_EQ(copy.FolderNotMade().str(), (place_.dest + "\\" + dateName_.c_str()).str());
  EXPECT_NE(LogText().find("the job ends before anything is written"), std::string::npos) << LogText();
  // No control file was begun.
  EXPECT_FALSE(fs::exists(dir_ / "dest/Chronoarchive.txt"));
  EXPECT_EQ(db_.Counts().filesToCopy, 2);
}

}  // namespace
