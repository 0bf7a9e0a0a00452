// The backup password from the configuration side to the copy program and back in a restore:
// set through the password manager, it protects the ZIP parts a real ChronoCopy run writes; a
// restore asks for it once and keeps it as the chosen mode says; it appears in the clear
// nowhere: not in the store, the copy log, the event log or any message.
#include "backup_run_fixture.h"
#include "pages/password_fixture.h"
#include "pages/recovery_passwords.h"
#include "platform/service/service.h"
#include "restore_as_of.h"
#include "settings/job_configuration.h"

using namespace backup_run;

namespace {

constexpr const char* kSecret = "Kp4secret";

class BackupPasswordRunTest : public BackupRunTest {
 protected:
  void SetUp() override {
    BackupRunTest::SetUp();
    SetMessageBoxService(&boxes_);
    platform::service::SetEventSink([this](const platform::service::EventRecord& r) { events_.push_back(r); });
  }
  void TearDown() override {
    platform::service::SetEventSink(nullptr);
    SetMessageBoxService(nullptr);
    JobConfig().DeleteJobs();
  }
  pages_test::RecordingBoxes boxes_;
  pages_test::ScriptedQuestions questions_;
  pages_test::FakeDisplay display_;
  std::vector<platform::service::EventRecord> events_;
};

TEST_F(BackupPasswordRunTest, ThePasswordSetOnTheConfigurationSideProtectsTheBackupAndARestoreAsksOnce) {
  Source("a.txt", "alpha");
  Source("docs/b.txt", "bravo");
  Job(kZipFlags);
  JobConfig().LoadParSets();
  {
    pages::BackupPasswordManager manager(questions_, display_);
    questions_.dialogs = {pages_test::Enter(kSecret, 1)};
    questions_.repeats = {{IDOK, kSecret}};
    manager.EnterOrChangePassword(nullptr, pages::BackupPasswordManager::kFromSettings);
    ASSERT_TRUE(manager.HasPassword());
  }
  // The job uses protection: the password outlives the program.
  ASSERT_EQ(pages_test::PasswordTest::BackupPassword(), kSecret);
  ASSERT_EQ(Run(), 0) << Log();
  const std::string part = ZipPart(dir_ / "dest", "2026-03-10", 0);
  EXPECT_NE(RunTool({"unzip", "-tq", "-P", "wrong pass", part}), 0);
  EXPECT_EQ(RunTool({"unzip", "-tq", "-P", kSecret, part}), 0);

  // The next program start (mode 1: nothing kept) asks in the first restore, not in the second.
  questions_ = pages_test::ScriptedQuestions();
  pages::BackupPasswordManager manager(questions_, display_);
  questions_.dialogs = {pages_test::Enter("not it 1", 1), pages_test::Enter(kSecret, 1)};
  for (const char* to : {"out1", "out2"}) {
    SCOPED_TRACE(to);
    HeadlessRecoveryUi inner;
    pages::ManagedPasswordRecoveryUi ui(inner, manager);
    const Restored restored =
        RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", "2026-03-10", dir_ / to, {}, &ui);
    ui.RunEnded();
    EXPECT_TRUE(restored.outcome.Success());
    EXPECT_EQ(restored.files, (std::map<std::string, std::string>{{"a.txt", "alpha"}, {"docs/b.txt", "bravo"}}));
  }
  EXPECT_EQ(questions_.seen.size(), 2u) << "a wrong entry and the right one, both in the first restore";

  const std::string store = DumpStore();
  const std::string log = Log();
  EXPECT_EQ(store.find(kSecret), std::string::npos);
  EXPECT_EQ(log.find(kSecret), std::string::npos);
  for (const auto& box : boxes_.shown) EXPECT_EQ(box.text.find(kSecret), std::string::npos);
  for (const auto& e : events_)
    for (const std::string& s : e.strings) EXPECT_EQ(s.find(kSecret), std::string::npos);
  for (const char* report : {"out1.Log", "out2.Log"})
    EXPECT_EQ(TempDir::ReadFile(dir_ / report).find(kSecret), std::string::npos);
}

}  // namespace
