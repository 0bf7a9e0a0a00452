#include "pages/recovery_passwords.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "password_fixture.h"
#include "recovery/backup_fixture.h"
#include "recovery/recovery_run.h"

namespace {

using namespace rectest;
using pages_test::CancelDialog;
using pages_test::Enter;
using pages_test::FakeDisplay;
using pages_test::ScriptedQuestions;

// A restore of password-protected ZIP parts takes its passwords from the manager: what is
// active is tried without a question, a wrong one leads to the manager's question, and the
// answer is kept as the chosen mode says.
class RecoveryPasswordTest : public rectest::RecoveryFixture {
 protected:
  void SetUp() override {
    RecoveryFixture::SetUp();
    SetMessageBoxService(&boxes_);
  }
  void TearDown() override { SetMessageBoxService(nullptr); }

  RecoveryOutcome RecoverWith(pages::BackupPasswordManager& manager,
                              pages::ManagedPasswordRecoveryUi::WindowThread windowThread = {}) {
    fs::remove_all(dir_ / "out");
    pages::ManagedPasswordRecoveryUi ui(inner_, manager, std::move(windowThread));
    RecoveryEnvironment env(index_, ui, media_);
    env.ReportPath = DriveForm(dir_ / "Recovery.Log");
    RecoveryOutcome out = RecoverFolder(env, Request(1));
    ui.RunEnded();
    return out;
  }

  pages_test::RecordingBoxes boxes_;
  HeadlessRecoveryUi inner_;
  ScriptedQuestions questions_;
  FakeDisplay display_;
};

TEST_F(RecoveryPasswordTest, ActivePasswordsFirstThenTheQuestionKeptAsChosen) {
  Backup(true);
  struct Case {
    const char* name;
    int mode;
    std::vector<std::string> kept;
    std::deque<pages_test::DialogStep> dialogs;
    bool restored;
    std::size_t questions;      // dialogs shown in the first restore
    std::size_t secondQuestions;  // in a second restore right after
  };
  const std::vector<Case> cases = {
      {"the kept one fits", 3, {rectest::kPassword}, {}, true, 0, 0},
      {"a wrong kept one, then the user's, kept for the session", 1, {"wrong-one"},
       {Enter(rectest::kPassword, 1)}, true, 1, 0},
      {"the user's for this restore only", 0, {}, {Enter(rectest::kPassword, 0), CancelDialog()}, true, 1, 1},
      {"declined", 1, {}, {CancelDialog()}, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Settings\\EP00");
    App().WriteProfileString("Settings", "EP00", nullptr);
    App().WriteProfileInt("Settings", "EPG", c.mode);
    if (!c.kept.empty()) App().WriteProfileString("Settings", "EP00", EncodeStoredPassword(c.kept[0].c_str(), FALSE));
    questions_ = ScriptedQuestions();
    questions_.dialogs = c.dialogs;
    pages::BackupPasswordManager manager(questions_, display_);
    EXPECT_EQ(RecoverWith(manager).Success(), c.restored);
    if (c.restored) ExpectSourceOf(1);
    EXPECT_EQ(questions_.seen.size(), c.questions);
    RecoverWith(manager);
    EXPECT_EQ(questions_.seen.size(), c.questions + c.secondQuestions);
  }
}

// The question is put on the window thread while the restore's thread waits for it.
TEST_F(RecoveryPasswordTest, TheQuestionIsAskedOnTheWindowThread) {
  Backup(true);
  App().WriteProfileInt("Settings", "EPG", 1);
  const std::thread::id windowThread = std::this_thread::get_id();
  std::thread::id askedOn;
  questions_.dialogs = {[&](pages::BackupPasswordManager&, pages::EnterPasswordRequest& r) {
    askedOn = std::this_thread::get_id();
    r.password = rectest::kPassword;
    r.mode = 1;
    return IDOK;
  }};
  pages::BackupPasswordManager manager(questions_, display_);
  // A window thread stand-in: the restore runs on a worker and hands each call back here.
  std::mutex mutex;
  std::condition_variable cv;
  std::function<void()> pending;
  bool done = false;
  RecoveryOutcome out;
  std::thread worker([&] {
    out = RecoverWith(manager, [&](const std::function<void()>& call) {
      std::unique_lock<std::mutex> lock(mutex);
      bool finished = false;
      pending = [&] {
        call();
        finished = true;
      };
      cv.notify_all();
      cv.wait(lock, [&] { return finished; });
    });
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex);
  while (!done) {
    cv.wait(lock, [&] { return done || pending; });
    if (pending) {
      auto call = std::move(pending);
      pending = nullptr;
      call();
      cv.notify_all();
    }
  }
  lock.unlock();
  worker.join();
  EXPECT_TRUE(out.Success());
  EXPECT_EQ(askedOn, windowThread);
}

}  // namespace
