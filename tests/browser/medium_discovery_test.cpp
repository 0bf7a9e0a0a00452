/*
 * Lays out backup directories in a temporary directory or on a test FTP server and checks which
 * files CollectMediumFiles picks from them. The files are empty or hold one byte, so the choice
 * rests on names, places and dates. Results are compared relative to the searched base, which lets
 * drive and FTP paths share one form of expectation. The FTP fixture extends the disk fixture and
 * needs its isolated environment before it stores a connection.
 */
#include "browser/medium_discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "browser/index_test_support.h"
#include "catalog/database_names.h"
#include "fileio/server_sessions.h"
#include "platform/inet/wininet.h"
#include "settings/app_context.h"
#include "support/drive_form.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"

using namespace idxtest;

namespace {

std::string PartName(int part) { return MakeDataBaseFileName(part).str(); }

// The files found, relative to `base` (its drive or FTP form), with "/" for "\".
std::vector<std::string> Relative(const MediumFiles& found, const std::string& base) {
  std::vector<std::string> out;
  for (const MyCString& f : found.Files) {
    // The extra one skips the separator after the base, so the base must come without a trailing
    // backslash.
    std::string s = f.str().substr(base.size() + 1);
    for (char& c : s)
      if (c == '\\') c = '/';
    out.push_back(s);
  }
  return out;
}

class MediumDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }
  // Calls within one test share medium_, so the test that reads its part numbers makes a single
  // call.
  MediumFiles Collect(const std::string& sub = "") {
    return CollectMediumFiles(DriveForm(sub.empty() ? dir_.path() : dir_ / sub), &medium_);
  }
  std::string Base(const std::string& sub = "") { return DriveForm(sub.empty() ? dir_.path() : dir_ / sub).str(); }
  TempDir dir_;
  ArchiveMediumRecord medium_;
};

TEST_F(MediumDiscoveryTest, DateDirectoriesAtTheRoot) {
  dir_.WriteFile("2005-03-01/" + PartName(9), "");
  dir_.WriteFile("2005-04-02/Chronoarchive.txt", "");
  dir_.WriteFile("2005-04-03/ChronoarchiveData_000.Zip", "");
  dir_.WriteFile("2005-04-03/" + PartName(10), "");  // the ZIP copy is taken instead
  dir_.WriteFile("1999-01-01/Chronoarchive.txt", "");  // no date directory: the first digit is not 2
  dir_.WriteFile("2005-04-04/other.txt", "");          // nothing to read
  const MediumFiles found = Collect();
  EXPECT_EQ(Relative(found, Base()), (std::vector<std::string>{"2005-03-01/" + PartName(9), "2005-04-02/Chronoarchive.txt",
                                                               "2005-04-03/ChronoarchiveData_000.Zip"}));
  // The directory of 4 April gave no file, yet its date counts as the latest.
  EXPECT_EQ(found.Latest, Day(2005, 4, 4));
  EXPECT_TRUE(found.FilesFound);
  EXPECT_EQ(medium_.FirstPart, 9);
  // Part 10 counts although its own file is not in the list.
  EXPECT_EQ(medium_.LastPart, 10);
}

TEST_F(MediumDiscoveryTest, ThreeLevelsDownAreFoundFourAreNot) {
  dir_.WriteFile("Media/Job/Dest/2005-03-01/Chronoarchive.txt", "");
  dir_.WriteFile("Media/A/B/C/2005-03-02/Chronoarchive.txt", "");
  // Below Media, Job/Dest/2005-03-01 is three levels down and A/B/C/2005-03-02 is four.
  EXPECT_EQ(Relative(Collect("Media"), Base("Media")), std::vector<std::string>{"Job/Dest/2005-03-01/Chronoarchive.txt"});
}

TEST_F(MediumDiscoveryTest, OlderPartsUntilFiveAreMissingInARow) {
  // The search goes down from the highest part. With 12, 11 and 5, parts 10 to 6 are five misses
  // in a row, so 5 is not reached. With 12 and 7 just 11 to 8 are missing, four in a row, so 7 is
  // still found.
  struct Case {
    std::vector<int> parts;
    std::vector<int> listed;
  } cases[] = {{{12, 11, 5}, {12, 11}}, {{12, 7}, {12, 7}}, {{12, 6}, {12}}, {{12, 2, 1, 0}, {12}}, {{3, 1, 0}, {3, 1, 0}}};
  int n = 0;
  for (const Case& c : cases) {
    // A directory of its own for each case keeps the parts of earlier cases out of the search.
    const std::string medium = "m" + std::to_string(++n);
    const std::string date = c.parts[0] == 12 ? "2005-11-01" : "2003-07-01";
    std::vector<std::string> expected;
    for (int p : c.parts) dir_.WriteFile(medium + "/" + date + "/" + PartName(p), "");
    for (int p : c.listed) expected.push_back(date + "/" + PartName(p));
    // The files are expected in the order of their paths, while the cases list their parts from
    // the newest down.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Relative(Collect(medium), Base(medium)), expected) << medium;
  }
}

TEST_F(MediumDiscoveryTest, PathsOfNoKnownFormGiveNothing) {
  for (const char* path : {"", "x", "relative\\path", "/unix/path"}) {
    // The medium record is optional: null is passed here.
    const MediumFiles found = CollectMediumFiles(path, nullptr);
    EXPECT_TRUE(found.Files.empty()) << path;
    EXPECT_FALSE(found.FilesFound) << path;
  }
}

class MediumDiscoveryFtpTest : public MediumDiscoveryTest {
 protected:
  void SetUp() override {
    MediumDiscoveryTest::SetUp();
    App().parSet = 0;
    InstallTestFtpAccess();
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_TRUE(server_.Start()) << server_.error();
    PutTestFtpConnection(1, server_);
  }
  void TearDown() override {
    // Sessions are closed before the connection and the file access they use are taken away.
    CloseThreadFTP();
    CloseFTP();
    RemoveTestFtpConnection(1);
    SetFtpFileAccess(nullptr);
  }
  void Put(const std::string& rel) const {
    // An output stream creates no directories, so the parents are made first.
    std::filesystem::create_directories(std::filesystem::path(server_.root() + "/" + rel).parent_path());
    std::ofstream(server_.root() + "/" + rel) << "x";
  }
  FtpServer server_;
};

TEST_F(MediumDiscoveryFtpTest, BackupsOnAServer) {
  Put("media/Job/2005-03-01/" + PartName(9));
  Put("media/Job/2005-03-01/" + PartName(8));
  Put("media/Job/2005-04-02/Chronoarchive.txt");
  Put("media/A/B/C/2005-03-02/Chronoarchive.txt");  // four levels down
  const MediumFiles found = CollectMediumFiles("FTP01:\\media", &medium_);
  EXPECT_EQ(Relative(found, "FTP01:\\media"),
            (std::vector<std::string>{"Job/2005-03-01/" + PartName(8), "Job/2005-03-01/" + PartName(9),
                                      "Job/2005-04-02/Chronoarchive.txt"}));
  // The backup of 2 March, four levels down, is left out, so the latest date comes from the text
  // file's directory.
  EXPECT_EQ(found.Latest, Day(2005, 4, 2));
  EXPECT_TRUE(found.FilesFound);
}

}  // namespace
