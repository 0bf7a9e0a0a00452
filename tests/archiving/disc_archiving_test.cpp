// Archiving to CD/DVD through the burner's file pseudo-drive: the image checked with isoinfo and
// xorriso, every file extracted with osirrox compared with its backup, a second run appending a
// session, and the faults: a damaged image, a full disc, aborts before and after closing, a
// source file that vanished, a burner that does not exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "archiving_fixture.h"
#include "fileio/program_paths.h"
#include "support/run_tool.h"

namespace archtest {
namespace {

using archiving::Answer;
using archiving::Question;
using archiving::StartResult;

const std::vector<DateValue> kTwoDays = {D(2008, 11, 10), D(2008, 11, 12)};

// Answers the questions a test wants answered; the rest get their safe answers.
class DiscUi : public archiving::HeadlessArchiveUi {
 public:
  Answer Ask(Question q, const MyCString& text) override {
    const Answer safe = HeadlessArchiveUi::Ask(q, text);
    return answer ? answer(q) : safe;
  }
  std::function<Answer(Question)> answer;
  void RunOnWindowThread(archiving::WindowRequest request, std::function<void()> work) override {
    if (beforeWindowWork) beforeWindowWork(request);
    work();
  }
  std::function<void(archiving::WindowRequest)> beforeWindowWork;
};

class DiscArchivingTest : public ArchivingTest {
 protected:
  void SetUp() override {
    if (!HasTool("xorriso") || !HasTool("isoinfo")) GTEST_SKIP() << "xorriso and isoinfo are needed";
    ArchivingTest::SetUp();
    image_ = dir_ / "disc.iso";
    options_.disk = true;
    options_.destination = "";
    options_.disc.burner = "stdio:" + image_;
    options_.disc.pars = archiving::kMediaVerify;
    options_.disc.name = "Box-Archive";
  }
  std::unique_ptr<archiving::ArchivingEngine> DiscEngine() {
    auto e = std::make_unique<archiving::ArchivingEngine>(options_, Jobs(), discUi_, browser_);
    e->SetWaiter([](DWORD) {});
    e->SetMediumComment("Box-01");
    return e;
  }
  // A job whose days hold their data in ZIP part 001 and database and control file in part 000.
  void AddZipJob(const std::string& name, const std::vector<DateValue>& days) {
    AddJob(name, days, {"z1.txt", "z2.txt"});
    for (const DateValue& d : days) {
      const std::string dd = dir_ / ("dest/" + name + "/" + d.Format(0).str());
      std::vector<std::string> db;
      for (const auto& e : fs::directory_iterator(dd))
        if (e.path().filename().string().rfind("ChronarkData-", 0) == 0) db.push_back(e.path().filename().string());
      ASSERT_EQ(RunTool({"zip", "-qj", "ChronoarchiveData_000.Zip", db.at(0), "Chronoarchive.txt"}, dd), 0);
      ASSERT_EQ(RunTool({"zip", "-qj", "ChronoarchiveData_001.Zip", "z1.txt", "z2.txt"}, dd), 0);
      for (const std::string& f : {db.at(0), std::string("Chronoarchive.txt"), std::string("z1.txt"), std::string("z2.txt")})
        fs::remove(dd + "/" + f);
    }
  }
  std::string Tool(const std::vector<std::string>& args) {
    std::string out;
    EXPECT_EQ(RunTool(args, "", &out), 0) << out;
    return out;
  }
  // The files of the image, extracted with osirrox, relative and sorted.
  std::vector<std::string> Extract(const std::string& image, const std::string& to) {
    Tool({"xorriso", "-osirrox", "on", "-indev", image, "-extract", "/", dir_ / to});
    return Tree(to);
  }
  bool Marked(const std::string& job, const std::string& day) {
    return Exists("dest/" + job + "/" + day + "/CX_Archived.txt");
  }
  std::string Log() { return Read("logs/CX_ArchiveResult.Log"); }

  std::string image_;
  DiscUi discUi_;
};

TEST_F(DiscArchivingTest, PlainAndZipJobsAreBurnedVerifiedAndMarkedAfterTheVerify) {
  AddJob("Projects", kTwoDays, {"a.txt", "sub\\b.txt"});
  AddZipJob("Zipped", {kTwoDays[0]});
  auto engine = DiscEngine();
  bool markedBeforeVerify = true;
  engine->SetBeforeVerifyHook([&] { markedBeforeVerify = Marked("Projects", "2008-11-10"); });
  ASSERT_EQ(engine->RunHere(true), StartResult::Started);
  EXPECT_FALSE(engine->ErrorAbort()) << Log();
  EXPECT_FALSE(markedBeforeVerify);
  EXPECT_TRUE(Marked("Projects", "2008-11-10"));
  EXPECT_TRUE(Marked("Projects", "2008-11-12"));
  EXPECT_TRUE(Marked("Zipped", "2008-11-10"));
  ASSERT_EQ(browser_.media.size(), 1u);
  EXPECT_NE(Log().find("The backups on the disk have been successfully checked."), std::string::npos) << Log();

  EXPECT_NE(Tool({"isoinfo", "-d", "-i", image_}).find("Volume id: Box-Archive"), std::string::npos);
  const std::string listing = Tool({"isoinfo", "-l", "-R", "-i", image_});
  for (const char* name : {"Projects", "Zipped", "2008-11-10", "2008-11-12", "ArchMark.dat", "ChronoarchiveData_001.Zip"})
    EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
  const std::string found = Tool({"xorriso", "-indev", image_, "-find", "/", "-type", "f"});
  EXPECT_NE(found.find("'/ArchMark.dat'"), std::string::npos) << found;
  EXPECT_NE(found.find("'/Projects/2008-11-12/sub/b.txt'"), std::string::npos) << found;
  // Every file read back by another tool is the backup's file.
  const std::vector<std::string> files = Extract(image_, "out");
  EXPECT_EQ(files.size(), 2u * 4 + 2 + 1) << testing::PrintToString(files);
  for (const std::string& f : files) {
    if (f == "ArchMark.dat") continue;
    EXPECT_EQ(Read("out/" + f), Read("dest/" + f)) << f;
  }
  EXPECT_EQ(Read("out/ArchMark.dat").rfind("#0 Chronoarchive Archive Media\r\n", 0), 0u);
  // The private folder of buffered copies is left empty.
  EXPECT_TRUE(Tree("tmp/Burn").empty()) << testing::PrintToString(Tree("tmp/Burn"));
}

TEST_F(DiscArchivingTest, SecondRunAppendsASessionThatStillShowsTheFirst) {
  options_.disc.pars |= archiving::kMediaMultiSession | archiving::kMediaNoBuffering;
  AddJob("Projects", {kTwoDays[0]}, {"a.txt"});
  ASSERT_EQ(DiscEngine()->RunHere(true), StartResult::Started);
  ASSERT_TRUE(Marked("Projects", "2008-11-10")) << Log();
  AddJob("Second", {kTwoDays[1]}, {"c.txt"});
  auto engine = DiscEngine();
  ASSERT_EQ(engine->RunHere(true), StartResult::Started);
  ASSERT_TRUE(Marked("Second", "2008-11-12")) << Log();
  const std::string toc = Tool({"xorriso", "-indev", image_, "-toc"});
  size_t sessions = 0;
  for (size_t p = toc.find("ISO session"); p != std::string::npos; p = toc.find("ISO session", p + 1)) ++sessions;
  EXPECT_EQ(sessions, 2u) << toc;
  // The new session holds the first one's files, and its label does not hide the first label.
  const std::vector<std::string> files = Extract(image_, "out");
  for (const char* f : {"ArchMark.dat", "ArchMark001.dat", "Projects/2008-11-10/a.txt", "Second/2008-11-12/c.txt"})
    EXPECT_NE(std::find(files.begin(), files.end(), f), files.end()) << f << testing::PrintToString(files);
  EXPECT_EQ(Read("out/Second/2008-11-12/c.txt"), std::string(100, 'x'));
}

TEST_F(DiscArchivingTest, DamagedOrUnreadableDiscFailsTheVerifyAndMarksNothing) {
  struct Case {
    bool truncate;       // else two bytes of a file are changed
    const char* logged;  // in the copy log's verification lines
  };
  for (const Case& c : {Case{false, "File: Job0\\2008-11-1"}, Case{true, "--- Verify aborted due to access error ---"}}) {
    SCOPED_TRACE(c.logged);
    TempDir other;
    image_ = other / "disc.iso";
    options_.disc.burner = "stdio:" + image_;
    jobs_.clear();
    browser_.lines_.clear();
    const std::string job = c.truncate ? "Job1" : "Job0";
    AddJob(job, kTwoDays, {"a.txt"}, 4096);
    auto engine = DiscEngine();
    engine->SetBeforeVerifyHook([&] {
      if (c.truncate) {
        fs::resize_file(image_, 40 * 2048);  // the descriptors stay, the tree is gone
        return;
      }
      std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
      const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      const size_t at = all.find(std::string(4096, 'x'));
      ASSERT_NE(at, std::string::npos);
      f.seekp(static_cast<std::streamoff>(at + 100));
      f.write("YY", 2);
    });
    ASSERT_EQ(engine->RunHere(true), StartResult::Started);
    EXPECT_TRUE(engine->ErrorAbort());
    EXPECT_FALSE(Marked(job, "2008-11-10"));
    EXPECT_FALSE(Marked(job, "2008-11-12"));
    EXPECT_TRUE(browser_.media.empty());
    for (const std::string& l : browser_.Lines(DriveForm(dir_ / ("dest/" + job)).str()))
      EXPECT_NE(l.find(" A"), std::string::npos) << l;
    EXPECT_NE(Log().find("Checking the backups on the disk, an error has been found:"), std::string::npos) << Log();
    std::string copyLog = GetCopyLogPath(FALSE, 0).str().substr(2);
    std::replace(copyLog.begin(), copyLog.end(), '\\', '/');
    EXPECT_NE(TempDir::ReadFile(copyLog).find(c.logged), std::string::npos) << TempDir::ReadFile(copyLog);
  }
}

TEST_F(DiscArchivingTest, FullDiscGoesOnToTheNextDisc) {
  AddJob("Projects", kTwoDays, {"a.bin", "b.bin", "c.bin"}, 300 * 1024);
  options_.disc.pars |= archiving::kMediaManualSize;
  options_.mediaSizeMB = 1;
  options_.genFlags = archiving::kGenSeveralMedia;
  int discs = 0;
  discUi_.answer = [&](Question q) {
    if (q != Question::NextDisc) return archiving::SafeAnswer(q);
    fs::rename(image_, image_ + "." + std::to_string(++discs));  // the full disc comes out
    return Answer::Ok;
  };
  auto engine = DiscEngine();
  ASSERT_EQ(engine->RunHere(true), StartResult::Started);
  ASSERT_GE(discs, 1) << Log();
  EXPECT_FALSE(engine->ErrorAbort()) << Log();
  EXPECT_GE(browser_.media.size(), 2u) << Log();
  // Every file of both days is on some disc, exactly once.
  std::map<std::string, int> seen;
  for (int i = 1; i <= discs + 1; ++i) {
    const std::string image = i <= discs ? image_ + "." + std::to_string(i) : image_;
    // A disc is asked for only when data is left for it.
    EXPECT_TRUE(fs::exists(image)) << i << "\n" << Log();
    if (!fs::exists(image)) continue;
    for (const std::string& f : Extract(image, "out" + std::to_string(i)))
      if (f.find(".bin") != std::string::npos) ++seen[f];
  }
  EXPECT_EQ(seen.size(), 6u) << testing::PrintToString(seen);
  for (const auto& [f, n] : seen) EXPECT_EQ(n, 1) << f;
  EXPECT_TRUE(Marked("Projects", "2008-11-10"));
  EXPECT_TRUE(Marked("Projects", "2008-11-12"));
}

TEST_F(DiscArchivingTest, AbortBeforeClosingCancelsAfterItTheDiscCompletes) {
  struct Case {
    float at;           // the burn event's percentage at which the user aborts
    bool discComplete;  // the disc is kept and its days marked
  };
  for (const Case& c : {Case{0.0f, false}, Case{100.0f, true}}) {
    SCOPED_TRACE(c.at);
    TempDir other;
    options_.disc.burner = "stdio:" + (other / "disc.iso");
    jobs_.clear();
    browser_.media.clear();
    browser_.lines_.clear();
    AddJob("Job" + std::to_string(static_cast<int>(c.at)), {kTwoDays[0]}, {"a.txt"});
    auto engine = DiscEngine();
    bool aborted = false;
    engine->SetBurnEventHook([&](float percent) {
      if (percent >= c.at && !aborted) engine->Abort();
      aborted = aborted || percent >= c.at;
    });
    ASSERT_EQ(engine->RunHere(true), StartResult::Started);
    EXPECT_TRUE(engine->UserAbort()) << Log();
    EXPECT_EQ(Marked("Job" + std::to_string(static_cast<int>(c.at)), "2008-11-10"), c.discComplete) << Log();
    EXPECT_EQ(browser_.media.size(), c.discComplete ? 1u : 0u);
  }
}

TEST_F(DiscArchivingTest, VanishedSourceFileIsReportedAndItsDayWaits) {
  AddJob("Projects", kTwoDays, {"a.txt", "b.txt"});
  auto engine = DiscEngine();
  engine->SetFileHook([&](const MyCString& source) {
    if (source.Find("2008-11-12") >= 0 && source.Find("b.txt") >= 0) fs::remove(dir_ / "dest/Projects/2008-11-12/b.txt");
  });
  ASSERT_EQ(engine->RunHere(true), StartResult::Started);
  EXPECT_TRUE(Marked("Projects", "2008-11-10"));
  EXPECT_FALSE(Marked("Projects", "2008-11-12"));
  EXPECT_NE(Log().find("b.txt"), std::string::npos) << Log();
  // The day's list names what the disc holds, so a later run archives only the rest.
  const std::string list = Read("dest/Projects/2008-11-12/ArchivedFiles.txt");
  EXPECT_NE(list.find("a.txt"), std::string::npos) << list;
  EXPECT_EQ(list.find("b.txt"), std::string::npos) << list;
}

// A burner that goes away after the run's start check: the question about it comes no earlier
// than 2 s after the run started, so a disc just put in has had its time to be read.
TEST_F(DiscArchivingTest, BurnerLostAfterTheStartIsReportedNotBeforeTwoSecondsOfTheRun) {
  AddJob("Projects", {kTwoDays[0]}, {"a.txt"});
  fs::create_directories(dir_ / "box");
  options_.disc.burner = "stdio:" + (dir_ / "box/disc.iso");
  int opened = 0;
  discUi_.beforeWindowWork = [&](archiving::WindowRequest r) {
    if (r == archiving::WindowRequest::OpenBurner && ++opened == 2) fs::remove_all(dir_ / "box");
  };
  std::vector<DWORD> waits;
  std::vector<DWORD> waitsAtQuestion;
  discUi_.answer = [&](Question q) {
    if (q == Question::DiscNotReady) waitsAtQuestion = waits;
    return archiving::SafeAnswer(q);
  };
  auto engine = DiscEngine();
  engine->SetWaiter([&](DWORD ms) { waits.push_back(ms); });
  engine->RunHere(true);
  ASSERT_FALSE(waitsAtQuestion.empty()) << Log();
  EXPECT_GT(waitsAtQuestion.back(), 0u);
  EXPECT_LE(waitsAtQuestion.back(), 2000u);
  EXPECT_TRUE(engine->ErrorAbort());
  EXPECT_FALSE(Marked("Projects", "2008-11-10"));
}

// A disc that cannot be written: the burn's error is in the log, and no line claims the disc
// was checked.
TEST_F(DiscArchivingTest, FailedBurnIsNotReportedAsChecked) {
  AddJob("Projects", {kTwoDays[0]}, {"a.txt"});
  options_.disc.burner = "stdio:/dev/full";
  auto engine = DiscEngine();
  engine->RunHere(true);
  EXPECT_TRUE(engine->ErrorAbort());
  EXPECT_NE(Log().find("*** Error burning CD/DVD"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("successfully checked"), std::string::npos) << Log();
  EXPECT_FALSE(Marked("Projects", "2008-11-10"));
}

TEST_F(DiscArchivingTest, BurnerThatDoesNotExistRefusesTheRun) {
  AddJob("Projects", {kTwoDays[0]}, {"a.txt"});
  options_.disc.burner = "/dev/no-such-burner";
  auto engine = DiscEngine();
  EXPECT_EQ(engine->RunHere(true), StartResult::Refused);
  const std::vector<MyCString> lines = discUi_.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].Find("Error initializing the CD/DVD burner /dev/no-such-burner."), -1) << lines[0];
  EXPECT_FALSE(Marked("Projects", "2008-11-10"));
  EXPECT_FALSE(Exists("logs/CX_ArchiveResult.Log"));
}

}  // namespace
}  // namespace archtest
