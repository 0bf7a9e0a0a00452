// The rules of the directory and FTP connection dialogs without their windows: which folders a
// tree lists and in which order, typed Linux paths, the checks of an FTP entry, the numbers a new
// connection may take and where a connection is still used.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>

#include "base/date_directories.h"
#include "fileio/drive_queries.h"
#include "fileio/server_connection_edit.h"
#include "pages/folder_listing.h"
#include "pages/ftp_connection_edits.h"
#include "pages/old_job_access.h"
#include "shell/shell_state.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"
#include "support/stick_source.h"
#include "support/temp_dir.h"

namespace {

using namespace pages;

// Volume source, server connections and drive caches live outside the fixture and outlast a test,
// so each test sets them up on its own folder and TearDown puts them back. The folder `dir_` is a
// member, so it exists before SetUp and outlives TearDown.
class FolderRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    App().parSet = 0;
    platform::SetVolumeSource(std::make_shared<StickSource>(dir_ / "home"));
    // Comes after the new source is set, so that no answer cached from the previous source is used
    // for this one. TearDown keeps the same order.
    ResetDriveCaches();
  }
  void TearDown() override {
    // The connection list is global: an entry left here would be seen by the next test.
    ReplaceServerConnections({});
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
  }
  TempDir dir_;
};

// The order of the documented insertion: from the last element backwards, after the first element
// that sorts below the new one.
std::vector<MyCString> InsertBackwards(const std::vector<MyCString>& input) {
  std::vector<MyCString> out;
  for (const MyCString& name : input) {
    // Checks the whole list before searching for the place, so a name that compares equal is
    // dropped and the first one stays.
    bool present = false;
    for (const MyCString& o : out) present = present || CompareFolderNames(o, name) == 0;
    if (present) continue;
    // Steps back over the names that sort above the new one. With apple and cherry in the list,
    // Banana passes cherry, stops behind apple and is inserted between them.
    auto at = out.end();
    while (at != out.begin() && CompareFolderNames(*(at - 1), name) > 0) --at;
    out.insert(at, name);
  }
  return out;
}

// Letters decide first without case, and case only breaks the tie: DATA, Data, data. Seven names
// go in and six stay, as the second Data is refused. The return value tells whether the name was
// new, so the further spelling dAta is accepted.
TEST_F(FolderRulesTest, NamesSortWithoutCaseButStayApartByCase) {
  SortedNames names;
  for (const char* n : {"cherry", "Data", "apple", "data", "Banana", "Data", "DATA"}) names.InsertSorted(n);
  std::vector<std::string> got;
  for (const MyCString& n : names.Names()) got.push_back(n.str());
  EXPECT_EQ(got, (std::vector<std::string>{"apple", "Banana", "cherry", "DATA", "Data", "data"}))
      << "Data and data are two folders; only the same name twice is one";
  EXPECT_FALSE(names.InsertSorted("Data"));
  EXPECT_TRUE(names.InsertSorted("dAta"));
}

TEST_F(FolderRulesTest, BinaryInsertionGivesTheOrderOfTheLinearOne) {
  std::vector<MyCString> input;
  // The fixed seed gives the same 600 names in every run, so a failure can be repeated.
  std::mt19937 random(7);
  const char letters[] = "aAbBcCdD_-1";
  for (int i = 0; i < 600; ++i) {
    std::string name;
    // The length, 1 to 4, is drawn once in the loop's initialisation. The modulus 11 is the number
    // of letters without the terminating null and must follow a change of `letters`. So short an
    // alphabet surely yields duplicates and names differing only by case.
    for (int k = 0, n = 1 + static_cast<int>(random() % 4); k < n; ++k) name += letters[random() % 11];
    input.emplace_back(name);
  }
  SortedNames names;
  for (const MyCString& n : input) names.InsertSorted(n);
  EXPECT_EQ(names.Names(), InsertBackwards(input));
  SortedNames atOnce;
  // Starts with one name that is also in `input`, so InsertAll has to merge into a filled list and
  // drop that duplicate.
  atOnce.InsertSorted(input.back());
  atOnce.InsertAll(input);
  EXPECT_EQ(atOnce.Names(), names.Names());
}

// A dot as first or second character hides a name, so a.b is left out while ab.c is listed. A date
// directory needs the exact form with two-digit month and day and nothing behind it; 1999-01-05
// has that form and is still refused.
TEST_F(FolderRulesTest, HiddenAndDottedNamesAreNotListedAndDateDirectoriesAreKnown) {
  struct Case {
    const char* name;
    bool listed;
    bool date;
  } cases[] = {
      {"Data", true, false}, {".git", false, false}, {"a.b", false, false}, {"ab.c", true, false},
      {"", false, false},    {"x", true, false},     {"2024-01-05", true, true}, {"1999-01-05", true, false},
      {"2024-1-05", true, false}, {"2024-01-05x", true, false}, {"2a24-01-05", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsListedFolderName(c.name), c.listed) << c.name;
    EXPECT_EQ(IsDateDirName(c.name) != FALSE, c.date) << c.name;
  }
}

// Old and old are created as two folders, which needs a file system that distinguishes case. A
// folder that cannot be found returns false, which keeps it apart from an empty one.
TEST_F(FolderRulesTest, SubfoldersOfADriveFolderAreListedSortedWithoutFilesAndHiddenOnes) {
  namespace fs = std::filesystem;
  const std::string data = dir_ / "data";
  for (const char* f : {"Old", "old", ".git", "a.b", "Archive", "zeta"}) fs::create_directories(data + "/" + f);
  dir_.WriteFile("data/file.txt", "x");
  ASSERT_TRUE(platform::SetUserDrive('D', data));
  SortedNames names;
  ASSERT_TRUE(ListSubfolders("D:\\", &names));
  std::vector<std::string> got;
  for (const MyCString& n : names.Names()) got.push_back(n.str());
  EXPECT_EQ(got, (std::vector<std::string>{"Archive", "Old", "old", "zeta"}));
  SortedNames missing;
  EXPECT_FALSE(ListSubfolders("D:\\nothing\\", &missing));
}

// The fields are name, address, user, password and the anonymous flag. A user name alone still
// counts as an empty entry, but a name or password without an address asks for the address. With
// an address, a login needs user and password, unless the flag is set or the user typed is
// anonymous.
TEST(FtpEntryRules, AnEntryIsRemovedRefusedOrValid) {
  struct Case {
    FtpEntryFields fields;
    FtpEntryCheck check;
  } cases[] = {
      {{"", "", "", "", false}, FtpEntryCheck::kRemoved},
      {{"", "", "user", "", false}, FtpEntryCheck::kRemoved},
      {{"", "", "user", "pw", false}, FtpEntryCheck::kNeedsAddress},
      {{"name", "", "", "", false}, FtpEntryCheck::kNeedsAddress},
      {{"", "host", "", "", false}, FtpEntryCheck::kNeedsLogin},
      {{"", "host", "user", "", false}, FtpEntryCheck::kNeedsLogin},
      {{"", "host", "", "", true}, FtpEntryCheck::kValid},
      {{"", "host", "anonymous", "", false}, FtpEntryCheck::kValid},
      {{"", "host", "user", "pw", false}, FtpEntryCheck::kValid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckFtpEntry(c.fields), c.check) << c.fields.name << "|" << c.fields.address << "|" << c.fields.user;
  }
  EXPECT_EQ(FtpEntryMessage(FtpEntryCheck::kNeedsAddress), 2873u);
  EXPECT_EQ(FtpEntryMessage(FtpEntryCheck::kNeedsLogin), 2874u);
}

TEST(FtpEntryRules, AnonymousTakesNoPasswordAndNumbersEndAtNinetyNine) {
  ServerConnection c;
  TakeFtpEntry({"n", "host", "typed", "pw", true}, &c);
  EXPECT_EQ(c.user.str(), "anonymous");
  EXPECT_TRUE(c.password.IsEmpty());
  std::vector<bool> taken(100, true);
  EXPECT_EQ(FirstFreeFtpNumber(taken), -1) << "paths hold two digits: a 101st connection has no number";
  taken[57] = false;
  EXPECT_EQ(FirstFreeFtpNumber(taken), 57);
  // An empty table means that nothing is taken, so the first number is 0.
  EXPECT_EQ(FirstFreeFtpNumber({}), 0);
  EXPECT_EQ(FtpInternalName(3).str(), "FTP03:");
}

TEST_F(FolderRulesTest, AConnectionIsUsedByAJobAnOldJobOrTheArchiveDestination) {
  ServerConnection server;
  server.number = 3;
  server.name = "Backup";
  server.address = "127.0.0.1";
  ReplaceServerConnections({server});
  SourcePathRecord job, other, old;
  job.SourcePath = "C:\\Work";
  job.DestPath = "FTP03:\\save";
  other.SourcePath = "C:\\Other";
  other.DestPath = "FTP04:\\save";
  old.SourcePath = "C:\\Gone";
  old.DestPath = "FTP03:\\old";
  FtpUseSources sources;
  // The matching job stands second, so the search must go past the one on FTP04.
  sources.jobs = {other, job};
  sources.oldJobs = {&old};
  FtpConnectionUse use = FindFtpConnectionUse(3, sources);
  EXPECT_TRUE(use.byJob);
  EXPECT_EQ(use.jobSource.str(), "C:\\Work");
  EXPECT_EQ(use.jobDestination.str(), "\\save");
  ASSERT_EQ(use.oldJobs.size(), 1u);
  EXPECT_FALSE(use.byArchive);

  // The job open in the settings window counts with what is entered there.
  sources.editedDestination = [](const SourcePathRecord& j) -> std::optional<MyCString> {
    // A returned value replaces the stored destination of that job; nullopt leaves the stored one
    // in force. C:\Work thus moves from connection 3 to 4 although its record still says FTP03.
    if (j.SourcePath == "C:\\Work") return MyCString("FTP04:\\elsewhere");
    return std::nullopt;
  };
  sources.archiveDestination = "[backup]:\\archive";
  use = FindFtpConnectionUse(3, sources);
  EXPECT_FALSE(use.byJob);
  EXPECT_TRUE(use.byArchive) << "the label is compared without case";
  EXPECT_TRUE(FindFtpConnectionUse(4, sources).byJob);
  EXPECT_FALSE(FindFtpConnectionUse(5, sources).byJob);
}

}  // namespace

namespace {

// The old-job list the FTP connections dialog gives jobs up from.
class CountingOldDestinations : public OldDestinationService {
 public:
  int loads = 0, writes = 0;
  void StartLoad() override { ++loads; }
  void StartWrite() override { ++writes; }
};

TEST(ShellOldJobsTest, ARemovedOldJobLeavesTheListButStaysAliveAndWritesGoToTheService) {
  ShellState state;
  CountingOldDestinations service;
  state.SetOldDestinations(&service);
  auto* kept = new SourcePathRecord();
  auto* given = new SourcePathRecord();
  given->DestPath = "FTP01:\\old";
  state.oldJobs.Add(kept);
  state.oldJobs.Add(given);
  // The slot is keyed by the record's address, so Remove has to erase it together with the list
  // entry.
  state.oldJobSlots[given] = 1;
  {
    pages::ShellOldJobs access(state);
    access.WaitLoaded();
    ASSERT_EQ(access.Jobs().size(), 2u);
    access.Remove(given);
    EXPECT_EQ(access.Jobs(), (std::vector<SourcePathRecord*>{kept}));
    EXPECT_EQ(state.oldJobSlots.count(given), 0u);
    EXPECT_EQ(given->DestPath.str(), "FTP01:\\old") << "alive while the access lives";
    access.Write();
    access.Reload();
  }
  EXPECT_EQ(service.writes, 1);
  EXPECT_EQ(service.loads, 1);
  // `service` is destroyed before `state`, being declared later, so it is detached first to leave
  // no dangling pointer. DeleteRecords then frees what is still in the list, which is `kept`.
  state.SetOldDestinations(nullptr);
  ShellState::DeleteRecords(state.oldJobs);
}

}  // namespace
