// Former destinations: what counts as holding backups, the load of OldDirs, the rewrite that
// drops repeated and empty entries and renumbers the section, the two check dates, and the
// entries that cannot be looked at (unreachable, a file, a link, an FTP connection that is gone),
// which are kept and reported.
#include "shell/old_destinations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "fileio/server_sessions.h"
#include "settings/source_path_record.h"
#include "shell_fixture.h"
#include "support/drive_form.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"

namespace fs = std::filesystem;

namespace {

class OldDestinationsTest : public ShellTest {
 protected:
  OldDestinationsTest() {
    InstallTestFtpAccess();  // FTP paths are the FTP layer's
    service_.report = [this](const MyCString& line) {
      std::lock_guard<std::mutex> lock(reportMutex_);
      reports_.push_back(line.str());
    };
  }

  // A destination with a database part and the date directory 2008-11-12.
  MyCString Backups(const std::string& rel) {
    const std::string d = dir_ / rel;
    fs::create_directories(d + "/2008-11-12");
    std::ofstream(d + "/ChronarkData-0001.dat") << "2 Chronoarchive Database\r\n# <EOF>\r\n";
    return DriveForm(d);
  }
  MyCString Empty(const std::string& rel) {
    fs::create_directories(dir_ / rel);
    return DriveForm(dir_ / rel);
  }
  static void PutOld(int n, const MyCString& source, const MyCString& dest, int flags = 0) {
    ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, OldDirsValuePath("OldSource", n), source));
    ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, OldDirsValuePath("OldDest", n), dest));
    ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, OldDirsValuePath("OldFlags", n), flags));
  }
  static std::string OldText(const char* name, int n) {
    return GetRegistryString(HKEY_CURRENT_USER, OldDirsValuePath(name, n), "<none>").str();
  }
  static std::string Dyn(const char* name) {
    return GetRegistryString(HKEY_CURRENT_USER, DynDataValuePath(name), "<none>").str();
  }
  void Load() {
    service_.StartLoad();
    ASSERT_TRUE(service_.WaitLoaded(120000));
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    for (const OldDestinationEntry& e : service_.Snapshot()) out.push_back(e.job->DestPath.str());
    return out;
  }
  std::vector<std::string> Reports() {
    std::lock_guard<std::mutex> lock(reportMutex_);
    return reports_;
  }

  OldDestinations service_{state_};
  std::mutex reportMutex_;
  std::vector<std::string> reports_;
};

TEST_F(OldDestinationsTest, WhatCountsAsHoldingBackups) {
  const std::string base = dir_ / "kinds";
  auto folder = [&](const std::string& name, bool part, const std::string& entry, bool entryIsFolder) {
    const std::string d = base + "/" + name;
    fs::create_directories(d);
    if (part) std::ofstream(d + "/ChronarkData-0003.dat") << "x";
    if (!entry.empty()) {
      if (entryIsFolder)
        fs::create_directories(d + "/" + entry);
      else
        std::ofstream(d + "/" + entry) << "x";
    }
    return DriveForm(d);
  };
  const MyCString good = folder("good", true, "2004-03-01", true);
  fs::create_symlink(base + "/good", base + "/link");
  std::ofstream(base + "/plain-file") << "x";
  struct Case {
    const char* name;
    MyCString path;
    bool present, certain;
  };
  const std::vector<Case> cases = {
      {"database part and a date directory", good, true, true},
      {"same with a trailing backslash", good + "\\", true, true},
      {"database part, no date directory", folder("partonly", true, "", false), false, true},
      {"a file named like a date of 2004", folder("datefile", true, "2004-03-01", false), false, true},
      {"a directory of 1999", folder("old", true, "1999-03-01", true), false, true},
      {"a directory not named like a date", folder("odd", true, "2004-3-01x", true), false, true},
      {"a date directory without a database part", folder("nopart", false, "2004-03-01", true), false, true},
      {"empty path", MyCString(), false, false},
      {"FTP path", "FTP03:\\backups", true, true},
      {"a link to a good destination is not followed", DriveForm(base + "/link"), false, false},
      {"a file where the destination was", DriveForm(base + "/plain-file"), false, false},
      {"a missing folder", DriveForm(base + "/missing"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BackupsCheck check = CheckBackupsInDirectory(c.path);
    EXPECT_EQ(check.present, c.present);
    EXPECT_EQ(check.certain, c.certain);
    EXPECT_EQ(HasBackupsInDirectory(c.path) != FALSE, c.present);
    EXPECT_EQ(GetLastError() == 0, c.present);
  }
}

TEST_F(OldDestinationsTest, AnEntryRepeatingACurrentJobIsDroppedAndTheSectionRenumbered) {
  const MyCString a = Backups("a"), b = Backups("b"), c = Backups("c");
  PutOld(0, "C:\\Docs", a);
  PutOld(1, "C:\\Mail", b, 0x4000);
  PutOld(2, "C:\\Photos", c);
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, OldDirsValuePath("OldIdentifier", 2), "Photos"));
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, OldDirsValuePath("OldArchVolume", 2), 4));
  Load();
  EXPECT_EQ(Listed(), (std::vector<std::string>{a.str(), b.str(), c.str()}));
  AddJob("C:\\Mail", b);  // entry 001 is a current job again
  service_.Rewrite(false, false);
  EXPECT_EQ(Listed(), (std::vector<std::string>{a.str(), c.str()}));
  EXPECT_EQ(OldText("OldDest", 0), a.str());
  EXPECT_EQ(OldText("OldDest", 1), c.str());
  EXPECT_EQ(OldText("OldSource", 1), "C:\\Photos");
  EXPECT_EQ(OldText("OldIdentifier", 1), "Photos");
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, OldDirsValuePath("OldArchVolume", 1), 0), 4);
  EXPECT_EQ(OldText("OldIdentifier", 0), "<none>");
  for (const char* name : {"OldSource", "OldDest", "OldFlags", "OldArchVolume", "OldLocalDBPath", "OldIdentifier"})
    EXPECT_EQ(OldText(name, 2), "<none>") << name;
  std::vector<int> slots;
  for (const OldDestinationEntry& e : service_.Snapshot()) slots.push_back(e.slot);
  EXPECT_EQ(slots, (std::vector<int>{0, 1}));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(OldDestinationsTest, ListEndsAtTheFirstMissingDestinationAndSkipsSureEmptyOnes) {
  const MyCString later = Backups("later");
  PutOld(1, "C:\\Later", later);
  Load();
  EXPECT_TRUE(Listed().empty());
  // Entry 000 surely holds nothing: skipped, and the list goes on.
  PutOld(0, "C:\\Empty", Empty("empty"));
  Load();
  EXPECT_EQ(Listed(), std::vector<std::string>{later.str()});
  // The rewrite drops a sure "no backups" too and renumbers.
  auto* empty = new SourcePathRecord;
  empty->SourcePath = "C:\\Empty";
  empty->DestPath = DriveForm(dir_ / "empty");
  service_.Add(empty);
  service_.Rewrite(false, false);
  EXPECT_EQ(Listed(), std::vector<std::string>{later.str()});
  EXPECT_EQ(OldText("OldDest", 0), later.str());
  EXPECT_EQ(OldText("OldSource", 0), "C:\\Later");
  EXPECT_EQ(OldText("OldDest", 1), "<none>");
}

TEST_F(OldDestinationsTest, DestinationsThatCannotBeLookedAtAreKeptAndReported) {
  const MyCString good = Backups("good");
  fs::create_symlink(dir_ / "good", dir_ / "link");
  std::ofstream(dir_ / "now-a-file") << "x";
  PutOld(0, "C:\\A", DriveForm(dir_ / "now-a-file"));
  PutOld(1, "C:\\B", DriveForm(dir_ / "link"));
  PutOld(2, "C:\\C", "FTP07:\\gone\\backups");  // connection 7 was deleted
  PutOld(3, "C:\\D", good);
  Load();
  ASSERT_EQ(Listed().size(), 4u);
  service_.Rewrite(false, true);
  EXPECT_EQ(Listed().size(), 4u);
  EXPECT_EQ(OldText("OldDest", 0), DriveForm(dir_ / "now-a-file").str());
  EXPECT_EQ(OldText("OldDest", 1), DriveForm(dir_ / "link").str());
  EXPECT_EQ(OldText("OldDest", 2), "FTP07:\\gone\\backups");
  EXPECT_EQ(OldText("OldDest", 3), good.str());
  const std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_NE(reports[0].find("now-a-file"), std::string::npos);
  EXPECT_NE(reports[1].find("link"), std::string::npos);
  EXPECT_NE(reports[2].find("FTP07:"), std::string::npos);
  // Nothing at the destinations was touched.
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_TRUE(fs::exists(std::string(dir_ / "good") + "/2008-11-12"));
  // The failed FTP check leaves the FTP date as it was.
  EXPECT_EQ(Dyn("NextOldDirCheckDate2"), "<none>");
}

TEST_F(OldDestinationsTest, AnUnpluggedDiskIsKeptAndListedAgainWhenItReturns) {
  const MyCString disk = Backups("stick/Backup");
  PutOld(0, "C:\\Docs", disk);
  fs::rename(dir_ / "stick", dir_ / "stick-away");
  Load();
  ASSERT_EQ(Listed().size(), 1u);  // not a sure "none": listed for its return
  service_.StartWrite();
  service_.Rewrite(false, false);
  EXPECT_EQ(OldText("OldDest", 0), disk.str());
  fs::rename(dir_ / "stick-away", dir_ / "stick");
  Load();
  EXPECT_EQ(Listed(), std::vector<std::string>{disk.str()});
  EXPECT_TRUE(CheckBackupsInDirectory(disk).present);
}

// The grace date of unreachable local or network destinations (a share that is not mounted).
TEST_F(OldDestinationsTest, GraceDateOfUnreachableDestinations) {
  struct Case {
    const char* name;
    std::string before;  // "" absent
    bool unreachable;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"not set: today + 3", "", true, "2026-06-18"},
      {"passed: today + 3, the entry still kept", "2026-06-14", true, "2026-06-18"},
      {"today: stays", "2026-06-15", true, "2026-06-15"},
      {"ahead: stays", "2026-06-17", true, "2026-06-17"},
      {"nothing unreachable: deleted", "2026-06-17", false, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellState::DeleteRecords(state_.oldJobs);
    if (c.before.empty())
      DeleteRegistryValue(HKEY_CURRENT_USER, DynDataValuePath("NextOldDirCheckDate1"));
    else
      WriteRegistryString(HKEY_CURRENT_USER, DynDataValuePath("NextOldDirCheckDate1"), c.before.c_str());
    auto* job = new SourcePathRecord;
    job->SourcePath = "C:\\Docs";
    job->DestPath = c.unreachable ? MyCString("\\\\nas\\unmounted\\Backup") : Backups("here");
    service_.Add(job);
    service_.Rewrite(false, false);
    EXPECT_EQ(Dyn("NextOldDirCheckDate1"), c.after);
    EXPECT_EQ(Listed().size(), 1u);
  }
}

class OldFtpDestinationsTest : public OldDestinationsTest {
 protected:
  void SetUp() override {
    std::string why;
    if (!FtpServer::Available(server_.options().kind, &why)) GTEST_SKIP() << why;
    InstallTestFtpAccess();
    ASSERT_TRUE(server_.Start()) << server_.error();
    PutTestFtpConnection(1, server_);
    fs::create_directories(server_.root() + "/empty");
    fs::create_directories(server_.root() + "/full/2008-11-12");
  }
  void TearDown() override {
    CloseFTP();
    RemoveTestFtpConnection(1);
  }
  FtpServer server_{FtpServer::Options{}};
};

// The date of the next FTP check: an entry is looked at only when the date is due or the check
// forced; a failed look leaves the date.
TEST_F(OldFtpDestinationsTest, FtpCheckDate) {
  struct Case {
    const char* name;
    std::string before;
    bool force;
    const char* dest;
    bool kept;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"not set: not looked at, set to today + 7", "", false, "FTP01:\\empty", true, "2026-06-22"},
      {"ahead: not looked at, stays", "2026-06-20", false, "FTP01:\\empty", true, "2026-06-20"},
      {"due: looked at, no backups, dropped", "2026-06-15", false, "FTP01:\\empty", false, "2026-06-22"},
      {"forced: looked at, dropped", "2026-06-20", true, "FTP01:\\empty", false, "2026-06-22"},
      {"due: backups on the server, kept", "2026-06-10", false, "FTP01:\\full", true, "2026-06-22"},
      {"forced: the connection is gone, kept, date stays", "2026-06-10", true, "FTP09:\\full", true, "2026-06-10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellState::DeleteRecords(state_.oldJobs);
    if (c.before.empty())
      DeleteRegistryValue(HKEY_CURRENT_USER, DynDataValuePath("NextOldDirCheckDate2"));
    else
      WriteRegistryString(HKEY_CURRENT_USER, DynDataValuePath("NextOldDirCheckDate2"), c.before.c_str());
    auto* job = new SourcePathRecord;
    job->SourcePath = "C:\\Docs";
    job->DestPath = c.dest;
    job->LocalDBPath = Backups("ftpdb");  // the job's local database folder holds a part
    service_.Add(job);
    service_.Rewrite(false, c.force);
    EXPECT_EQ(Listed().size(), c.kept ? 1u : 0u);
    EXPECT_EQ(Dyn("NextOldDirCheckDate2"), c.after);
  }
}

TEST_F(OldDestinationsTest, WorkerThreadsRegisterAndEndWhenTheServiceEnds) {
  PutOld(0, "C:\\Docs", Backups("a"));
  AddJob("C:\\Mail", Backups("b"));
  auto service = std::make_unique<OldDestinations>(state_);
  service->report = [](const MyCString&) {};
  service->StartLoad();
  service->StartCheckBackups();
  service->StartWrite();
  service->StartWrite();  // while one runs: it runs once more
  ASSERT_TRUE(service->WaitLoaded(120000));
  service.reset();  // stops and joins every thread
  for (const ThreadRecordInfo& t : ThreadRecordsSnapshot()) EXPECT_TRUE(t.isDefault) << t.name.str();
  // The rewrite asked while the load ran waited for it: the entry is still there.
  EXPECT_EQ(OldText("OldDest", 0), DriveForm(dir_ / "a").str());
  // A load cancelled at once leaves a list that no rewrite writes over the section.
  service_.StartLoad();
  service_.CancelLoad();
  service_.Rewrite(false, false);
  EXPECT_EQ(OldText("OldDest", 0), DriveForm(dir_ / "a").str());
}

// A former destination added just before the program ends is written all the same: the end
// does not wait for the looks at the disks, but it does not drop what was asked for.
TEST_F(OldDestinationsTest, ARewriteAskedForJustBeforeTheEndStillWritesTheSection) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto service = std::make_unique<OldDestinations>(state_);
    service->report = [](const MyCString&) {};
    auto* former = new SourcePathRecord();
    former->SourcePath = "C:\\Docs";
    former->DestPath = Backups(round == 0 ? "a" : "b");
    service->Add(former);
    service->StartWrite();
    service.reset();
    EXPECT_EQ(OldText("OldDest", round), former->DestPath.str());
  }
  EXPECT_EQ(OldText("OldDest", 0), DriveForm(dir_ / "a").str());
}

// Going back to a former destination of the same source continues the job's own backups; another
// source's former destination, or a folder never listed, is not the job's.
TEST_F(OldDestinationsTest, AFormerDestinationIsTheJobsOwnOnlyForItsSource) {
  const MyCString a = Backups("a");
  PutOld(0, "C:\\Docs\\", a);
  Load();
  const struct {
    const char* source;
    MyCString destination;
    bool former;
  } cases[] = {{"C:\\Docs", a + "\\", true}, {"C:\\Docs\\", a, true}, {"C:\\Mail", a, false}, {"C:\\Docs", Empty("b"), false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsFormerDestinationOf(state_, c.source, c.destination), c.former) << c.source << " " << c.destination.str();
}

TEST_F(OldDestinationsTest, BackupsCheckOfTheCurrentJobs) {
  const MyCString full = Backups("full"), empty = Empty("empty");
  AddJob("C:\\A", full);
  AddJob("C:\\B", empty);
  JobConfig().loading = true;  // the check waits for the job load ...
  service_.StartCheckBackups();
  EXPECT_EQ(service_.BackupsPresent("C:\\A", full), -1);
  JobConfig().loading = false;  // ... and goes on when it ends
  ASSERT_TRUE(service_.WaitChecked(120000));
  EXPECT_EQ(service_.BackupsPresent("C:\\A", full), 1);
  EXPECT_EQ(service_.BackupsPresent("C:\\B", empty), 0);
}

}  // namespace
