// Taking over a loaded configuration: kept jobs, a dropped job with Yes and No, a dropped job
// that the new old-job list already holds, and a destination that differs only in case.
#include "shell/config_reload.h"

#include "base/message_box.h"
#include "config_io/config_file.h"
#include "shell_fixture.h"

namespace {

class ScriptedBoxes : public MessageBoxService {
 public:
  int Show(CWnd*, const MyCString& text, UINT type, UINT, int) override {
    shown.emplace_back(text.str(), type);
    return type == MB_ICONINFORMATION ? IDOK : answer;
  }
  int answer = IDNO;
  std::vector<std::pair<std::string, UINT>> shown;
};

// The old-job list as OldDirs would give it; records what was started.
class FakeOldDestinations : public OldDestinationService {
 public:
  explicit FakeOldDestinations(ShellState& state) : state_(state) {}
  void StartLoad() override {
    loading = true;
    for (const auto& [source, dest] : stored) {
      auto* job = new SourcePathRecord;
      job->SourcePath = source.c_str();
      job->DestPath = dest.c_str();
      state_.oldJobs.Add(job);
    }
  }
  BOOL WaitLoaded(DWORD) override {
    loading = !finishesLoading;
    return finishesLoading;
  }
  void CancelLoad() override {
    ++cancels;
    loading = false;
  }
  void StartWrite() override { ++writes; }
  std::vector<std::pair<std::string, std::string>> stored;
  bool loading = false;
  bool finishesLoading = true;
  int cancels = 0, writes = 0;

 private:
  ShellState& state_;
};

class ReloadTest : public ShellTest {
 protected:
  ReloadTest() {
    SetMessageBoxService(&boxes_);
    state_.SetOldDestinations(&old_);
    // Three jobs configured before the load, with their options.
    for (int n = 0; n < 3; ++n) {
      SourcePathRecord* job = AddJob(("D:\\job" + std::to_string(n)).c_str(), ("E:\\dest" + std::to_string(n)).c_str());
      job->Verify = n == 2;
    }
  }
  ~ReloadTest() override {
    SetMessageBoxService(nullptr);
    state_.SetOldDestinations(nullptr);
    ConfigFile().reloadAfterLoad = nullptr;
  }
  // What a load does before it writes: the snapshot of the jobs.
  static void TakeSnapshot() {
    ConfigFileState& c = ConfigFile();
    c.snapshotSources.clear();
    c.snapshotDestinations.clear();
    c.snapshotFlags.clear();
    for (const SourcePathRecord& job : JobConfig().JobsSnapshot()) {
      c.snapshotSources.push_back(job.SourcePath);
      c.snapshotDestinations.push_back(job.DestPath);
      c.snapshotFlags.push_back(EncodeJobFlags(job));
    }
    c.shutdownScheduleBefore = true;
  }
  // The loaded configuration: these jobs in the registry.
  static void StoreJobs(std::initializer_list<std::pair<const char*, const char*>> jobs) {
    int n = 0;
    for (const auto& [source, dest] : jobs) {
      PutText(MakePathName(n).str(), "SourcePath", source);
      PutText(MakePathName(n++).str(), "DestPath", dest);
    }
  }
  std::vector<std::string> OldSources() const {
    std::vector<std::string> out;
    for (int i = 0; i < state_.oldJobs.GetCount(); ++i)
      out.push_back(static_cast<SourcePathRecord*>(state_.oldJobs.GetAt(i))->SourcePath.str());
    return out;
  }

  ScriptedBoxes boxes_;
  FakeOldDestinations old_{state_};
};

TEST_F(ReloadTest, KeptJobsOnlyReportTheLoad) {
  TakeSnapshot();
  StoreJobs({{"D:\\job0", "E:\\dest0"}, {"D:\\job1", "E:\\dest1"}, {"D:\\job2", "E:\\dest2"}});
  int notices = 0;
  App().configurationChanged = [&notices] { ++notices; };
  InstallReloadAfterLoad(state_);
  ConfigFile().reloadAfterLoad();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].first, "The configuration has been successfully loaded.");
  EXPECT_EQ(JobConfig().GetJobCount(), 3);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(old_.writes, 0);
}

TEST_F(ReloadTest, DroppedJobStaysReachableOnlyWhenTheUserAgrees) {
  for (int answer : {IDYES, IDNO}) {
    SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
    ShellState::DeleteRecords(state_.oldJobs);
    boxes_.shown.clear();
    boxes_.answer = answer;
    TakeSnapshot();
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\%%App%%");
    StoreJobs({{"D:\\job0", "E:\\dest0"}, {"D:\\job1", "E:\\dest1"}});
    ReLoadAfterLoad(state_);
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[0].second, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_NE(boxes_.shown[0].first.find("at least one of the formerly configured Backup Jobs is missing"),
              std::string::npos);
    if (answer == IDYES) {
      ASSERT_EQ(OldSources(), std::vector<std::string>{"D:\\job2"});
      const auto* kept = static_cast<SourcePathRecord*>(state_.oldJobs.GetAt(0));
      EXPECT_EQ(kept->DestPath.str(), "E:\\dest2");
      EXPECT_EQ(kept->Verify, 1);
      EXPECT_EQ(old_.writes, 1);
    } else {
      EXPECT_TRUE(OldSources().empty());
      EXPECT_EQ(old_.writes, 1);  // unchanged since the Yes
    }
    // Back to three jobs for the next round.
    JobConfig().DeleteJobs();
    for (int n = 0; n < 3; ++n) {
      SourcePathRecord* job = AddJob(("D:\\job" + std::to_string(n)).c_str(), ("E:\\dest" + std::to_string(n)).c_str());
      job->Verify = n == 2;
    }
  }
}

TEST_F(ReloadTest, DroppedJobAlreadyInTheOldListAndCaseOfDestinations) {
  TakeSnapshot();
  StoreJobs({{"D:\\job0", "e:\\DEST0"}, {"D:\\job1", "E:\\dest1"}});  // job 0's destination in other case
  old_.stored = {{"D:\\job2", "E:\\dest2"}};
  ReLoadAfterLoad(state_);
  ASSERT_EQ(boxes_.shown.size(), 1u);  // nothing dropped: no question
  EXPECT_EQ(OldSources(), std::vector<std::string>{"D:\\job2"});
}

TEST_F(ReloadTest, OldJobsOfTheLoadBeforeAreOfferedAgainAndASlowReaderIsCancelled) {
  // The list before the load holds an old job that the new OldDirs no longer has.
  auto* former = new SourcePathRecord;
  former->SourcePath = "D:\\former";
  former->DestPath = "E:\\f";
  state_.oldJobs.Add(former);
  TakeSnapshot();
  StoreJobs({{"D:\\job0", "E:\\dest0"}, {"D:\\job1", "E:\\dest1"}, {"D:\\job2", "E:\\dest2"}});
  old_.finishesLoading = false;
  boxes_.answer = IDYES;
  ReLoadAfterLoad(state_);
  EXPECT_EQ(old_.cancels, 1);
  EXPECT_FALSE(old_.loading);
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(OldSources(), std::vector<std::string>{"D:\\former"});
  EXPECT_EQ(state_.previousOldJobs.GetCount(), 0);
}

}  // namespace
