// The recovery report: its exact text for a small run, its switches, and the size limit.
#include "recovery/recovery_report.h"

#include <gtest/gtest.h>

#include "fileio/trace.h"
#include "recovery/backup_fixture.h"
#include "support/screen_path_cases.h"

using namespace rectest;

namespace {

class ReportTest : public RecoveryFixture {
 protected:
  RecoveryRequest OneFile() {
    RecoveryRequest r = Request(2);
    r.Folder = "C:\\Data\\docs";
    r.Names = {"d.txt"};
    return r;
  }
  std::string Z(const std::string& below) { return DriveForm(dir_ / below).str(); }
  // The report names local paths as the Linux paths a person knows.
  std::string L(const std::string& below) { return dir_ / below; }
};

}  // namespace

TEST_F(ReportTest, ASmallRunByteForByte) {
  Backup(false);
  ASSERT_TRUE(Recover(OneFile()).Success());
  const std::string expected =
      std::string(67, '=') + "\r\n" +
      "Chronoarchive Recovery     " + GetVersionTag(0).str() + "\r\n"
      "\r\n"
      "Time: 2024-06-01 09:30   Display Range: 1980-01-01 - 2069-12-31\r\n"
      "Selected Date: 2024-05-24  Destination: >" + L("out") + "<\r\n"
      "\r\n" +
      ReportedPath("C:\\Data\\docs\\d.txt") + "\r\n"
      " Original Save Time  Backup-Date        Medium\r\n"
      "  2024-05-24 08:10   2024-05-24         0 >Primary Disk< <==\r\n"
      ">Primary Disk<   " + L("dest/2024-05-24/docs/d.txt") + "\r\n"
      "    Copied to   " + L("out") + "/\r\n"
      "\r\n"
      "1 files copied\r\n"
      "\r\n";
  EXPECT_EQ(Report(), expected);
}

// Every path of the table is named in the report as it is shown: the destination, the files not
// copied, a file and the folder it was copied to.
TEST_F(ReportTest, EveryPathIsNamedAsShown) {
  const auto drives = InstallScreenPathDrives(dir_);
  for (const ScreenPathCase& c : ScreenPathCases(dir_)) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> files{c.stored};
    ReportHeader h;
    h.Destination = MyCString(c.stored);
    h.OlderOnly = &files;
    const std::string header = FormatReportHeader(h);
    EXPECT_NE(header.find("Destination: >" + c.shown + "<\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("(not copied):\r\n" + c.shown + "\r\n"), std::string::npos) << header;
    const std::string file = c.stored.back() == '\\' ? c.stored + "f.txt" : c.stored + "\\f.txt";
    const std::string folder = c.shown == "/" ? "/" : c.shown + "/";
    EXPECT_EQ(ReportedPath(file), folder + "f.txt");
    EXPECT_EQ(ReportedFolder(file), folder);
  }
  platform::SetVolumeSource(nullptr);
}

TEST_F(ReportTest, SwitchesOfTheReport) {
  Backup(false);
  WriteAppProfileInt("Settings", "RecoveryLogFlags", 0x20, FALSE);
  ASSERT_TRUE(Recover(OneFile()).Success());
  const std::string report = Report();
  EXPECT_EQ(report.find("Original Save Time"), std::string::npos);
  EXPECT_NE(report.find("<\r\n>Primary Disk<   "), std::string::npos);
  fs::remove(dir_ / "Recovery.Log");
  WriteAppProfileInt("Settings", "LoggingDisabled", 2, FALSE);
  RecoveryRequest r = OneFile();
  r.Destination = DriveForm(dir_ / "out2");
  ASSERT_TRUE(Recover(r).Success());
  EXPECT_FALSE(fs::exists(dir_ / "Recovery.Log"));
  for (const std::string& line : ui_.Log()) EXPECT_EQ(line.find("log file"), std::string::npos) << line;
}

TEST_F(ReportTest, TheSizeCutStartsAtALine) {
  struct Case {
    const char* name;
    std::string text;
    uint64_t limit;
  } cases[] = {
      {"many lines", "", 10000ull * 1024},
      {"a kept part without a line feed in its first chunk", std::string(3000000, 'x') + "\r\ntail\r\n", 2000000},
  };
  for (int i = 0; i < 100000; ++i) cases[0].text += "line " + std::to_string(i) + std::string(95, '.') + "\r\n";
  ASSERT_GT(cases[0].text.size(), 10500000u);
  for (const Case& c : cases) {
    dir_.WriteFile("big.log", "");
    ASSERT_TRUE(AppendToReport(DriveForm(dir_ / "big.log"), c.text, c.limit)) << c.name;
    const std::string cut = TempDir::ReadFile(dir_ / "big.log");
    EXPECT_LE(cut.size(), c.limit) << c.name;
    ASSERT_FALSE(cut.empty()) << c.name;
    EXPECT_EQ(c.text.substr(c.text.size() - cut.size()), cut) << c.name;
    EXPECT_EQ(c.text[c.text.size() - cut.size() - 1], '\n') << c.name;
    EXPECT_FALSE(fs::exists(dir_ / "big.log.TMP")) << c.name;
  }
}

// A restore whose report is far longer than the size limit: the file holds exactly the tail of
// the whole report that a large limit keeps, from the first line start within the limit.
TEST_F(ReportTest, AReportOverTheLimitKeepsTheTailOfTheWholeOne) {
  Backup(false);
  // A long destination name, named on every file's lines, makes the report a few times the limit.
  const std::string out = "out-" + std::string(200, 'r');
  ASSERT_TRUE(Recover(Request(2, out)).Success());
  const std::string whole = Report();
  constexpr size_t kLimit = 1024;
  ASSERT_GT(whole.size(), 3 * kLimit);
  fs::remove(dir_ / "Recovery.Log");
  fs::remove_all(dir_ / out);
  WriteAppProfileInt("Settings", "LimitSize", 1, FALSE);
  dir_.WriteFile("Recovery.Log", std::string(5000, 'o') + "\r\nan older run\r\n");
  ASSERT_TRUE(Recover(Request(2, out)).Success());
  ExpectSourceOf(2, out);
  const size_t lineStart = whole.find('\n', whole.size() - kLimit) + 1;
  EXPECT_EQ(Report(), whole.substr(lineStart));
}

TEST_F(ReportTest, AReportThatCannotBeOpenedIsSaidAtOnceAndTheRestoreGoesOn) {
  Backup(false);
  // Places no one can open for appending, root included: below a regular file, and a folder.
  dir_.WriteFile("plain", "a file, not a folder");
  fs::create_directories(dir_ / "a-folder.log");
  struct Case {
    const char* name;
    std::string report;
  } cases[] = {
      {"below a regular file", Z("plain") + "\\Recovery.Log"},
      {"a folder", Z("a-folder.log")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = std::string("out-") + (&c == cases ? "1" : "2");
    RecoveryEnvironment env(index_, ui_, media_);
    env.UserStop = &state_.UserStop;
    env.ReportPath = MyCString(c.report);
    const size_t shownBefore = ui_.Log().size();
    const RecoveryOutcome outcome = RecoverFolder(env, Request(2, out));
    EXPECT_TRUE(outcome.Success());
    ExpectSourceOf(2, out);
    const std::vector<std::string> log = ui_.Log();
    const std::vector<std::string> shown(log.begin() + static_cast<std::ptrdiff_t>(shownBefore), log.end());
    ASSERT_FALSE(shown.empty());
    // Said before anything else, once; nothing about writing it later.
    EXPECT_EQ(shown.front().rfind("error The log file  " + ReportedPath(c.report) + "\ncould not be opened.\n\n", 0), 0u)
        << shown.front();
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i].find("log file"), std::string::npos) << shown[i];
    EXPECT_NE(shown.back().find("files have been recovered"), std::string::npos) << shown.back();
  }
  EXPECT_EQ(TempDir::ReadFile(dir_ / "plain"), "a file, not a folder");
  EXPECT_TRUE(fs::is_empty(dir_ / "a-folder.log"));
}
