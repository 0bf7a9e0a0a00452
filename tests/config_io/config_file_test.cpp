/*
 * Checks that a parameter set's settings survive being written to a text file and read back, and
 * that a bad file leaves the store as it was. A typical test fills the registry store with S and
 * N, exports it to a temporary folder, clears or changes the store, loads a file and compares file
 * bytes, store dumps and recorded message boxes. The code under test works on process-wide state
 * (App(), ConfigFile(), JobConfig(), the clock, the box service), which the fixture sets before
 * and resets after a test. The current parameter set must be chosen before the store is filled,
 * because the fill helpers write to whichever set is current.
 */
#include "config_io/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "base/message_box.h"
#include "base/date_time.h"
#include "settings/registry_access.h"
#include "settings/value_ranges.h"
#include "fileio/temp_directory.h"
#include "platform/afx/message_box_types.h"
#include "platform/volumes/volumes.h"
#include "fileio/text_files.h"
#include "fileio/trace.h"
#include "support/ftp_connection.h"
#include "support/registry_dump.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "support/tree_paths.h"

namespace fs = std::filesystem;

namespace {

// The checked-in expected exports.
const std::string kData = tree::Source("/tests/config_io/data/");

// The expected export: the files in data/ were written on another system and name it in their
// second line (they load as old files do); an export names the system it runs on.
std::string OnThisSystem(std::string text) {
  // Set 0 carries no ParSet part in its tag while set 3 does, so the two need separate search
  // texts. A text with neither tag comes back unchanged, and only the first match of each is
  // replaced.
  for (int set : {0, 3}) {
    const std::string old = set == 0 ? "[5.0.1.0 ME WinVista]" : "[5.0.1.0 ME ParSet3 WinVista]";
    const size_t at = text.find(old);
    if (at != std::string::npos) text.replace(at, old.size(), GetVersionTag(set).str());
  }
  return text;
}

// The program takes Windows paths while the tests reach the same files through Linux ones, so a
// path crosses here before it is handed over. A failed conversion fails the test but still returns
// whatever the string holds.
std::string Win(const std::string& linux) {
  std::string w;
  EXPECT_TRUE(platform::ToWindowsPath(linux, &w)) << linux;
  return w;
}

// Binary mode keeps each CR LF pair as it stands, since the comparisons are byte for byte. A file
// that cannot be opened gives an empty string and no error of its own.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Answers every box with a chosen button and keeps the texts.
class RecordingBoxes : public MessageBoxService {
 public:
  // The mask strips the icon bits, so MB_YESNO | MB_ICONSTOP still counts as a yes/no question.
  // Boxes with other buttons get IDOK. The unmasked type is what gets recorded, which lets tests
  // check the icon as well.
  int Show(CWnd*, const MyCString& text, UINT type, UINT, int) override {
    texts.push_back(text.str());
    types.push_back(type);
    if ((type & MB_TYPEMASK) == MB_YESNO) return yes ? IDYES : IDNO;
    return IDOK;
  }
  // May be flipped between two loads of one test to answer the same question both ways.
  bool yes = true;
  std::vector<std::string> texts;
  std::vector<UINT> types;
};

// Writes into the parameter set current at the time of the call, so App().parSet must be set
// first. The ASSERT leaves only this helper when it fails: the test is marked failed but runs on.
void S(const char* key, const char* name, const char* text) {
  ASSERT_TRUE(WriteParSetRegistryString(App().parSet, key, name, text, FALSE)) << key << "\\" << name;
}
void N(const char* key, const char* name, int value) {
  ASSERT_TRUE(WriteParSetRegistryInt(App().parSet, key, name, value, FALSE)) << key << "\\" << name;
}

// A parameter set with settings, two jobs with rules and full-backup schedules, two schedules,
// two FTP connections, a medium, an old job and machine-wide and per-user values.
void FillFixture() {
  // 0x00020408 is 132104 in decimal, the form in which the export writes it and BrokenVariant
  // searches for it. Changing a value in this function means changing the expected files in data/
  // too.
  N("Settings", "GenFlags", 0x00020408);
  N("Settings", "RunLogFlags", 3);
  N("Settings", "RunRetryCount", 5);
  S("Settings", "ExternMediaPath", "E:\\Extern");
  N("Settings", "LimitSize", 20000);
  S("Settings", "LastZielPre", "e:\\Ziel");
  S("Settings", "ArchPath", "F:\\Archiv");
  N("Settings", "ArchDriveLocSNr", -1);
  S("Settings", "RegistryAutoSavePath", "E:\\Auto.CXC");
  S("Settings", "LastArchDay", "2026-06-01");
  S("Settings", "CopyLogFilePath", "C:\\Logs\\copy.log");
  S("Settings", "VP", "8F3A0C11D2E4B6A7980112233445566778899AABBCCDDEEFF00112233445566");
  N("Settings", "NoRepeatShutdownCopy", 1);
  S("Settings", "ViewerPath", "E");
  N("Settings", "EPG", 1);
  S("Settings", "EP00", "11223344556677889900AABBCCDDEEFF11223344556677889900AABBCCDDEEFF");
  S("Settings", "EP01", "FFEEDDCCBBAA00998877665544332211FFEEDDCCBBAA00998877665544332211");
  N("Settings", "DisplayIntervall", 30);
  N("Settings", "HideDialogs2", 4);
  N("DynData", "LastMainPage", 7);

  // Jobs are numbered without a gap. With Path000 and Path001 filled, the export puts the
  // terminator of the list at [Path002], which BrokenVariant later turns into a third job.
  S("Path000", "SourcePath", "E:\\Daten\\Projekte");
  S("Path000", "DestPath", "F:\\Backup");
  S("Path000", "Bezeichnung", "Projekte");
  N("Path000", "Flags", 0x1234);
  N("Path000", "Del_AfterDays", 90);
  S("Path000", "FB_NextTime", "2026-07-01");
  S("Path000", "Exclude000", "*.tmp");
  S("Path000", "Exclude001", "*.bak");
  S("Path000", "AType000", "*.doc");
  // Full-backup schedules are subkeys of their job, apart from the top-level Schedule keys below.
  // NextDate and FBCounter here are values the automatic save does not count as a change.
  N("Path000\\Schedule000", "Target", 2);
  N("Path000\\Schedule000", "Active", 1);
  N("Path000\\Schedule000", "DaySelection", 4);
  S("Path000\\Schedule000", "NextDate", "2026-07-15");
  N("Path000\\Schedule000", "FBCounter", 3);
  N("Path000\\Schedule001", "Target", 2);
  N("Path000\\Schedule001", "Separation", 7);
  S("Path001", "SourcePath", "\\\\server\\share\\docs");
  S("Path001", "DestPath", "FTP00:\\backup");

  N("Schedule000", "Target", 1);
  N("Schedule000", "Active", 1);
  N("Schedule000", "TimeSelection", 4);
  S("Schedule000", "Time", "07:30:00");
  N("Schedule000", "WeekDays", 31);
  S("Schedule000", "NextDate", "2026-06-16");
  N("Schedule000", "PathBitsNotActive", 2);
  N("Schedule000", "PathBitsNotActive1", 1);
  N("Schedule000", "PathBitsForceActive", 1);
  N("Schedule001", "Target", 4);
  N("Schedule001", "NotRedo", 1);
  S("Schedule001", "Time", "12:00:00");

  N("FTP000", "Index", 0);
  S("FTP000", "ConnectionName", "Home");
  S("FTP000", "Address", "127.0.0.1");
  S("FTP000", "UserName", "ann");
  S("FTP000", "Password", "A0B1683E0E864E5029DF4BC6011B7C781C682444200C86681B8EEC40DFD39211");
  N("FTP001", "Index", 1);
  S("FTP001", "ConnectionName", "Office");
  S("FTP001", "Address", "ftp.example.org");
  // Written only for the second connection. The TLS test finds that connection in the export by
  // this line and expects PlainFtpAllowed directly after it.
  N("FTP001", "MaxActiveFTPConnections", 3);

  N("Media\\M000", "Index", 0);
  S("Media\\M000", "Time", "2026-05-01 10:00:00");
  S("Media\\M000", "DatPath", "E:\\Media\\m0.dat");
  N("Media\\M000", "MediaID", 77);

  S("OldDirs", "OldDest000", "F:\\Old");
  S("OldDirs", "OldSource000", "E:\\Old");
  N("OldDirs", "OldFlags000", 16);
}

// These values lie outside any parameter set, under one key in both the machine and the user root,
// so S and N cannot write them. The value name is appended to the key without a separator.
void FillMachineAndUser() {
  const MyCString key = kConfigMachineSettingsKey;
  ASSERT_TRUE(WriteRegistryInt(HKEY_LOCAL_MACHINE, key + "SemaphoreResetTime", 30));
  ASSERT_TRUE(WriteRegistryInt(HKEY_LOCAL_MACHINE, key + "NoRunInterrupt", 1));
  ASSERT_TRUE(WriteRegistryInt(HKEY_LOCAL_MACHINE, key + "ShutdownForbidden", 1));
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, key + "RegistrySavePath", "E:\\Saves"));
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, key + "PathRepeatResetTime", 600));
}

// Empties both roots, so that whatever a test reads after a following load can only have come from
// the file. The results are not checked.
void ClearStore() {
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo");
  DeleteRegistryKeyTree(HKEY_LOCAL_MACHINE, "Software\\Talvo");
}

class ConfigFileTest : public ::testing::Test {
 protected:
  // The order matters: the environment is isolated before anything touches the store, and the time
  // zone is set before the local time is turned into a time_t. Reset comes before the password
  // option because it would put that option back to -1.
  ConfigFileTest() {
    IsolateEnvironment(dir_);
    zone_.emplace("Europe/Berlin");
    // The export contains a date line, so a running clock would make comparison with the
    // checked-in files, or of two exports with each other, fail.
    const time_t t = TimeValue(2026, 6, 15, 12, 30, 45, -1).GetTime();
    SetClockSource([t] { return t; });
    Reset();
    fs::create_directories(dir_ / "tmp");
    SetAppTempDir(MyCString(Win(dir_ / "tmp") + "\\"));
    // Forces passwords into the exports whatever GenFlags says; the expected files contain them.
    ConfigFile().includePasswords = 1;
  }
  // The box service goes first: tests install a RecordingBoxes that lives in the test body and is
  // already destroyed when this runs, so the pointer must not be used again. The reset keeps one
  // test's parameter set or portable mode from reaching the next.
  ~ConfigFileTest() override {
    SetMessageBoxService(nullptr);
    Reset();
    SetAppTempDir("");
    SetClockSource({});
  }
  // Puts back the process-wide state that tests change. The jobs held in memory are deleted as
  // well, since clearing the registry alone would leave them for the next test.
  static void Reset() {
    App().parSet = 0;
    App().portable = false;
    App().portableDrive = '\xA7';
    App().profileName = "Chronoarchive";
    App().machineRoot = HKEY_LOCAL_MACHINE;
    ConfigFileState& c = ConfigFile();
    c.includePasswords = -1;
    c.portablePasswords = false;
    c.changeTracking = true;
    c.mainPage = 0;
    JobConfig().DeleteJobs();
  }
  // Portable mode with parameter set 3 on drive E.
  static void Portable() {
    // Call this before FillFixture, or the values land in set 0. The drive must be E because the
    // fixture's paths on E: are the ones expected to be written with the drive mark.
    App().parSet = 3;
    App().portable = true;
    App().portableDrive = 'E';
    App().profileName = GetAppKeyName(3, FALSE);
    ConfigFile().mainPage = 5;
  }
  // Returns what is on disk after the save, which need not be new: with autoSave an unchanged
  // configuration leaves the older file in place, and its text is what comes back.
  std::string Export(const std::string& name, BOOL autoSave = FALSE) {
    const std::string linux = dir_ / name;
    EXPECT_TRUE(SaveRegistryConfiguration(MyCString(Win(linux)), autoSave));
    return ReadAll(linux);
  }
  // TRUE does not mean the file's values are now in the store. It is also returned when the user
  // declines another set's file and when a faulty load is undone, so tests check
  // LastConfigLoadOutcome() or a store dump as well.
  BOOL Load(const std::string& linux) { return LoadRegistryConfiguration(MyCString(Win(linux)), FALSE); }
  // Whether this file exists after a load tells how the load ended: it is gone after a good load
  // or a restore, and stays when the user declines the restore.
  std::string SafetyCopy() const { return dir_ / (std::string("tmp/") + kConfigSafetyCopyName); }

  TempDir dir_;
  std::optional<ScopedTimeZone> zone_;
};

// ---- The export -----------------------------------------------------------------------------

TEST_F(ConfigFileTest, ExportMatchesTheExpectedFileAndSurvivesARoundTrip) {
  // The first export is held against the checked-in file, then the store is emptied and refilled
  // from that export. The second export must equal the first, so a value that is written but not
  // read back shows up as a difference.
  FillFixture();
  FillMachineAndUser();
  const std::string first = Export("first.CXC");
  EXPECT_EQ(first, OnThisSystem(ReadAll(kData + "config_export.CXC")));
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "first.CXC").c_str(), &st), 0);
  // The export holds passwords, so only its owner may read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ClearStore();
  RecordingBoxes boxes;
  SetMessageBoxService(&boxes);
  EXPECT_TRUE(Load(dir_ / "first.CXC"));
  EXPECT_EQ(LastConfigLoadOutcome(), ConfigLoadOutcome::Loaded);
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_FALSE(fs::exists(SafetyCopy()));
  EXPECT_EQ(Export("second.CXC"), first);
  // The fixture never set the performance share: after the round trip backups run as fast as before.
  EXPECT_EQ(GetParSetRegistryInt(0, "Settings", "PerformanceRatio", -1), 100);
}

// In portable mode the file holds "#:" where the store holds the portable drive, so
// E:\Daten\Projekte is written as #:\Daten\Projekte and must come back with E:. The load also has
// to switch portablePasswords on, which Reset left off.
TEST_F(ConfigFileTest, PortableExportUsesTheDriveMarkAndRoundTrips) {
  Portable();
  FillFixture();
  const std::string first = Export("portable.CXC");
  EXPECT_EQ(first, OnThisSystem(ReadAll(kData + "config_export_portable.CXC")));

  ClearStore();
  RecordingBoxes boxes;
  SetMessageBoxService(&boxes);
  EXPECT_TRUE(Load(dir_ / "portable.CXC"));
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_EQ(GetParSetRegistryString(3, "Path000", "SourcePath", "").str(), "E:\\Daten\\Projekte");
  EXPECT_TRUE(ConfigFile().portablePasswords.load());
  EXPECT_EQ(Export("again.CXC"), first);
}

TEST_F(ConfigFileTest, PasswordsStayOutUnlessAskedFor) {
  FillFixture();
  // 0 forces passwords out and 1 forces them in; -1 leaves the choice to the option in GenFlags,
  // which the last part of the test uses.
  ConfigFile().includePasswords = 0;
  const std::string text = Export("nopw.CXC");
  EXPECT_EQ(text.find("Password="), std::string::npos);
  // The leading line break ties the match to the start of a line, so a longer name that ends in VP
  // would not count.
  EXPECT_EQ(text.find("\r\nVP="), std::string::npos);
  EXPECT_EQ(text.find("EP00="), std::string::npos);
  EXPECT_NE(text.find("UserName=ann\r\n"), std::string::npos);
  EXPECT_NE(text.find("EPG=1\r\n"), std::string::npos);

  // The option of GenFlags decides when nothing forces it.
  ConfigFile().includePasswords = -1;
  N("Settings", "GenFlags", static_cast<int>(JobConfiguration::GenFlagsFromOptions(1u << GENFLAG_INCLUDE_PASSWORDS)));
  // Reads the parameter set again so that the export decides by the GenFlags just stored.
  JobConfig().LoadParSets();
  EXPECT_NE(Export("pw.CXC").find("Password=A0B1"), std::string::npos);
}

// Each list in the file ends with an entry whose first value is its "none" value: an empty path,
// Target 0 or Index -1. With nothing stored, entry 000 of each list is that terminator.
TEST_F(ConfigFileTest, EmptyParameterSetWritesTheTerminatorsOnly) {
  const std::string text = Export("empty.CXC");
  EXPECT_NE(text.find("\r\n\r\n[Path000]\r\nSourcePath=\r\n\r\n[Schedule000]\r\nTarget=0\r\n\r\n[FTP000]\r\nIndex=-1\r\n\r\n"
                      "[M000]\r\nIndex=-1\r\n\r\n[OldDirs]\r\nOldDest000=\r\n\r\n"),
            std::string::npos)
      << text;
}

TEST_F(ConfigFileTest, MultiLineValuesAreNumberedLines) {
  // Mixes the three line-end styles, with an empty line in the middle and a lone CR at the end.
  // The empty line is dropped and takes no number, so the result is 00, 01 and 02 without a gap.
  S("Settings", "ScriptPreCommands", "first\r\n\r\nsecond\nthird\r");
  COutFile out;
  ASSERT_TRUE(out.Init(MyCString(Win(dir_ / "multi.txt")), FALSE, 0));
  WriteConfigMultiLine(out, &ProgramSettings::scriptPreCommands);
  WriteConfigMultiLine(out, &ProgramSettings::scriptPostCommands);  // empty: nothing
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(ReadAll(dir_ / "multi.txt"),
            "ScriptPreCommands00=first\r\nScriptPreCommands01=second\r\nScriptPreCommands02=third\r\n");

  // Read back: the run ends at the first line of another name, which stays for the caller.
  dir_.WriteFile("run.txt", "ScriptPreCommands00=first\r\nScriptPreCommands01=second\r\n; note\r\n"
                            "ScriptPreCommands02=\r\nScriptPreCommands03=third\r\nVP=x\r\n");
  CInFile in;
  ASSERT_TRUE(in.Init(MyCString(Win(dir_ / "run.txt"))));
  // The reader expects its caller to have read and split the first line of the run already. That
  // is why name and value are preset and the ReadLine below moves the file past that line.
  MyCString line, name = "ScriptPreCommands00", value = "first";
  in.ReadLine(line);
  // Removes the value stored at the start of the test, so that what is read afterwards was put
  // there by ReadConfigMultiLine. The comment line and the empty 02 in the file are skipped,
  // leaving first, second and third.
  DeleteParSetRegistryValue(0, "Settings", "ScriptPreCommands", FALSE);
  EXPECT_TRUE(ReadConfigMultiLine(in, line, name, value, &ProgramSettings::scriptPreCommands));
  EXPECT_EQ(GetParSetRegistryString(0, "Settings", "ScriptPreCommands", "").str(), "first\r\nsecond\r\nthird");
  EXPECT_EQ(name.str(), "VP");
  EXPECT_EQ(value.str(), "x");
}

TEST_F(ConfigFileTest, AppliersFollowTheSlotRules) {
  MyCString name = "Target";
  // An empty name afterwards is the sign that the line was used up. Target accepts an empty value
  // and stores 0, while Separation below refuses one and leaves the name in place.
  EXPECT_TRUE(ApplyConfigDword(name, "", "Schedule004", "Target"));
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_EQ(GetParSetRegistryInt(0, "Schedule004", "Target", -5), 0);
  name = "Separation";
  EXPECT_FALSE(ApplyConfigDword(name, "", "Schedule004", "Separation"));
  EXPECT_EQ(name.str(), "Separation");
  name = "Separation";
  EXPECT_FALSE(ApplyConfigDword(name, "3x", "Schedule004", "Separation"));
  // A sign alone is no number; digits beyond an int's range are never written wrapped.
  for (const char* value : {"-", " - ", "4294967298", "-2147483649"}) {
    name = "GenFlags";
    EXPECT_FALSE(ApplyConfigDword(name, value, "s", "GenFlags")) << value;
    EXPECT_EQ(GetParSetRegistryInt(0, "Settings", "GenFlags", 77), 77) << value;
  }
  name = "GenFlags";
  // Blanks around a number are allowed, and the lowest int is still in range. The expected value
  // is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
  EXPECT_TRUE(ApplyConfigDword(name, " -2147483648 ", "s", "GenFlags"));
  EXPECT_EQ(GetParSetRegistryInt(0, "Settings", "GenFlags", 77), -2147483647 - 1);
  name = "Other";
  // A line with another name is no error: the applier returns TRUE and leaves the name untouched,
  // so a caller can offer the same line to the next applier.
  EXPECT_TRUE(ApplyConfigDword(name, "3", "Schedule004", "Separation"));
  EXPECT_EQ(name.str(), "Other");
  name = "ArchPath";
  S("Settings", "ArchPath", "F:\\A");
  EXPECT_TRUE(ApplyConfigString(name, "", "s", "ArchPath"));
  EXPECT_EQ(GetParSetRegistryString(0, "Settings", "ArchPath", "<none>").str(), "<none>");
}

// ---- The automatic save ---------------------------------------------------------------------

TEST_F(ConfigFileTest, AutomaticSaveReplacesOnlyAChangedFile) {
  // Saves three times to one target: first creating it, then with only changes that do not count,
  // then with a real setting changed. The .tmp file must be gone whether it replaced the target or
  // was dropped.
  FillFixture();
  const std::string target = dir_ / "auto.CXC";
  Export("auto.CXC", TRUE);  // created through the .tmp file
  EXPECT_FALSE(fs::exists(target + ".tmp"));
  const std::string before = ReadAll(target);

  // Only the date line, DynData, NextDate and FBCounter differ: the old file stays.
  const time_t later = TimeValue(2026, 6, 16, 8, 0, 0, -1).GetTime();
  SetClockSource([later] { return later; });
  S("Path000\\Schedule000", "NextDate", "2026-08-01");
  N("Path000\\Schedule000", "FBCounter", 9);
  Export("auto.CXC", TRUE);
  EXPECT_EQ(ReadAll(target), before);
  EXPECT_FALSE(fs::exists(target + ".tmp"));

  // GenFlags is a real setting, so this save has to replace the file. The mode is checked again
  // because the replacement is a new file and must be as private as the first.
  N("Settings", "GenFlags", 5);
  Export("auto.CXC", TRUE);
  EXPECT_NE(ReadAll(target).find("GenFlags=5\r\n"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A directory at the target path makes the final replacement fail. The save must report FALSE,
// leave the directory alone and have change tracking switched on again.
TEST_F(ConfigFileTest, AutomaticSaveReportsAFileThatCouldNotBeReplaced) {
  FillFixture();
  fs::create_directories(dir_ / "blocked.CXC");  // a folder where the file should go
  EXPECT_FALSE(SaveRegistryConfiguration(MyCString(Win(dir_ / "blocked.CXC")), TRUE));
  EXPECT_TRUE(fs::is_directory(dir_ / "blocked.CXC"));
  EXPECT_TRUE(ConfigFile().changeTracking.load());
}

// ---- The import -----------------------------------------------------------------------------

// The fixture's export changed in several places, with a number that does not parse in the middle.
std::string BrokenVariant(std::string text) {
  // Changes only the first match. A text that is not found fails the test, so a changed expected
  // file cannot quietly turn a variant back into a good one.
  auto replace = [&text](const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  replace("GenFlags=132104\r\n", "GenFlags=7\r\n");
  replace("Address=127.0.0.1\r\n", "Address=10.0.0.9\r\n");
  // Turns the terminator into a third job whose Flags value 12x is no number, and adds a new
  // terminator behind it. GenFlags stands before the bad value and the FTP address after it, so
  // the variant shows what happens on both sides of the failure.
  replace("[Path002]\r\nSourcePath=\r\n",
          "[Path002]\r\nSourcePath=E:\\New\r\nDestPath=F:\\New\r\nFlags=12x\r\n\r\n[Path003]\r\nSourcePath=\r\n");
  replace("Password=A0B1", "Password=FFFF");
  return text;
}

TEST_F(ConfigFileTest, FailedLoadIsUndoneExactlyWhenTheUserKeepsTheOriginal) {
  FillFixture();
  FillMachineAndUser();
  const std::string broken = BrokenVariant(ReadAll(kData + "config_export.CXC"));
  dir_.WriteFile("broken.CXC", broken);
  // Taken after the machine and user values are filled in, so the comparison covers those as well
  // as the parameter set.
  const std::string before = DumpStore();

  RecordingBoxes boxes;
  SetMessageBoxService(&boxes);
  EXPECT_TRUE(Load(dir_ / "broken.CXC"));
  // The first box asks whether to restore the original and the second follows the restore. Load
  // still returns TRUE, so the equal dumps are the proof that the changes were undone.
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[0], LoadStr(2723).str());
  EXPECT_EQ(boxes.types[0], static_cast<UINT>(MB_YESNO | MB_ICONSTOP));
  EXPECT_EQ(boxes.texts[1], LoadStr(2724).str());
  EXPECT_EQ(DumpStore(), before);
  EXPECT_FALSE(fs::exists(SafetyCopy()));
  EXPECT_TRUE(ConfigFile().changeTracking.load());
}

// Installs no box service, so the question raised by the failed load is answered by the default
// one. That answer must lead to the restore, not to a half-loaded configuration.
TEST_F(ConfigFileTest, NobodyToAskKeepsTheOriginalToo) {
  FillFixture();
  dir_.WriteFile("broken.CXC", BrokenVariant(ReadAll(kData + "config_export.CXC")));
  const std::string before = DumpStore();
  EXPECT_TRUE(Load(dir_ / "broken.CXC"));  // the headless boxes
  EXPECT_EQ(DumpStore(), before);
  EXPECT_EQ(LastConfigLoadOutcome(), ConfigLoadOutcome::NotLoaded);  // though the result is TRUE
}

TEST_F(ConfigFileTest, DecliningTheRestoreKeepsTheLoadAndTheSafetyCopy) {
  FillFixture();
  dir_.WriteFile("broken.CXC", BrokenVariant(ReadAll(kData + "config_export.CXC")));
  RecordingBoxes boxes;
  boxes.yes = false;
  SetMessageBoxService(&boxes);
  EXPECT_TRUE(Load(dir_ / "broken.CXC"));
  // The load does not stop at the bad number: the FTP address checked below comes after it in the
  // file and is in the store. The safety copy stays because it is now the only way back.
  EXPECT_EQ(LastConfigLoadOutcome(), ConfigLoadOutcome::KeptFaulty);
  EXPECT_EQ(GetParSetRegistryString(0, "FTP000", "Address", "").str(), "10.0.0.9");
  EXPECT_EQ(GetParSetRegistryString(0, "Path002", "SourcePath", "").str(), "E:\\New");
  ASSERT_TRUE(fs::exists(SafetyCopy()));
  struct stat st {};
  ASSERT_EQ(::stat(SafetyCopy().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The copy holds the passwords even when exports leave them out, so it can put them back.
  EXPECT_NE(ReadAll(SafetyCopy()).find("Password=A0B1"), std::string::npos);
}

TEST_F(ConfigFileTest, PortableLoadMakesItsSafetyCopyToo) {
  Portable();
  FillFixture();
  const std::string good = Export("portable.CXC");
  // "FullBackupSep=20" is 16 characters long, the count replaced here.
  std::string broken = good;
  // A number without a range of its own: the load fails while it is written, not before.
  broken.replace(broken.find("FullBackupSep=20"), 16, "FullBackupSep=x1");
  dir_.WriteFile("broken.CXC", broken);
  // Changed after the export, so the store differs from the good file too. The restore must bring
  // back this state and not merely the values of the exported file.
  S("Settings", "ArchPath", "E:\\Elsewhere");
  const std::string before = DumpStore();
  RecordingBoxes boxes;
  SetMessageBoxService(&boxes);
  EXPECT_TRUE(Load(dir_ / "broken.CXC"));
  EXPECT_EQ(DumpStore(), before);
  // The second load fails in the same way but the restore is declined, so now the safety copy must
  // be found.
  boxes.yes = false;
  EXPECT_TRUE(Load(dir_ / "broken.CXC"));
  EXPECT_TRUE(fs::exists(SafetyCopy()));
}

// Pairs a test name with a function that derives the refused file from a good export. A plain
// function pointer is enough because the variants capture nothing.
struct RefusedCase {
  const char* label;
  std::string (*content)(const std::string& good);
};

class RefusedFileTest : public ConfigFileTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFileTest, IsRefusedWithTheFormatMessageAndChangesNothing) {
  FillFixture();
  FillMachineAndUser();
  const std::string good = ReadAll(kData + "config_export.CXC");
  std::string variant = GetParam().content(good);
  // The variants carry other values, so a load would show.
  size_t at = variant.find("RunRetryCount=5");
  // "RunRetryCount=5" is 15 characters long. The empty variant and the one with a NUL before the 5
  // contain no such text, hence the check for npos.
  if (at != std::string::npos) variant.replace(at, 15, "RunRetryCount=9");
  dir_.WriteFile("refused.CXC", variant);
  const std::string before = DumpStore();
  RecordingBoxes boxes;
  SetMessageBoxService(&boxes);
  EXPECT_FALSE(Load(dir_ / "refused.CXC"));
  // One box and no question: the file is turned down before the store changes, so there is nothing
  // to restore and no safety copy may remain.
  ASSERT_EQ(boxes.texts.size(), 1u);
  MyCString expected;
  expected.Format(LoadStr(2715), Win(dir_ / "refused.CXC").c_str());
  EXPECT_EQ(boxes.texts[0], expected.str());
  EXPECT_EQ(boxes.types[0], static_cast<UINT>(MB_ICONSTOP));
  EXPECT_EQ(DumpStore(), before);
  EXPECT_FALSE(fs::exists(SafetyCopy()));
}

std::string WithLf(const std::string& good) {
  std::string out;
  for (char c : good)
    if (c != '\r') out += c;
  return out;
}
std::string Empty(const std::string&) { return ""; }
// Replaces the first line only; the text from its line end onward is kept, so the refusal can only
// come from the identifier.
std::string WrongIdentifier(const std::string& good) {
  return "-- Chronoarchive Registry Configuration -- " + good.substr(good.find("\r\n"));
}
// Ten characters into the name leaves the file ending in "Keep_Zeith", in the middle of a line and
// without the sections that follow.
std::string Truncated(const std::string& good) { return good.substr(0, good.find("Keep_Zeithorizont=") + 10); }
// A NUL inside a value would cut it short unseen.
std::string WithNul(const std::string& good) {
  // "RunRetryCount=" has 14 characters, so the NUL lands directly before the 5 and a reader that
  // stops at a NUL would see an empty value.
  std::string out = good;
  out.insert(out.find("RunRetryCount=") + 14, 1, '\0');
  return out;
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFileTest,
                         ::testing::Values(RefusedCase{"LfLineEnds", WithLf}, RefusedCase{"Empty", Empty},
                                           RefusedCase{"WrongIdentifier", WrongIdentifier},
                                           RefusedCase{"Truncated", Truncated}, RefusedCase{"NulByte", WithNul}),
                         [](const auto& info) { return std::string(info.param.label); });

// A file that cannot be opened gets another message than one with a wrong format. Only a part of
// the text is compared.
TEST_F(ConfigFileTest, MissingFileGivesTheOpenMessage) {
  FillFixture();
  const std::string before = DumpStore();
  RecordingBoxes boxes;
  SetMessageBoxService(&boxes);
  EXPECT_FALSE(Load(dir_ / "missing.CXC"));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find("The file could not be loaded."), std::string::npos);
  EXPECT_EQ(DumpStore(), before);
}

TEST_F(ConfigFileTest, OtherParameterSetAsksAndNoChangesNothing) {
  // The file is exported while set 3 is current, then the program switches to set 0. The
  // difference between the two numbers raises the question, and answering No still makes Load
  // return TRUE.
  App().parSet = 3;
  FillFixture();
  const std::string file3 = Export("set3.CXC");
  App().parSet = 0;
  FillFixture();
  const std::string before = DumpStore();
  RecordingBoxes boxes;
  boxes.yes = false;
  SetMessageBoxService(&boxes);
  EXPECT_TRUE(Load(dir_ / "set3.CXC"));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0],
            "The configuration in the file has been stored from ParSet number 3.\nCurrently, you are working with "
            "ParSet 0.\n\nDo you really want to transfer the configuration for the current ParSet 0?");
  EXPECT_EQ(DumpStore(), before);
}

// The TLS mode travels with its connection: "plain FTP allowed" is written where the user set it
// and loaded back; a connection loaded without it requires TLS (and checks the certificate),
// whatever the store held before.
TEST_F(ConfigFileTest, TlsModeTravelsWithItsConnection) {
  FillFixture();
  N("FTP001", "PlainFtpAllowed", 1);
  const std::string text = Export("tls.CXC");
  EXPECT_NE(text.find("\r\nMaxActiveFTPConnections=3\r\nPlainFtpAllowed=1\r\n"), std::string::npos) << text;
  // Equal first and last positions mean the name occurs once, given that the line above has found
  // it.
  EXPECT_EQ(text.find("PlainFtpAllowed"), text.rfind("PlainFtpAllowed"));  // only where it was set
  RecordingBoxes boxes;
  SetMessageBoxService(&boxes);
  ClearStore();
  EXPECT_TRUE(Load(dir_ / "tls.CXC"));
  EXPECT_EQ(GetParSetRegistryInt(0, "FTP001", "PlainFtpAllowed", -7), 1);
  // -7 is the default passed in, so reading it back means the value is absent, not stored as 0.
  EXPECT_EQ(GetParSetRegistryInt(0, "FTP000", "PlainFtpAllowed", -7), -7);

  // Puts looser settings into the store before loading a file that names neither value. Both must
  // be gone afterwards, so that a connection cannot inherit them from what stood there before.
  N("FTP000", "PlainFtpAllowed", 1);
  N("FTP000", "CheckCertificate", 0);
  dir_.WriteFile("without.CXC", ReadAll(kData + "config_export.CXC"));
  EXPECT_TRUE(Load(dir_ / "without.CXC"));
  EXPECT_EQ(GetParSetRegistryInt(0, "FTP000", "PlainFtpAllowed", -7), -7);
  EXPECT_EQ(GetParSetRegistryInt(0, "FTP000", "CheckCertificate", -7), -7);  // the certificate is checked
  EXPECT_EQ(GetParSetRegistryInt(0, "FTP001", "PlainFtpAllowed", -7), -7);
  EXPECT_EQ(GetParSetRegistryString(0, "FTP001", "Address", "").str(), "ftp.example.org");
}

// Every value a connection record stores leaves with the export and comes back with the load,
// each one changed from its default in turn. The table holds every value the store gets.
TEST_F(ConfigFileTest, EveryValueOfAConnectionRoundTrips) {
  // The hooks are process-wide and must be taken off again at the end of the test.
  SetFtpAppHooks(StoredPasswordFtpHooks());
  const auto base = [] {
    FtpConnectionRecord r;
    r.Index = 1;
    r.ConnectionName = "Offsite";
    r.Address = "ftp.example.org";
    r.UserName = "archive";
    r.Password = "pw";
    return r;
  };
  // The text serves as the trace label and also as the name of a known registry value. A value
  // newly stored for a connection therefore needs a case here, or the check for leftover names
  // fails.
  struct Case {
    const char* value;
    void (*change)(FtpConnectionRecord&);
  };
  const Case cases[] = {
      {"none changed", [](FtpConnectionRecord&) {}},
      {"Index", [](FtpConnectionRecord& r) { r.Index = 42; }},
      {"ConnectionName", [](FtpConnectionRecord& r) { r.ConnectionName = "Keller; Schrank=2"; }},
      {"Address", [](FtpConnectionRecord& r) { r.Address = "ftp://10.1.2.3:2121"; }},
      {"UserName", [](FtpConnectionRecord& r) { r.UserName = "user@host"; }},
      {"Password", [](FtpConnectionRecord& r) { r.Password = "p=ss;wörd"; }},
      {"MaxActiveFTPConnections", [](FtpConnectionRecord& r) { r.MaxActiveFTPConnections = 3; }},
      {"CheckCertificate", [](FtpConnectionRecord& r) { r.CheckCertificate = FALSE; }},
      {"PlainFtpAllowed", [](FtpConnectionRecord& r) { r.PlainFtpAllowed = TRUE; }},
  };
  RecordingBoxes boxes;
  SetMessageBoxService(&boxes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ClearStore();
    FtpConnectionRecord record = base();
    c.change(record);
    PutFtpConnectionRecord(record);
    SaveFtpConnections();
    // Collects the names actually stored and removes those the table knows; whatever is left has
    // no case. The failure message reads the first leftover only when the set is not empty.
    std::set<std::string> names;
    WalkRegistry(HKEY_CURRENT_USER, "Software\\Talvo\\" + GetAppKeyName(0, FALSE).str() + "\\FTP000", [](const std::string&) {},
                 [&](const std::string&, const std::string& name, DWORD, const std::string&) { names.insert(name); });
    names.erase("ActiveConnections");  // the sessions open now, no setting
    for (const Case& other : cases) names.erase(other.value);
    EXPECT_TRUE(names.empty()) << "a value the table lacks: " << *names.begin();
    // Compared first with the record itself, to show that saving kept all of it, and again after
    // the export, clearing and load.
    const std::string stored = StoredFtpConnectionText(record.Index);
    EXPECT_EQ(stored, StoredFtpConnectionText(record));
    Export("connection.CXC");
    ClearStore();
    ASSERT_TRUE(Load(dir_ / "connection.CXC"));
    EXPECT_EQ(StoredFtpConnectionText(record.Index), stored);
    // Takes the connection away again so that the next case starts without it; clearing the store
    // happens at the top of the loop.
    RemoveTestFtpConnection(record.Index);
  }
  EXPECT_TRUE(boxes.texts.empty());
  SetFtpAppHooks({});
}

TEST_F(ConfigFileTest, LoadingRemovesWhatTheFileLeavesOut) {
  FillFixture();
  // Extra jobs, an extra EP value and a schedule under the second job are in the store but not in
  // the file, so they must not outlive the load.
  S("Path002", "SourcePath", "E:\\three");
  S("Path003", "SourcePath", "E:\\four");
  S("Path004", "SourcePath", "E:\\five");
  N("Schedule000", "ArchState", 3);
  dir_.WriteFile("short.CXC", ReadAll(kData + "config_export.CXC"));
  S("Settings", "EP02", "77");
  N("Path001\\Schedule000", "Target", 2);
  RecordingBoxes boxes;
  SetMessageBoxService(&boxes);
  // The file has two jobs: its terminator ends the list; the schedule key is replaced.
  EXPECT_TRUE(Load(dir_ / "short.CXC"));
  EXPECT_EQ(GetParSetRegistryString(0, "Path002", "SourcePath", "<none>").str(), "<none>");
  // The result is 0 and not the default -7: the schedule is written anew with its starting value,
  // whereas the job's leftover schedule below is gone altogether.
  EXPECT_EQ(GetParSetRegistryInt(0, "Schedule000", "ArchState", -7), 0);
  EXPECT_EQ(GetParSetRegistryString(0, "Settings", "EP02", "<none>").str(), "<none>");
  EXPECT_EQ(GetParSetRegistryInt(0, "Path001\\Schedule000", "Target", -7), -7);
}

}  // namespace

namespace {

// The ranges a loaded value is held to, as the programs that read the values give them a
// meaning (a page may offer less): each end loads, one past it refuses the whole file.
TEST_F(ConfigFileTest, EachValueLoadsOverItsWholeRangeAndNotOnePast) {
  // The numeric values also index the tables and the section names below, so all three must keep
  // the same order.
  enum Kind { kSettings, kSchedule, kJob };
  struct Range {
    Kind kind;
    const char* name;
    // Wider than int, so that one past INT_MAX can be formed without overflow.
    long long low, high;
  };
  const Range ranges[] = {
      {kSettings, "ErrorLogSize", 1, kMaxLogSizeKB},  // a limit of 0 would keep no line
      {kSettings, "LimitSize", 1, kMaxLogSizeKB},
      {kSettings, "ArchLogSize", 1, kMaxLogSizeKB},
      {kSettings, "RunRetryCount", 0, INT_MAX},  // 0: no retry pass
      {kSettings, "RunRetryDelay", 0, INT_MAX},  // 0: no pause before a retry pass
      {kSchedule, "Separation", 0, INT_MAX},     // 0: every 7 days, or 1 in the pages
      {kSchedule, "DayInMonth", 0, 31},
      {kSchedule, "WeekDays", 0, 127},
      {kSchedule, "DaySelection", 0, 20},
      {kJob, "Del_AfterBackups", -1, 1000},  // -1: not set, the older name's value is taken
      {kJob, "Del_AfterDays", -1, 3000},
      {kJob, "Del_AfterMemory", -1, 10000000},
      {kJob, "Del_RestMemory", 0, 10000000},
      {kJob, "Keep_Days", -1, 10000},
      {kJob, "Keep_Backups", -1, 10000},
      {kJob, "Keep_FullBackups", -1, 1000},
      {kJob, "Keep_Zeithorizont", 0, 2000},
      {kJob, "Keep_Einzelfiles", 0, 2000},
      {kJob, "Keep_FilesMaxDays", 0, 10000},
  };
  // The table above is the program's table, value for value.
  const std::span<const ValueRange> tables[] = {SettingsValueRanges(), ScheduleValueRanges(), JobValueRanges()};
  size_t count = 0;
  for (int kind = kSettings; kind <= kJob; ++kind) {
    for (const ValueRange& r : tables[kind]) {
      ++count;
      const Range* expected = nullptr;
      for (const Range& e : ranges)
        if (e.kind == kind && MyCString(e.name) == r.name) expected = &e;
      // This finds entries of the program that the table lacks; the count after the loops finds
      // entries of the table that the program lacks.
      ASSERT_NE(expected, nullptr) << r.name;
      EXPECT_EQ(r.low, expected->low) << r.name;
      EXPECT_EQ(r.high, expected->high) << r.name;
    }
  }
  EXPECT_EQ(count, std::size(ranges));

  const std::string exported = ReadAll(kData + "config_export.CXC");
  // The file with `line` in `section` in place of the value's own line there.
  auto with = [&](const std::string& section, const std::string& name, const std::string& line) {
    std::string text = exported;
    // The line break, brackets and name make up the header: for Path000 that is 11 characters,
    // size 7 plus 4. start thus points at the line break after the bracket, and start + 2 is where
    // the section's first line begins.
    const size_t header = text.find("\r\n[" + section + "]\r\n");
    EXPECT_NE(header, std::string::npos) << section;
    const size_t start = header + section.size() + 4;
    const size_t end = text.find("\r\n[", start);
    // The line feed before the name keeps a longer name with the same ending from matching. Old
    // lines are removed first, so the value under test stands only once; a section that lacked the
    // value simply gains it.
    for (size_t at = text.find("\n" + name + "=", start - 1); at < end; at = text.find("\n" + name + "=", start - 1))
      text.erase(at + 1, text.find("\r\n", at) + 1 - at);
    text.insert(start + 2, line + "\r\n");
    return text;
  };
  for (const Range& r : ranges) {
    const char* sections[] = {"Settings", "Schedule000", "Path000"};
    std::vector<std::string> places{sections[r.kind]};
    // The schedule ranges hold for a job's full-backup schedules too, so these values are tried in
    // both places.
    if (r.kind == kSchedule) places.push_back("Path000\\Schedule000");
    for (const std::string& section : places) {
      // For DayInMonth this gives 0 and 31, which must load, then -1 and 32, which must be
      // refused.
      for (long long value : {r.low, r.high, r.low - 1, r.high + 1}) {
        const bool inside = value >= r.low && value <= r.high;
        const std::string line = std::string(r.name) + "=" + std::to_string(value);
        SCOPED_TRACE(section + ": " + line);
        ClearStore();
        // A marker in the store: an accepted value must replace it, and after a refusal it must
        // still be there.
        N(section.c_str(), r.name, 12345);
        dir_.WriteFile("range.CXC", with(section, r.name, line));
        RecordingBoxes boxes;
        SetMessageBoxService(&boxes);
        Load(dir_ / "range.CXC");
        // The boxes object ends with this pass of the loop, so the service is taken off before the
        // pointer becomes invalid.
        SetMessageBoxService(nullptr);
        if (inside) {
          EXPECT_EQ(LastConfigLoadOutcome(), ConfigLoadOutcome::Loaded);
          EXPECT_EQ(GetParSetRegistryInt(0, section.c_str(), r.name, 12345), value);
          EXPECT_TRUE(boxes.texts.empty()) << (boxes.texts.empty() ? "" : boxes.texts[0]);
          continue;
        }
        EXPECT_EQ(LastConfigLoadOutcome(), ConfigLoadOutcome::NotLoaded);
        EXPECT_EQ(GetParSetRegistryInt(0, section.c_str(), r.name, 0), 12345);
        ASSERT_EQ(boxes.texts.size(), 1u);
        // The message must name the section, the line as written and the allowed range, so that
        // the user can find the value in the file.
        EXPECT_NE(boxes.texts[0].find("[" + section + "] " + line + " (allowed: "), std::string::npos)
            << boxes.texts[0];
      }
    }
  }
}

TEST_F(ConfigFileTest, DriveMarkIsTakenOnlyInPortableMode) {
  std::string text = ReadAll(kData + "config_export_portable.CXC");
  // Loaded outside portable mode into parameter set 3: "#:" stays as it is.
  App().parSet = 3;
  App().profileName = GetAppKeyName(3, FALSE);
  dir_.WriteFile("p.CXC", text);
  RecordingBoxes boxes;
  SetMessageBoxService(&boxes);
  EXPECT_TRUE(Load(dir_ / "p.CXC"));
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_EQ(GetParSetRegistryString(3, "Path000", "SourcePath", "").str(), "#:\\Daten\\Projekte");
  EXPECT_FALSE(ConfigFile().portablePasswords.load());
}

TEST_F(ConfigFileTest, FileWithoutParameterSetCountsAsSetZero) {
  // The expected export's tag has no ParSet part. With set 2 current it must still raise the
  // question, naming set 0, and the declined load must leave set 2 without the job.
  App().parSet = 2;
  App().profileName = GetAppKeyName(2, FALSE);
  dir_.WriteFile("zero.CXC", ReadAll(kData + "config_export.CXC"));
  RecordingBoxes boxes;
  boxes.yes = false;
  SetMessageBoxService(&boxes);
  EXPECT_TRUE(Load(dir_ / "zero.CXC"));
  ASSERT_EQ(boxes.texts.size(), 1u);
  // rfind with start position 0 can match only at the beginning, so this checks how the message
  // starts.
  EXPECT_EQ(boxes.texts[0].rfind("The configuration in the file has been stored from ParSet number 0.", 0), 0u);
  EXPECT_EQ(GetParSetRegistryString(2, "Path000", "SourcePath", "<none>").str(), "<none>");
}

}  // namespace
