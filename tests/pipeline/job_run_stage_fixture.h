#pragma once
// One stage of a job's run on its own: the job of JobRunTest with its settings, a run database
// and the run's place (the destination "dest") in a context of their own, no Work around the
// stage; what the stages before it decide the test gives it as values. EarlierWork runs the
// whole job first where a stage needs what a run leaves (a database part, a control file, a date
// directory).
#include <memory>

#include "job_run_fixture.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/job_run_context.h"
#include "pipeline/job_run_decisions.h"
#include "pipeline/run_settings.h"

class JobRunStageTest : public JobRunTest {
 protected:
  void SetUp() override {
    JobRunTest::SetUp();
    app_->SetCurrentJob(&job_);
    settings_ = RunSettings::Read(job_.JobNumber);
    place_.dest = DriveForm(dir_ / "dest");
    run_ = std::make_unique<JobRunContext>(*app_, job_, state_, settings_, db_, place_);
  }
  void TearDown() override {
    run_.reset();
    JobRunTest::TearDown();
  }
  void EarlierWork() {
    app_->SetCurrentJob(&job_);
    runner_.Work(*app_, job_, state_);
  }
  int Busy() const { return static_cast<int>(App().GetProfileInt(MakePathName(0), "AppBusy", 0)); }

  RunSettings settings_;
  CopyRunDatabase db_;
  RunPlace place_;
  std::unique_ptr<JobRunContext> run_;
};
