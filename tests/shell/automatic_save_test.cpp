// The automatic save of the configuration: which changes arm timer 231, and what the timer and
// the program's end write.
#include "shell/automatic_save.h"

#include <filesystem>
#include <fstream>

#include "config_io/config_file.h"
#include "shell/program_end.h"
#include "shell_fixture.h"
#include "support/drive_form.h"

namespace fs = std::filesystem;

namespace {

class MainWindow : public ShellWindowService {
 public:
  bool MainWindowExists() override { return exists; }
  void ArmTimer(int id, int ms) override { timers.emplace_back(id, ms); }
  bool exists = true;
  std::vector<std::pair<int, int>> timers;
};

class AutomaticSaveTest : public ShellTest {
 protected:
  AutomaticSaveTest() {
    state_.SetWindows(&window_);
    InstallAutomaticSave(state_);
    file_ = dir_ / "auto.CXC";
    PutText("Settings", "RegistryAutoSavePath", DriveForm(file_).str());
  }
  ~AutomaticSaveTest() override {
    RemoveAutomaticSave();
    state_.SetWindows(nullptr);
    ConfigFile().changeTracking = true;
  }
  static void SetOption(bool on) { JobConfig().SetGenFlagOptions(on ? 1u << GENFLAG_AUTO_SAVE : 0); }
  // A write of the configuration with the change notice, as the settings pages make.
  static void Change(const char* value) { WriteParSetRegistryString(0, "Settings", "ArchPath", value, TRUE); }

  MainWindow window_;
  std::string file_;
};

TEST_F(AutomaticSaveTest, AChangeArmsTimer231OnlyWithTheMainWindowTrackingAndTheOption) {
  struct Case {
    bool window, tracking, option, armed;
  };
  const Case cases[] = {
      {true, true, true, true},    {false, true, true, false}, {true, false, true, false},
      {true, true, false, false},  {false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "window " << c.window << " tracking " << c.tracking << " option " << c.option);
    window_.timers.clear();
    state_.autoSavePending = false;
    window_.exists = c.window;
    ConfigFile().changeTracking = c.tracking;
    SetOption(c.option);
    Change("Z:\\archive\\");
    EXPECT_EQ(state_.autoSavePending.load(), c.armed);
    using Timers = std::vector<std::pair<int, int>>;
    const Timers expected = c.armed ? Timers{{231, 60000}} : Timers{};
    EXPECT_EQ(window_.timers, expected);
  }
  // A write without the notice arms nothing.
  window_.timers.clear();
  state_.autoSavePending = false;
  window_.exists = true;
  ConfigFile().changeTracking = true;
  SetOption(true);
  WriteParSetRegistryString(0, "Settings", "ArchPath", "Z:\\other\\", FALSE);
  EXPECT_FALSE(state_.autoSavePending);
  EXPECT_TRUE(window_.timers.empty());
}

TEST_F(AutomaticSaveTest, TheTimerWritesOnlyAPendingSaveToTheConfiguredFile) {
  SetOption(true);
  // Nothing pending: nothing written.
  EXPECT_TRUE(RunAutomaticSave(state_));
  EXPECT_FALSE(fs::exists(file_));
  Change("Z:\\archive\\");
  EXPECT_TRUE(RunAutomaticSave(state_));
  ASSERT_TRUE(fs::exists(file_));
  EXPECT_NE(TempDir::ReadFile(file_).find("Z:\\archive\\"), std::string::npos);
  EXPECT_FALSE(state_.autoSavePending);
  // The save's own writes arm nothing again.
  window_.timers.clear();
  EXPECT_TRUE(RunAutomaticSave(state_));
  EXPECT_TRUE(window_.timers.empty());
  // Without a path the pending save is dropped, and no file appears.
  PutText("Settings", "RegistryAutoSavePath", "");
  fs::remove(file_);
  Change("Z:\\second\\");
  EXPECT_TRUE(RunAutomaticSave(state_));
  EXPECT_FALSE(state_.autoSavePending);
  EXPECT_FALSE(fs::exists(file_));
  // A file that cannot be written: the failure is answered.
  PutText("Settings", "RegistryAutoSavePath", DriveForm(dir_ / "missing/folder/auto.CXC").str());
  Change("Z:\\third\\");
  fs::create_directories(dir_ / "missing");
  std::ofstream(dir_ / "missing/folder") << "a file where the folder would be";
  EXPECT_FALSE(RunAutomaticSave(state_));
}

TEST_F(AutomaticSaveTest, TheProgramEndWritesAPendingSave) {
  SetOption(true);
  Change("Z:\\at-the-end\\");
  EXPECT_EQ(ExitInstance(state_, 3), 3);
  ASSERT_TRUE(fs::exists(file_));
  EXPECT_NE(TempDir::ReadFile(file_).find("Z:\\at-the-end\\"), std::string::npos);
}

}  // namespace
