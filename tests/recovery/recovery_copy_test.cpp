// One entry's copy without a run: a stored file or a ZIP entry into its target with its time and
// mode, the progress told, a taken name after the overwrite answers, a failure leaving nothing.
#include "recovery/recovery_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "fileio/crc_copy.h"
#include "recovery/backup_fixture.h"

using rectest::ScriptedUi;

namespace {

constexpr time_t kStoredTime = 1716537600;  // 2024-05-24 08:00 UTC

class EntryCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    stored_ = dir_.WriteFile("store/a.txt", "alpha");
    ::chmod(stored_.c_str(), 0440);
    const struct timeval times[2] = {{kStoredTime, 0}, {kStoredTime, 0}};
    ::utimes(stored_.c_str(), times);
    request_.Folder = "C:\\Data";
    request_.Destination = DriveForm(dir_ / "out");
  }

  // A copy stage over the request as it stands, its progress summed in progress_.
  struct Stage {
    Stage(EntryCopyTest& t, std::vector<MyCString> passwords = {})
        : report(t.ui_, t.request_, [](int) { return nullptr; }, DriveForm(t.dir_ / "Recovery.Log")),
          decisions(t.ui_, t.request_, ""),
          archives(t.ui_, report, MyCString(), std::move(passwords)),
          stop(nullptr),
          copy(t.request_, decisions, archives, stop, [&t](uint64_t bytes) { t.progress_ += bytes; }) {}
    RecoveryRunReport report;
    RecoveryDecisions decisions;
    RecoveryArchiveSource archives;
    RecoveryStop stop;
    RecoveryCopy copy;
  };

  RecoveryDecisions::Target TargetOf(Stage& s, const std::string& name) {
    RecoveryDecisions::Target t;
    EXPECT_TRUE(s.decisions.TargetFor("C:\\Data\\docs\\", name, t));
    return t;
  }

  static struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
  }

  TempDir dir_;
  std::string stored_;
  RecoveryRequest request_;
  ScriptedUi ui_;
  uint64_t progress_ = 0;
};

}  // namespace

TEST_F(EntryCopyTest, AStoredFileComesBackWithItsTimeAndModeAndTheProgressIsToldOnce) {
  for (const bool removeProtection : {false, true}) {
    SCOPED_TRACE(removeProtection);
    std::filesystem::remove_all(dir_ / "out");
    request_.RemoveWriteProtection = removeProtection;
    progress_ = 0;
    Stage s(*this);
    ASSERT_TRUE(s.copy.Open(request_.Destination));
    s.copy.Owe(2);  // told for an earlier try of the same file
    RecoveryCopy::Left left = RecoveryCopy::Left::kNothing;
    ASSERT_TRUE(s.copy.Restore(TargetOf(s, "a.txt"), 1, 0, DriveForm(stored_), nullptr, left));
    ASSERT_TRUE(LocalFileSystem().SyncWritten());
    EXPECT_EQ(left, RecoveryCopy::Left::kNothing);
    EXPECT_EQ(TempDir::ReadFile(dir_ / "out/docs/a.txt"), "alpha");
    const struct stat st = StatOf(dir_ / "out/docs/a.txt");
    EXPECT_EQ(st.st_mtime, kStoredTime);
    EXPECT_EQ(st.st_mode & 07777, removeProtection ? 0640u : 0440u);
    EXPECT_EQ(progress_, 3u);
  }
}

TEST_F(EntryCopyTest, AZipEntryComesBackWithThePasswordThatFits) {
  CZipArchiveInterface zip;
  zip.SetPassword("right");
  ASSERT_EQ(zip.OpenForUpdate(DriveForm(dir_ / "part.zip")), 0);
  ASSERT_TRUE(zip.AddFile(DriveForm(stored_), MyCString("a.txt")));
  ASSERT_TRUE(zip.Close());
  Stage s(*this, {"wrong", "right"});
  ASSERT_TRUE(s.copy.Open(request_.Destination));
  RecoveryArchiveSource::OpenArchive archive;
  archive.Path = DriveForm(dir_ / "part.zip");
  s.archives.OpenZip(archive);
  RecoveryCopy::Left left = RecoveryCopy::Left::kNothing;
  ASSERT_TRUE(s.copy.Restore(TargetOf(s, "a.txt"), 1, 0, MyCString("a.txt"), &archive, left));
  ASSERT_TRUE(LocalFileSystem().SyncWritten());
  s.archives.Close(archive);
  EXPECT_EQ(TempDir::ReadFile(dir_ / "out/docs/a.txt"), "alpha");
  EXPECT_EQ(StatOf(dir_ / "out/docs/a.txt").st_mtime, kStoredTime);
  EXPECT_EQ(progress_, 5u);
  EXPECT_TRUE(ui_.Log().empty()) << "the stored passwords were enough";
}

TEST_F(EntryCopyTest, ATakenNameFollowsTheAnswersAndAFailureLeavesNothing) {
  struct Case {
    const char* name;
    std::optional<RecoveryUi::OverwriteAnswer> answer;  // empty: the name is free
    const char* stored;                                 // below dir_
    bool copied, skipped, stopped;
    std::string content;  // of out/docs/a.txt afterwards; empty: none
  } cases[] = {
      {"yes", RecoveryUi::kYes, "store/a.txt", true, false, false, "alpha"},
      {"no", RecoveryUi::kNo, "store/a.txt", false, true, false, "old"},
      {"cancel", RecoveryUi::kCancel, "store/a.txt", false, true, true, "old"},
      {"a stored copy that is gone", {}, "store/gone.txt", false, false, false, ""},
      {"a gone copy over a taken name", RecoveryUi::kYes, "store/gone.txt", false, false, false, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_ / "out");
    if (c.answer) {
      dir_.WriteFile("out/docs/a.txt", "old");
      ui_.answers = {*c.answer};
    }
    Stage s(*this);
    ASSERT_TRUE(s.copy.Open(request_.Destination));
    RecoveryCopy::Left left = RecoveryCopy::Left::kNothing;
    SetLastError(0);
    EXPECT_EQ(s.copy.Restore(TargetOf(s, "a.txt"), 1, 0, DriveForm(dir_ / c.stored), nullptr, left), c.copied);
    if (!c.copied && !c.skipped) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
    EXPECT_EQ(left == RecoveryCopy::Left::kNotAllowed, c.skipped);
    EXPECT_EQ(s.stop.Stopped(), c.stopped);
    const rectest::SourceState expected =
        c.content.empty() ? rectest::SourceState{} : rectest::SourceState{{"docs/a.txt", c.content}};
    EXPECT_EQ(rectest::ReadTree(dir_ / "out"), expected) << "nothing half written is left";
  }
}

TEST_F(EntryCopyTest, EachDriveIsCheckedOnce) {
  Stage s(*this);
  const MyCString stored = DriveForm(stored_);
  EXPECT_TRUE(s.copy.KnownReachable(MyCString("relative\\name"))) << "no drive to check";
  EXPECT_FALSE(s.copy.KnownReachable(stored));
  ASSERT_TRUE(s.copy.Reachable(stored));
  EXPECT_TRUE(s.copy.KnownReachable(DriveForm(dir_ / "elsewhere/b.txt")));
}
