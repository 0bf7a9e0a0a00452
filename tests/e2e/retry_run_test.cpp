// The retry of files that failed, in the copy program as a normal user runs it: a file the user
// cannot read fails, is tried again at once and in the retry pass, and when it has become
// readable meanwhile it is stored under the same backup date as the rest of the run.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "backup_run_fixture.h"
#include "copyrun/copy_program.h"
#include "pipeline/job_run.h"
#include "support/normal_user.h"
#include "support/wait_until.h"
#include "wiring.h"

using namespace backup_run;

namespace {

// The job run of the copy program; before each retry pass the file becomes readable again
// when the test asks for it.
// A file named by the test is made as each retry starts.
class ReadableBeforeRetryPass : public JobRunner {
 public:
  ReadableBeforeRetryPass(std::string path, bool readable, std::string retrying)
      : path_(std::move(path)), readable_(readable), retrying_(std::move(retrying)) {}
  void Work(CopyApplication& app, SourcePathRecord& job, JobRunState& state) override {
    CopyProgramJobRunner().Work(app, job, state);
  }
  void RetryWork(CopyApplication& app, SourcePathRecord& job, JobRunState& state) override {
    if (readable_) ::chmod(path_.c_str(), 0644);
    if (!retrying_.empty()) std::ofstream(retrying_).put('r');
    CopyProgramJobRunner().RetryWork(app, job, state);
  }
  void CheckDeferredJob(CopyApplication& app, SourcePathRecord& job, JobRunState& state) override {
    CopyProgramJobRunner().CheckDeferredJob(app, job, state);
  }

 private:
  std::string path_;
  bool readable_;
  std::string retrying_;
};

// args: the file that cannot be read, "1" when it becomes readable before the retry pass, and
// the file made as each retry starts (or nothing).
TALVO_CHILD_MAIN(CopyAsNormalUser) {
  if (::geteuid() == 0 && !DropToNobody()) return 125;
  WireCopyProgram();
  ReadableBeforeRetryPass runner(args.at(0), args.at(1) == "1", args.size() > 2 ? args.at(2) : std::string());
  return RunCopyProgram({"/V"}, runner, WireCopyRun);
}

// One retry pass; a readable file and one the normal user cannot read.
class RetryRunTest : public BackupRunTest {
 protected:
  void SetUp() override {
    BackupRunTest::SetUp();
    SetInt("Settings\\RunRetryCount", 1);
    Source("a.txt", "alpha");
    Source("locked.txt", "locked");
    ::chmod((dir_ / "src/locked.txt").c_str(), 0);
  }
  bool CanRunAsNormalUser() {
    unsigned uid, gid;
    return NormalUserIds(&uid, &gid, &reason_);
  }
  // The copy program as the normal user, who owns everything of the test.
  pid_t StartAsNormalUser(bool readableBeforePass, const std::string& retrying = std::string()) {
    if (::geteuid() == 0) {
      for (const auto& e : fs::recursive_directory_iterator(dir_.path())) GiveToNormalUser(e.path().string());
      GiveToNormalUser(dir_.path());
    }
    return StartChild("CopyAsNormalUser", {dir_ / "src/locked.txt", readableBeforePass ? "1" : "0", retrying});
  }
  int RunAsNormalUser(bool readableBeforePass) { return WaitForChild(StartAsNormalUser(readableBeforePass), 120000); }
  // The lines of the database part and of the date directory's control file that name the file.
  std::vector<std::string> LinesNaming(const std::string& text, const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(text))
      if (line.find(name) != std::string::npos) out.push_back(line);
    return out;
  }
  std::string reason_;
};

// Plainly and into ZIP parts, locally and on an FTP server: a ZIP job's retry adds a part of the same date
// after the run's own (part 000 keeps the database copy, the control file and, locally, the run's file).
TEST_F(RetryRunTest, AFileReadableAgainBeforeTheRetryPassJoinsTheRunsDateDirectory) {
  if (!CanRunAsNormalUser()) GTEST_SKIP() << reason_;
  SetText("Settings\\VP", EncodeStoredPassword(kZipPassword, TRUE).str());
  std::string noServer;
  const bool withServer = FtpServer::Available(FtpServerKind::Pyftpdlib, &noServer);
  FtpServer server;
  if (withServer) {
    ASSERT_TRUE(server.Start()) << server.error();
  }
  struct Case {
    int flags;
    bool ftp;
  };
  for (const Case c : {Case{0, false}, Case{kZipFlags, false}, Case{0, true}, Case{kZipFlags, true}}) {
    SCOPED_TRACE(testing::Message() << c.flags << (c.ftp ? " on the server" : ""));
    if ((c.flags && !HasTool("unzip")) || (c.ftp && !withServer)) continue;
    const std::string root = c.ftp ? server.root() + "/backup" : std::string(dir_ / "dest");
    fs::remove_all(root);
    ::chmod((dir_ / "src/locked.txt").c_str(), 0);
    Job(c.flags);
    if (c.ftp) OnServer(server);
    if (c.ftp) fs::remove_all(LocalDb());
    EXPECT_EQ(RunAsNormalUser(true), 0) << LogText();
    const std::map<std::string, std::string> both{{"a.txt", "alpha"}, {"locked.txt", "locked"}};
    std::string controlFile;
    if (c.flags == 0) {
      EXPECT_EQ(Tree(root + "/2026-03-10", {"Chronoarchive.txt", kPart}), both);
      controlFile = TempDir::ReadFile(root + "/2026-03-10/Chronoarchive.txt");
    } else {
      EXPECT_EQ(RestoreZipParts(root, "2026-03-10"), both);
      const std::vector<std::string> first = ZipEntries(ZipPart(root, "2026-03-10", 0));
      // On a server part 000 holds no data at all.
      std::set<std::string> metadata{"Chronoarchive.txt", kPart};
      if (!c.ftp) metadata.insert("a.txt");
      EXPECT_EQ(std::set<std::string>(first.begin(), first.end()), metadata);
      EXPECT_EQ(RunTool({"unzip", "-p", ZipPart(root, "2026-03-10", 0), "Chronoarchive.txt"}, "", &controlFile), 0);
    }
    // Listed once each: the failed attempts left no version and no line of their own.
    const std::string database = TempDir::ReadFile((c.ftp ? LocalDb() : std::string(dir_ / "dest/")) + kPart);
    const std::vector<std::string> parts = LinesNaming(database, "locked.txt");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_NE(parts[0].find("|*260301:1200>260310"), std::string::npos) << parts[0];
    EXPECT_EQ(parts[0].find("|E"), std::string::npos) << parts[0];
    const std::vector<std::string> control = LinesNaming(controlFile, "locked.txt");
    ASSERT_EQ(control.size(), 1u);
    EXPECT_EQ(control[0].rfind("X ", 0), 0u) << control[0];
    EXPECT_EQ(Int("Path000\\AppBusy", 0), 0);
  }
}

// Without the retry switch (GenFlags 0x10) the failed file is dropped at once; with it, it is
// tried again and dropped when it fails again. Either way it is listed once, as failed.
TEST_F(RetryRunTest, AFileThatStaysUnreadableIsRecordedAsFailedOnce) {
  if (!CanRunAsNormalUser()) GTEST_SKIP() << reason_;
  for (const int genFlags : {0, 0x10}) {
    SCOPED_TRACE(genFlags);
    fs::remove_all(dir_ / "dest");
    SetInt("Settings\\GenFlags", genFlags);
    const size_t logBefore = LogText().size();
    EXPECT_NE(RunAsNormalUser(false), 0);
    EXPECT_EQ(Copies("2026-03-10"), (std::map<std::string, std::string>{{"a.txt", "alpha"}}));
    const std::vector<std::string> parts =
        LinesNaming(Database(), "locked.txt");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].find("|*"), std::string::npos) << parts[0];
    EXPECT_EQ(LogText().find("(Retry Run)", logBefore) != std::string::npos, genFlags == 0);
    EXPECT_EQ(Int("Path000\\AppBusy", 0), 0);
    // The retries do not change the set counted: one of the run's two files was copied, and
    // the retry's report is dated by its own start.
    std::string messages;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      if (e.path().filename() == "CX_CopyMessages.txt") messages = TempDir::ReadFile(e.path().string());
    EXPECT_NE(messages.find("1 of 2 files have been copied without errors."), std::string::npos) << messages;
    EXPECT_EQ(LogText().find("1970-01-01", logBefore), std::string::npos) << LogText().substr(logBefore);
  }
}

// A file that changes while it is copied is not stored then; the retry right after stores it, and
// the run ends as a success: its messages name no failed file. Plainly and into ZIP parts.
TEST_F(RetryRunTest, AFileTheRetryStoredIsNotReportedAsFailed) {
  if (!CanRunAsNormalUser()) GTEST_SKIP() << reason_;
  SetText("Settings\\VP", EncodeStoredPassword(kZipPassword, TRUE).str());
  ::chmod((dir_ / "src/locked.txt").c_str(), 0644);
  for (const int flags : {0, kZipFlags}) {
    SCOPED_TRACE(flags);
    if (flags && !HasTool("unzip")) continue;
    fs::remove_all(dir_ / "dest");
    Job(flags);
    Source("growing.bin", std::string(1536 * 1024, 'g'));
    const size_t logBefore = LogText().size();
    // The copying thread holds at each whole megabyte of the run's work, which a copy of the
    // large file passes half-way; until the first pass logged that it leaves the file to the
    // retry, the test changes the file there.
    const std::string held = dir_ / "held";
    ::setenv("TALVO_HOLD_AT", "megabyte:1", 1);
    ::setenv("TALVO_STOPPED_FILE", held.c_str(), 1);
    const pid_t copy = StartAsNormalUser(false);
    ::unsetenv("TALVO_HOLD_AT");
    ::unsetenv("TALVO_STOPPED_FILE");
    ASSERT_GT(copy, 0);
    int status = -1, changes = 0;
    for (;;) {
      ASSERT_TRUE(support::WaitUntil([&] { return fs::exists(held) || ::waitpid(copy, &status, WNOHANG) == copy; }));
      if (!fs::exists(held)) break;
      if (LogText().find("Retry later", logBefore) == std::string::npos) {
        std::ofstream(dir_ / "src/growing.bin", std::ios::app) << "+";
        const struct timeval later[2] = {{Noon(2026, 3, 2) + ++changes, 0}, {Noon(2026, 3, 2) + changes, 0}};
        ::utimes((dir_ / "src/growing.bin").c_str(), later);
      }
      fs::remove(held);
    }
    ASSERT_GT(changes, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << LogText().substr(logBefore);
    EXPECT_NE(LogText().find("(Retry Run)", logBefore), std::string::npos) << LogText().substr(logBefore);
    const std::map<std::string, std::string> stored =
        flags ? RestoreZipParts(dir_ / "dest", "2026-03-10") : Copies("2026-03-10");
    ASSERT_EQ(stored.count("growing.bin"), 1u);
    EXPECT_TRUE(stored.at("growing.bin") == TempDir::ReadFile(dir_ / "src/growing.bin"));
    std::string messages;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      if (e.path().filename() == "CX_CopyMessages.txt") messages = TempDir::ReadFile(e.path().string());
    EXPECT_EQ(messages.find("growing.bin"), std::string::npos) << messages;
  }
}

// The first run of a new quarter whose only changed file fails copies nothing at first: its
// database goes into the older quarter's part under the date of the job's last completed copy,
// and its own empty date directory goes. The retry right after finds the file readable again and
// stores it under the run's own date, in a date directory of its own and in the new quarter's
// part: the last completed copy's date directory keeps the file as it was then.
TEST_F(RetryRunTest, ARetryAfterARunDatedBackToTheLastCopyStoresUnderTheRunsOwnDate) {
  if (!CanRunAsNormalUser()) GTEST_SKIP() << reason_;
  ::chmod((dir_ / "src/locked.txt").c_str(), 0644);
  EXPECT_EQ(RunAsNormalUser(false), 0) << LogText();
  ASSERT_EQ(Copies("2026-03-10"), (std::map<std::string, std::string>{{"a.txt", "alpha"}, {"locked.txt", "locked"}}));

  Today("2026-04-02");
  Source("locked.txt", "locked 2", Noon(2026, 4, 1));
  ::chmod((dir_ / "src/locked.txt").c_str(), 0);
  EXPECT_EQ(RunAsNormalUser(true), 0) << LogText();
  EXPECT_EQ(Copies("2026-03-10"), (std::map<std::string, std::string>{{"a.txt", "alpha"}, {"locked.txt", "locked"}}));
  const std::string newPartName = "ChronarkData-26-2.dat";  // April to June 2026
  EXPECT_EQ(Tree(DateDir("2026-04-02"), {"Chronoarchive.txt", kPart, newPartName}),
            (std::map<std::string, std::string>{{"locked.txt", "locked 2"}}));
  const std::string newPart = TempDir::ReadFile(dir_ / ("dest/" + newPartName));
  const std::vector<std::string> lines = LinesNaming(newPart, "locked.txt");
  ASSERT_EQ(lines.size(), 1u) << newPart;
  EXPECT_NE(lines[0].find(">260402"), std::string::npos) << lines[0];
  EXPECT_EQ(Int("Path000\\AppBusy", 0), 0);
}

// A ZIP job that thins its multiple versions per day: the end of its deletion queues the
// "-DelMult" lines, and the retries of the same run queue none of them again.
TEST_F(RetryRunTest, ARunWithRetriesQueuesEachThinningLineOnce) {
  if (!CanRunAsNormalUser()) GTEST_SKIP() << reason_;
  SetText("Settings\\VP", EncodeStoredPassword(kZipPassword, TRUE).str());
  Job(kZipFlags);
  SetInt("Path000\\MultV_KeepDayCount", 7);
  SetText("Path000\\MultV_LastDeleted", "2026-02-20");
  SetInt("Path000\\BatchTraceNr", 1);  // every append leaves a numbered copy of its lines
  Today("2026-04-10");
  EXPECT_EQ(RunAsNormalUser(true), 0) << LogText();
  std::map<std::string, int> queued;
  for (const auto& e : fs::directory_iterator(dir_ / "dest")) {
    const std::string name = e.path().filename().string();
    if (name.size() != std::string("CXMaintenanceBatch000.dat").size() || name.rfind("CXMaintenanceBatch", 0) != 0) continue;
    for (const std::string& line : Lines(TempDir::ReadFile(e.path().string())))
      if (line.rfind("-DelMult", 0) == 0) ++queued[line];
  }
  EXPECT_EQ(queued, (std::map<std::string, int>{{"-DelMult 2026-03-31", 1}, {"-DelMult 2026-04-03", 1}}));
}

}  // namespace
