#pragma once
// A copy run for tests: its own registry files and folders, the run state on a clock the
// test moves, the copy log in the temporary folder, and the hidden display writer on an
// event loop that is never run (the test calls its timers).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "copyrun/copy_application.h"
#include "copyrun/display_writer.h"
#include "platform/ipc/event_loop.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

class TestClock : public RunClock {
 public:
  DWORD Now() override { return now; }
  void Wait(DWORD ms) override { now += ms; }
  DWORD now = 1000000;
};

class CopyRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    app_ = std::make_unique<CopyApplication>(clock_);
    app_->SetParSet(0);
    app_->Log().SetPath(DriveForm(dir_ / "logs/ChronoarchiveCopy.Log"));
    app_->MessagesFile().SetPath(DriveForm(dir_ / "logs/CX_CopyMessages.txt"));
  }
  void TearDown() override { app_.reset(); }

  // Creates the display writer and runs its start, as the run start does.
  DisplayWriterDialog& StartWriter() {
    app_->SetDisplayWriter(std::make_unique<DisplayWriterDialog>(*app_, loop_));
    app_->DisplayWriter()->OnInitDialog();
    app_->Flags().SetRunActive(true);
    return *app_->DisplayWriter();
  }
  // One supervisor tick, 500 ms after the last.
  void Tick() {
    clock_.now += 500;
    app_->DisplayWriter()->OnTimer(kSupervisorTimer);
  }
  std::string LogText() const { return TempDir::ReadFile(dir_ / "logs/ChronoarchiveCopy.Log"); }
  const DisplayMailbox& Mailbox() const { return app_->Mailbox(); }

  TempDir dir_;
  TestClock clock_;
  platform::ipc::EventLoop loop_;
  std::unique_ptr<CopyApplication> app_;
};
