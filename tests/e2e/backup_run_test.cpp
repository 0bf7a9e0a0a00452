// Backups as the user makes them: a job set up in the registry store, ChronoCopy run as a real
// process, the destination and the job values looked at afterwards, and a restore by hand.
#include "backup_run_fixture.h"
#include "interop/window_messages.h"
#include "platform/ipc/ipc.h"
#include "restore_as_of.h"
#include "support/tree_paths.h"

using namespace backup_run;

namespace {

TEST_F(BackupRunTest, FirstRunNextRunsAndRestoreByHand) {
  Source("a.txt", "alpha");
  Source("sub/b.txt", "beta");
  Source("Grüße/ψ.txt", "psi");
  ASSERT_EQ(Run(), 0) << LogText();

  // Every file with its bytes and write time; control file and database copy beside them.
  const std::map<std::string, std::string> first = Copies("2026-03-10");
  EXPECT_EQ(first, Tree(dir_ / "src"));
  EXPECT_EQ(fs::last_write_time(DateDir("2026-03-10") + "/sub/b.txt"), fs::last_write_time(dir_ / "src/sub/b.txt"));
  EXPECT_TRUE(fs::exists(DateDir("2026-03-10") + "/Chronoarchive.txt"));
  EXPECT_EQ(TempDir::ReadFile(DateDir("2026-03-10") + "/" + kPart), Database());
  EXPECT_EQ(Text("Path000\\LastCopyDate").substr(0, 10), "2026-03-10");
  EXPECT_EQ(Text("Path000\\LastCopyDoneDate").substr(0, 10), "2026-03-10");
  EXPECT_GT(Int("Path000\\RunDuration"), 0);
  EXPECT_EQ(Int("Path000\\AppBusy", 0), 0);

  // One changed, one added, one deleted: exactly two copies, marked copied in the control file.
  Today("2026-03-11");
  Source("a.txt", "alpha 2", Noon(2026, 3, 11));
  Source("c.txt", "gamma");
  fs::remove(dir_ / "src/sub/b.txt");
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(Copies("2026-03-11"), (std::map<std::string, std::string>{{"a.txt", "alpha 2"}, {"c.txt", "gamma"}}));
  const std::string control = TempDir::ReadFile(DateDir("2026-03-11") + "/Chronoarchive.txt");
  std::set<std::string> copiedLines;
  for (const std::string& line : Lines(control))
    if (line.rfind("X ", 0) == 0) copiedLines.insert(line.substr(line.rfind('\\') + 1));
  EXPECT_EQ(copiedLines, (std::set<std::string>{"a.txt", "c.txt"})) << control;
  // The deleted file was present on the first date only.
  const std::string b = PartLine("sub\\b.txt");
  EXPECT_NE(b.find("260310"), std::string::npos) << b;
  EXPECT_EQ(b.find("260311"), std::string::npos) << b;

  // Nothing changed: no new date directory.
  Today("2026-03-12");
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_FALSE(fs::exists(DateDir("2026-03-12")));
  EXPECT_EQ(Text("Display\\Textfeld1"), "No file found, which has to be saved.");
  EXPECT_EQ(Text("Path000\\LastCopyDate").substr(0, 10), "2026-03-12");
  EXPECT_EQ(Text("Path000\\LastCopyDoneDate").substr(0, 10), "2026-03-11");

  // Restore by hand: the date directories copied oldest first give the last run's files.
  fs::create_directories(dir_ / "restore");
  for (const char* date : {"2026-03-10", "2026-03-11"})
    fs::copy(DateDir(date), dir_ / "restore", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::map<std::string, std::string> restored = Tree(dir_ / "restore", {"Chronoarchive.txt", kPart});
  for (const auto& [name, content] : Tree(dir_ / "src")) EXPECT_EQ(restored[name], content) << name;
}

// Names a Windows name cannot hold are stored under their own names; the copy log says so in one
// line per run, with the count and the first few paths, however many there are.
TEST_F(BackupRunTest, CarriedNamesGetOneLogLinePerRun) {
  const std::vector<std::string> names = {"a:b.txt", "c?d.txt", "e*f.txt", "g|h.txt", "sub/i<j.txt"};
  for (const std::string& name : names) Source(name, name);
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(Copies("2026-03-10"), Tree(dir_ / "src"));
  const std::string log = LogText();
  const std::string kind = "File name holds characters that a Windows name cannot; it is carried as U+F000 plus "
                           "each character's code: 5 names, the first: >";
  const size_t at = log.find(kind);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("carried as U+F000", at + kind.size()), std::string::npos) << log;
  const std::string line = log.substr(at, log.find("\r\n", at) - at);
  EXPECT_EQ(std::count(line.begin(), line.end(), '>'), 3) << line;
}

TEST_F(BackupRunTest, DateRulesAndFullBackupRequests) {
  struct Case {
    const char* name;
    int dateRule;
    const char* dayChange;
    time_t written;
    const char* firstDate;   // date directory of the first run
    const char* secondKey;   // set before an unchanged second run on 2026-03-11
    int secondCopies;        // files copied by it (0: no date directory)
  } cases[] = {
      {"copy date", 0, "00:00:00", Noon(2026, 3, 5), "2026-03-10", nullptr, 0},
      {"before the day change", 0, "23:59:59", Noon(2026, 3, 5), "2026-03-09", nullptr, 0},
      {"date of the newest file", 2, "00:00:00", Noon(2026, 3, 7), "2026-03-07", nullptr, 0},
      {"FullBackupNext", 0, "00:00:00", Noon(2026, 3, 5), "2026-03-10", "Path000\\FullBackupNext", 2},
      {"PathBitsFB", 0, "00:00:00", Noon(2026, 3, 5), "2026-03-10", "DynData\\PathBitsFB", 2},
      {"PathBitsNoFB beats FullBackupNext", 0, "00:00:00", Noon(2026, 3, 5), "2026-03-10", "DynData\\PathBitsNoFB", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "dest");
    fs::remove_all(dir_ / "src");
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, App0("Path000"));
    SetText("Path000\\SourcePath", DriveForm(dir_ / "src").str() + "\\");
    SetText("Path000\\DestPath", DriveForm(dir_ / "dest").str() + "\\");
    SetInt("Path000\\Flags", 0);
    SetInt("Settings\\DateRule", c.dateRule);
    SetText("Settings\\DayChangeTime", c.dayChange);
    Today("2026-03-10");
    Source("one.txt", "1", c.written);
    Source("two.txt", "2", c.written);
    ASSERT_EQ(Run(), 0) << LogText();
    EXPECT_EQ(Copies(c.firstDate).size(), 2u);
    if (!c.secondKey) continue;
    SetText("Settings\\DayChangeTime", "00:00:00");
    SetInt("Settings\\DateRule", 0);
    Today("2026-03-11");
    SetInt(c.secondKey, 1);
    if (std::string(c.secondKey).find("NoFB") != std::string::npos) SetInt("Path000\\FullBackupNext", 1);
    ASSERT_EQ(Run(), 0) << LogText();
    EXPECT_EQ(Copies("2026-03-11").size(), static_cast<size_t>(c.secondCopies));
  }
}

TEST_F(BackupRunTest, MissingSourceOrUnwritableDestinationChangesNothing) {
  Source("a.txt", "alpha");
  ASSERT_EQ(Run(), 0) << LogText();
  const std::string part = Database();
  struct Case {
    const char* name;
    std::function<void()> breakIt;
  } cases[] = {
      {"source missing", [&] { fs::rename(dir_ / "src", dir_ / "src.away"); }},
      {"destination unwritable", [&] {
         dir_.WriteFile("blocker", "a file, not a folder");
         SetText("Path000\\DestPath", DriveForm(dir_ / "blocker/dest").str() + "\\");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Today("2026-03-11");
    Source("a.txt", "alpha 2", Noon(2026, 3, 11));
    const size_t logBefore = LogText().size();
    c.breakIt();
    EXPECT_EQ(Run(), 1);
    EXPECT_GT(LogText().size(), logBefore);
    EXPECT_EQ(Text("Path000\\LastCopyDate").substr(0, 10), "2026-03-10");
    EXPECT_EQ(Int("Path000\\AppBusy", 0), 0);
    EXPECT_FALSE(fs::exists(DateDir("2026-03-11")));
    EXPECT_EQ(Database(), part);
    if (fs::exists(dir_ / "src.away")) fs::rename(dir_ / "src.away", dir_ / "src");
    SetText("Path000\\DestPath", DriveForm(dir_ / "dest").str() + "\\");
  }
}

// A file where the run's date directory goes: the job ends with an error and a log line naming
// the folder, before anything is written. The database, its control file and the earlier
// backups stay as they were, even those the job's rules would delete.
TEST_F(BackupRunTest, ADateDirectoryThatCannotBeMadeEndsTheJobBeforeAnythingIsWritten) {
  SetInt("Path000\\DeleteFlags", 0x3);  // deletion on, more than Del_AfterBackups dates
  SetInt("Path000\\Del_AfterBackups", 1);
  for (int day = 9; day <= 10; ++day) {
    Today("2026-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day));
    Source("a.txt", "alpha " + std::to_string(day), Noon(2026, 3, day));
    ASSERT_EQ(Run(), 0) << LogText();
  }
  const std::map<std::string, std::string> before = Tree(dir_ / "dest");
  dir_.WriteFile("dest/2026-03-11", "a file where the date directory goes");
  Today("2026-03-11");
  Source("a.txt", "alpha 11", Noon(2026, 3, 11));
  const size_t logBefore = LogText().size();
  EXPECT_EQ(Run(), 1);
  const std::string log = LogText().substr(logBefore);
  EXPECT_NE(log.find("**** Disk Error "), std::string::npos) << log;
  EXPECT_NE(log.find(">" + std::string(dir_ / "dest/2026-03-11") + "<"), std::string::npos) << log;
  std::map<std::string, std::string> after = Tree(dir_ / "dest");
  EXPECT_EQ(after["2026-03-11"], "a file where the date directory goes");
  after.erase("2026-03-11");
  EXPECT_EQ(after, before) << log;
  EXPECT_EQ(Text("Path000\\LastCopyDoneDate").substr(0, 10), "2026-03-10");
  EXPECT_EQ(Int("Path000\\AppBusy", 0), 0);
}

TEST_F(BackupRunTest, TheDatabasePartIsReplacedOnlyByACompleteNewOne) {
  Source("a.txt", "alpha");
  ASSERT_EQ(Run(), 0) << LogText();
  const std::string part = Database();
  // The new part cannot be written beside the old one.
  fs::create_directories(dir_ / (std::string("dest/") + kPart + "2"));
  Today("2026-03-11");
  Source("a.txt", "alpha 2", Noon(2026, 3, 11));
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(LogText().find("writing Data Base File"), std::string::npos) << LogText();
  EXPECT_EQ(Database(), part);
  // The copies the old part does not list are marked for the next run's repair.
  EXPECT_EQ(Int("Path000\\AppBusy", 0), 0x2);
}

TEST_F(BackupRunTest, AfterFiveSeekErrorsTheControlFileIsWrittenInTheTemporaryFolder) {
  Source("a.txt", "alpha");
  SetInt("Path000\\CXtxtSeekErrors", 5);
  ASSERT_EQ(Run(), 0) << LogText();
  const std::string control = TempDir::ReadFile(dir_ / "dest/Chronoarchive.txt");
  EXPECT_NE(control.find("a.txt"), std::string::npos);
  EXPECT_EQ(TempDir::ReadFile(DateDir("2026-03-10") + "/Chronoarchive.txt"), control);
  EXPECT_EQ(Int("Path000\\CXtxtSeekErrors"), 5);
}

TEST_F(BackupRunTest, VerifiedCopies) {
  SetInt("Path000\\Flags", 0x20000);
  Source("a.txt", "alpha");
  Source("sub/b.txt", "beta");
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(Copies("2026-03-10").size(), 2u);
  EXPECT_NE(LogText().find("(V)"), std::string::npos) << LogText();
}

TEST_F(BackupRunTest, OldBackupsGoByTheJobsRules) {
  SetInt("Path000\\DeleteFlags", 0x3);  // deletion on, more than Del_AfterBackups dates
  SetInt("Path000\\Del_AfterBackups", 2);
  std::map<std::string, std::map<std::string, std::string>> sourceOf;
  for (int day = 10; day <= 13; ++day) {
    const std::string date = "2026-03-" + std::to_string(day);
    Today(date);
    Source("a.txt", "alpha " + date, Noon(2026, 3, day));
    sourceOf[date] = Tree(dir_ / "src");
    ASSERT_EQ(Run(), 0) << LogText();
    EXPECT_TRUE(fs::exists(DateDir(date))) << date;
  }
  int dates = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "dest")) dates += e.is_directory() ? 1 : 0;
  EXPECT_LE(dates, 3);
  EXPECT_FALSE(fs::exists(DateDir("2026-03-10")));
  EXPECT_EQ(Copies("2026-03-13").at("a.txt"), "alpha 2026-03-13");
  // A restore as of each backup the rules keep is the source of that day.
  for (const char* date : {"2026-03-12", "2026-03-13"}) {
    const Restored restored = RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", date,
                                          dir_ / (std::string("restore-") + date));
    EXPECT_TRUE(restored.outcome.Success()) << date;
    EXPECT_EQ(restored.files, sourceOf[date]) << date;
  }
}

TEST_F(BackupRunTest, AJobTheMaintenanceProgramHoldsIsNotCopied) {
  Source("a.txt", "alpha");
  {
    // The maintenance program runs (its window answers) and holds the job.
    platform::ipc::Endpoint maintenance;
    ASSERT_TRUE(maintenance.Create(GetMaintenanceWindowTitle(0).str(), [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }));
    SetInt("Path000\\AppBusy", 0x4);
    EXPECT_EQ(Run(), 1);
    EXPECT_FALSE(fs::exists(DateDir("2026-03-10")));
    EXPECT_EQ(Int("Path000\\AppBusy", 0), 0x4);
    EXPECT_NE(TempDir::ReadFile(dir_ / "events.log").find("318"), std::string::npos);
  }
  // The program was killed while it held the job: the next run copies.
  EXPECT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(Copies("2026-03-10"), (std::map<std::string, std::string>{{"a.txt", "alpha"}}));
  EXPECT_EQ(Int("Path000\\AppBusy", 0) & 0x4, 0);
}

// The user's road: the sample configuration with the two paths filled in, loaded with
// Chronoarchive /L, then ChronoCopy: the date directory holds the files the job's type rules
// keep, the control file and the database copy.
TEST_F(BackupRunTest, AJobLoadedFromTheSampleConfigurationIsBackedUp) {
  Source("a.txt", "alpha");
  Source("Grüße/ψ.txt", "psi");
  Source("sub/scratch.tmp", "left out by the sample's type rules");
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, App0("Path000"));
  std::string config = TempDir::ReadFile(tree::Source("/resources/sample/backup-sample.CXC"));
  auto fill = [&config](const std::string& name, const std::string& value) {
    const size_t at = config.find("\r\n" + name + "=", config.find("[Path000]")) + 2;
    config.replace(at, config.find("\r\n", at) - at, name + "=" + value);
  };
  fill("SourcePath", DriveForm(dir_ / "src").str() + "\\");
  fill("DestPath", DriveForm(dir_ / "dest").str() + "\\");
  std::string out;
  ASSERT_EQ(RunTool({kConfigProgram, "/L", dir_.WriteFile("job.CXC", config)}, "", &out), 0) << out;
  ASSERT_EQ(Run(), 0) << LogText();
  std::map<std::string, std::string> expected = Tree(dir_ / "src");
  expected.erase("sub/scratch.tmp");
  EXPECT_EQ(Copies("2026-03-10"), expected);
  EXPECT_TRUE(fs::exists(DateDir("2026-03-10") + "/Chronoarchive.txt"));
  EXPECT_EQ(TempDir::ReadFile(DateDir("2026-03-10") + "/" + kPart), Database());
}

TEST_F(BackupRunTest, TheArchiveVolumeCountsForTheJobsWithTheirOptionWhenOnlyThoseCount) {
  SetInt("Settings\\GenFlags", 0x2000);  // the archive volume counts only for jobs with the option
  Source("a.txt", std::string(5000, 'a'));
  for (const int flags : {0, 0x4000}) {
    fs::remove_all(dir_ / "dest");
    Job(flags);
    SetInt("DynData\\ArchVolume", 0);
    ASSERT_EQ(Run(), 0) << LogText();
    EXPECT_GT(Int("Path000\\ArchVolume", 0), 0) << flags;
    EXPECT_EQ(Int("DynData\\ArchVolume", 0) > 0, flags != 0) << flags;
  }
}

// With the FTP and deletion traces on, each job's run names its paths in the day's traces.
TEST_F(BackupRunTest, TheDailyTracesNameEachJobsPaths) {
  SetInt("Settings\\FTP_Trace", 1);
  SetInt("Settings\\DeleteTrace", 1);
  Source("a.txt", "alpha");
  ASSERT_EQ(Run(), 0) << LogText();
  // The traces lie beside the copy log.
  std::vector<std::string> ftp, deletion;
  for (const auto& e : fs::recursive_directory_iterator(dir_.path())) {
    const std::string name = e.path().filename().string();
    if (name == "CXConfig_FTP_2026-03-10.log") ftp = Lines(TempDir::ReadFile(e.path().string()));
    if (name == "CXCopy_Delete_2026-03-10.log") deletion = Lines(TempDir::ReadFile(e.path().string()));
  }
  const std::string source = DriveForm(dir_ / "src").str() + "\\";
  const std::string dest = DriveForm(dir_ / "dest").str();
  auto has = [](const std::vector<std::string>& lines, const std::string& end) {
    for (const std::string& line : lines)
      if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has(ftp, "   Work(): Source Path >" + source + "<")) << ::testing::PrintToString(ftp);
  EXPECT_TRUE(has(ftp, "           Dest Path   >" + dest + "<")) << ::testing::PrintToString(ftp);
  EXPECT_TRUE(has(ftp, "   Work(): Finished")) << ::testing::PrintToString(ftp);
  EXPECT_TRUE(has(deletion, "   ----  Starting Destpath >" + dest + "<")) << ::testing::PrintToString(deletion);
}

}  // namespace

// A file replaced by other bytes whose write time lies an hour (or another distance) from the
// stored version's: the copy program stores the new version, and a restore as of each day gives
// that day's bytes, never a neighbour's because its time looks like a clock change away.
TEST_F(BackupRunTest, ARestoreGivesTheChosenVersionsOwnBytesWhateverItsTimeDistance) {
  const time_t stored = Noon(2026, 3, 9);
  const struct {
    const char* name;
    long minutes;  // the new version's write time from the stored one's
  } cases[] = {{"+60", 60}, {"-60", -60}, {"-120", -120}, {"-59", -59}, {"-2 days", -2 * 24 * 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "dest");
    fs::remove_all(dir_ / "src");
    Job(0);
    Today("2026-03-10");
    Source("a.txt", "the stored version", stored);
    Source("b.txt", "unchanged", stored);
    ASSERT_EQ(Run(), 0) << LogText();
    Today("2026-03-11");
    Source("a.txt", "the new version, longer", stored + c.minutes * 60);
    ASSERT_EQ(Run(), 0) << LogText();
    ASSERT_EQ(Copies("2026-03-11"), (std::map<std::string, std::string>{{"a.txt", "the new version, longer"}}));
    for (const auto& [date, a] : {std::pair<std::string, std::string>{"2026-03-10", "the stored version"},
                                  {"2026-03-11", "the new version, longer"}}) {
      const std::string to = dir_ / ("restore-" + std::string(c.name) + "-" + date);
      const Restored restored =
          RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", date, to);
      EXPECT_TRUE(restored.outcome.Success()) << date;
      EXPECT_EQ(restored.files, (std::map<std::string, std::string>{{"a.txt", a}, {"b.txt", "unchanged"}})) << date;
    }
  }
}

// A ZIP job whose source holds top folders of one character: every entry comes back. An entry's
// name inside its part ("z\f01.txt") names no drive, whatever its second character.
TEST_F(BackupRunTest, AZipJobRestoresEntriesBelowOneCharacterFolders) {
  Job(0x800);
  for (const char* folder : {"z", "1", "_", "zz"})
    for (const char* file : {"f01.txt", "f02.txt"}) Source(std::string(folder) + "/" + file, std::string(folder) + file);
  ASSERT_EQ(Run(), 0) << LogText();
  ASSERT_TRUE(fs::exists(ZipPart(dir_ / "dest", "2026-03-10", 0)));
  const Restored restored =
      RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", "2026-03-10", dir_ / "restore");
  EXPECT_TRUE(restored.outcome.Success()) << TempDir::ReadFile(dir_ / "restore.Log");
  EXPECT_EQ(restored.files, Tree(dir_ / "src"));
}
