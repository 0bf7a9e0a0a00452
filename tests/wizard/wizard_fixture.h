/*
 * A test calls Start, then a page's step function, then Tick. Nothing fires by itself: the host
 * only notes the delay it is given, and Tick plays the timer's part. Answers the engine needs come
 * from the host's public fields, which a test sets before the call that reads them. Drive table,
 * message box service and jobs are process-wide, so they are set up and cleared around each test.
 */
#pragma once
// The wizard's engine over a host that records what it is asked: the pages shown (the states
// from 1 to `pagesUpTo` have one), the step timer and the end. Its own registry files and drive
// table; message boxes are recorded and answered from a list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "fileio/drive_queries.h"
#include "pages/password_fixture.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "support/stick_source.h"
#include "support/temp_dir.h"
#include "support/drive_form.h"
#include "wizard/option_steps.h"
#include "wizard/path_steps.h"
#include "wizard/wizard_controller.h"

namespace wizard_test {

class Host : public wizard::WizardHost {
 public:
  int pagesUpTo = 5;
  std::vector<int> pages;
  int timerArmed = 0;
  bool ended = false;
  bool jobAdded = false;
  bool portable = false;
  bool runSettingsPage = false;
  bool copyRunning = false;
  int copyTimeClass = 0;
  int plannings = 0;
  int copyStarts = 0;
  int stores = 0;
  bool RunSettingsPageExists() override { return runSettingsPage; }
  int CopyTimeClass() override { return copyTimeClass; }
  bool IsCopyRunning() override { return copyRunning; }
  void StartSettingsStored() override { ++stores; }
  void PlanDetailedSchedules() override { ++plannings; }
  // Refuses while runSettingsPage is false, and a refused start is not counted.
  bool StartCopyNow() override {
    if (runSettingsPage) ++copyStarts;
    return runSettingsPage;
  }
  bool ShowPage(int state) override {
    // With the default 5, state 5 is recorded and state 6 gives false and leaves no entry.
    if (state > pagesUpTo) return false;
    pages.push_back(state);
    return true;
  }
  void DestroyOldPage() override {}
  void ArmStepTimer(int ms) override { timerArmed = ms; }
  void Ended() override { ended = true; }
  bool JobAddedThisRun() override { return jobAdded; }
  // Feeds back through JobAddedThisRun, so a test that sets the flag beforehand cannot take it as
  // proof of a creation.
  void JobCreated(const SourcePathRecord&, const PointerArray&) override { jobAdded = true; }
  bool Portable() override { return portable; }
};

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    App().parSet = 0;
    App().portable = false;
    sticks_ = std::make_shared<StickSource>(dir_.path() + "/home");
    platform::SetVolumeSource(sticks_);
    // Must follow the change of volume source, or drives looked up through the earlier one could
    // stay cached.
    ResetDriveCaches();
    JobConfig().DeleteJobs();
    SetMessageBoxService(&boxes_);
    wizard::SelectedFtpConnection() = -1;
    templateRecord_.SimpleMode = 0;
    templateRecord_.ZipPacking = 0;
  }
  void TearDown() override {
    wizard_.reset();
    JobConfig().DeleteJobs();
    // boxes_ dies with the fixture, so the pointer to it is withdrawn here.
    SetMessageBoxService(nullptr);
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
  }
  wizard::WizardController& Start() {
    // A second call destroys the earlier controller, leaving references to it dangling, while
    // host_ keeps its records.
    wizard_ = std::make_unique<wizard::WizardController>(host_, 0, templateRecord_, templateSchedules_);
    wizard_->StartWizard();
    return *wizard_;
  }
  // Runs the armed step timer once.
  void Tick() {
    // Cleared first, so a nonzero value afterwards means the step armed the timer again.
    host_.timerArmed = 0;
    wizard_->OnStepTimer();
  }
  std::string Linux(const std::string& name) { return dir_.path() + "/" + name; }
  // A wizard on the exclusion page: source src with its subdirectories, destination dest\src.
  wizard::WizardController& AtExclusions() {
    wizard::WizardController& w = Start();
    // ASSERT_TRUE needs a void function; with EXPECT_TRUE a failed step is reported and the later
    // ones still run.
    EXPECT_TRUE(wizard::SourceNext(w, DriveForm(Linux("src")), ""));
    Tick();
    EXPECT_TRUE(wizard::SubdirectoriesNext(w, true, false));
    Tick();
    EXPECT_TRUE(wizard::DestinationNext(w, DriveForm(Linux("dest")) + "\\src", false));
    Tick();
    EXPECT_EQ(w.State(), wizard::kExclusionStep);
    return w;
  }

  TempDir dir_;
  pages_test::RecordingBoxes boxes_;
  Host host_;
  std::shared_ptr<StickSource> sticks_;
  SourcePathRecord templateRecord_;
  PointerArray templateSchedules_;
  std::unique_ptr<wizard::WizardController> wizard_;
};

}  // namespace wizard_test
