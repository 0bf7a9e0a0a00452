#pragma once
// A job's whole run in this process, as the copy program runs it: job 0 copies "src" plainly into
// "dest", and Work runs it on the files of a file system put in place of the local one.
#include <filesystem>

#include "copyrun/copy_run_fixture.h"
#include "fileio/file_system.h"
#include "pipeline/job_run.h"
#include "settings/app_context.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"

class JobRunTest : public CopyRunTest {
 protected:
  void SetUp() override {
    CopyRunTest::SetUp();
    std::filesystem::create_directories(dir_ / "src");
    std::filesystem::create_directories(dir_ / "dest");
    job_.JobNumber = 0;
    job_.SourcePath = DriveForm(dir_ / "src") + "\\";
    job_.DestPath = DriveForm(dir_ / "dest") + "\\";
    job_.ZipPacking = 0;
    App().WriteProfileString(MakePathName(0), "SourcePath", job_.SourcePath);
  }
  void TearDown() override {
    app_->SetCurrentJob(nullptr);
    CopyRunTest::TearDown();
  }
  void Work(FileSystem& files) {
    app_->SetCurrentJob(&job_);
    FileSystemOverride use(files);
    runner_.Work(*app_, job_, state_);
  }

  SourcePathRecord job_;
  JobRunState state_;
  PipelineJobRunner runner_;
};
