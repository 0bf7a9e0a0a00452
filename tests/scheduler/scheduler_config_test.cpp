// The scheduler's export of a client's configuration and the import of what a client sends
// back, on the test's own registry files.
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "scheduler/client_path.h"
#include "scheduler/scheduler_config.h"
#include "scheduler_fixture.h"
#include "settings/job_bit_names.h"
#include "support/drive_form.h"
#include "support/registry_dump.h"
#include "support/tree_paths.h"

namespace {

namespace fs = std::filesystem;

// Runs the scheduler's configuration export and import against a registry store and files that
// belong to the test. A test seeds jobs, schedules and connections, then either checks the text
// Export returns or hands Import a file and reads the store back through Text and Number. Where an
// import has to leave values alone, DumpAll is taken before and after and the two lists are
// compared, so the seeding must be finished before the first dump. The inherited host records
// display commands, which shows whether an import announced itself.
const char* const kMachineSettingsKey = "Software\\Talvo\\Chronoarchive\\Settings\\";

// Every value of the store as a "path|name=kind:data" line, sorted.
std::vector<std::string> DumpAll() {
  std::vector<std::string> out;
  // The path, the name, the type number and the data all go into the line, so a value that changes
  // only its type still counts as a difference.
  auto onValue = [&out](const std::string& path, const std::string& name, DWORD type, const std::string& data) {
    out.push_back(path + "|" + name + "=" + std::to_string(type) + ":" + data);
  };
  // The callback for keys does nothing, so the dump compares values; a key without values adds no
  // line. Both roots are walked because an import file has sections for the current user as well
  // as for the local machine.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) WalkRegistry(root, "", [](const std::string&) {}, onValue);
  // Sorted order is a precondition of std::set_difference, which the refusal test runs on two of
  // these dumps.
  std::sort(out.begin(), out.end());
  return out;
}

class SchedulerConfigTest : public SchedulerTest {
 protected:
  // A fixed clock keeps whatever the export derives from the time the same in each run, which a
  // comparison byte for byte depends on.
  SchedulerConfigTest() { SetNow(2026, 6, 10, 14, 30, 5); }

  std::string Path(const char* name) const { return dir_ / name; }
  // The functions under test take the drive form, while the test reads and writes the same file by
  // its plain path.
  MyCString DrivePath(const char* name) const { return DriveForm(Path(name)); }
  // A client of -1 asks for the whole parameter set, 0 and above for one client's share. A failed
  // save is recorded by the EXPECT and the read still follows, so the test may report a second
  // failure from the same cause.
  std::string Export(int parSet, int client, const MyCString& computer = "PC1") {
    EXPECT_TRUE(SaveSchedulerConfiguration(DrivePath("out.CXC"), client, parSet, computer));
    return TempDir::ReadFile(Path("out.CXC"));
  }
  BOOL Import(const std::string& content, int parSet, int client, SchedulerImportReport* report = nullptr) {
    dir_.WriteFile("in.CXC", content);
    return LoadSchedulerConfiguration(DrivePath("in.CXC"), client, parSet, "PC1", host, report);
  }
  // SourcePath and Bezeichnung are enough for a job here: JobNames later finds the job in an
  // export by its Bezeichnung line.
  static void Job(int parSet, int job, const char* source, const char* name) {
    WriteParSetRegistryString(parSet, MakePathName(job), "SourcePath", source, FALSE);
    WriteParSetRegistryString(parSet, MakePathName(job), "Bezeichnung", name, FALSE);
  }
  // The number is the job's position in the client's own list, not in the machine's: SentTo(0, 4,
  // 2, 1) makes the machine's job 4 the job 1 of client 2.
  static void SentTo(int parSet, int job, int client, int number) {
    WriteParSetRegistryInt(parSet, MakePathName(job), MakeSentToClientKeyName(client), number, FALSE);
  }
  // The default tells an absent value from one stored as an empty text.
  static std::string Text(int parSet, const MyCString& key, const char* name) {
    return GetParSetRegistryString(parSet, key, name, "<none>").str();
  }
  // -99 is a number no test here stores, so reading it back means the value is absent.
  static int Number(int parSet, const MyCString& key, const char* name) {
    return GetParSetRegistryInt(parSet, key, name, -99);
  }
  // The Bezeichnung lines of the file's job sections, in file order.
  static std::vector<std::string> JobNames(const std::string& file) {
    std::vector<std::string> names;
    // The search text starts with the line break, so the name counts only at the start of a line
    // and not as the tail of a longer one.
    for (size_t pos = file.find("\r\nBezeichnung="); pos != std::string::npos; pos = file.find("\r\nBezeichnung=", pos + 1)) {
      // 14 is the length of the search text: two characters of line break, eleven of the name and
      // the equals sign.
      const size_t start = pos + 14;
      names.push_back(file.substr(start, file.find("\r\n", start) - start));
    }
    return names;
  }
};

// Parameter set 3 as a client sees it: a full file, byte for byte.
TEST_F(SchedulerConfigTest, ExportForAClientMatchesTheCheckedInFile) {
  const int p = 3;
  WriteParSetRegistryInt(p, "Settings", "ClientFlags", 2, FALSE);
  WriteParSetRegistryInt(p, "Settings", "GenFlags", 5, FALSE);
  WriteParSetRegistryInt(p, "Settings", "ScriptDelay", 7, FALSE);
  WriteParSetRegistryString(p, "Settings", "ScriptPreCommands", "a\r\n\r\nb", FALSE);
  WriteParSetRegistryString(p, "Settings", "VP", "41 42 43", FALSE);
  WriteParSetRegistryString(p, "Settings", "EP00", "44 45", FALSE);
  WriteParSetRegistryInt(p, "Settings", "HideDialogs2", 3, FALSE);
  // This value goes into parameter set 0, although the export below is made of set 3.
  WriteParSetRegistryInt(0, "Settings", "NoRepeatShutdownCopy", 1, FALSE);
  // Jobs 0 and 2 never get a number for client 2. They are there so that the export has something
  // to leave out before and between the client's jobs.
  Job(p, 0, "C:\\Skipped", "skipped");
  Job(p, 1, "D:\\Data", "first");
  Job(p, 2, "C:\\Other", "other");
  Job(p, 3, "C:\\Docs", "second");
  SentTo(p, 1, 2, 0);
  SentTo(p, 3, 2, 1);
  WriteParSetRegistryString(p, MakePathName(1), "ClientSourcePath", "\\\\NAS\\data", FALSE);
  // Derived from the DestPath below: D:\Backup on computer PC1 becomes \\PC1\D$\Backup. The stored
  // text differs from that only in the case of the computer name.
  WriteParSetRegistryString(p, MakePathName(1), "ClientDestPath", "\\\\pc1\\D$\\Backup", FALSE);  // the default
  WriteParSetRegistryString(p, MakePathName(1), "DestPath", "D:\\Backup", FALSE);
  WriteParSetRegistryString(p, MakePathName(1), MakeExcludeName(0), "*.tmp", FALSE);
  // These two schedules lie below the job's own key; the WriteSchedule call further down fills one
  // of the parameter set itself.
  WriteParSetRegistryInt(p, MakePathName(1) + "\\" + MakeScheduleName(0), "Target", 1, FALSE);
  WriteParSetRegistryInt(p, MakePathName(1) + "\\" + MakeScheduleName(1), "Target", 2, FALSE);
  WriteSchedule(p, 0, {{"Target", 1}, {"TimeSelection", 2}, {"Time", "08:00"}, {"NotRedo", 1}});
  WriteParSetRegistryInt(p, MakeScheduleName(0), GetPathBitsNotActiveName(0), 5, FALSE);
  WriteParSetRegistryInt(p, MakeScheduleName(0), GetPathBitsNotActiveName(1), 6, FALSE);
  WriteParSetRegistryInt(p, MakeFTPName(0), "Index", 0, FALSE);
  WriteParSetRegistryString(p, MakeFTPName(0), "Address", "ftp.example:21", FALSE);
  WriteParSetRegistryString(p, MakeFTPName(0), "Password", "46 47", FALSE);
  for (int m : {0, 1}) WriteParSetRegistryInt(p, MyCString("Media\\M00") + IntToString(m), "Index", m, FALSE);

  const std::string file = Export(p, 2);
  // An intended change of the export format needs the checked-in file changed with it, as one
  // differing byte or line end fails here.
  EXPECT_EQ(file, TempDir::ReadFile(tree::Source() + "/tests/scheduler/data/client_export_set3.CXC"));
  // The mask keeps the nine read, write and execute bits, so the file must have mode 0600: its
  // owner alone may read or write it.
  EXPECT_EQ(fs::status(Path("out.CXC")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// No password of any kind goes into a client's file.
TEST_F(SchedulerConfigTest, ExportHoldsNoPassword) {
  Job(0, 0, "C:\\Data", "job");
  WriteParSetRegistryString(0, "Settings", "VP", "vp-secret", FALSE);
  WriteParSetRegistryString(0, "Settings", "EP00", "ep-secret", FALSE);
  // With this option set the export still has to leave the passwords out, so the test covers the
  // case in which the settings ask for them.
  WriteParSetRegistryInt(0, "Settings", "GenFlags", 1 << 17, FALSE);  // the include-passwords option
  WriteParSetRegistryInt(0, MakeFTPName(0), "Index", 0, FALSE);
  WriteParSetRegistryString(0, MakeFTPName(0), "Password", "ftp-secret", FALSE);
  const std::string file = Export(0, -1);
  // The first three texts catch a password under whatever name it is written, the last three catch
  // the value names themselves, even with other data behind them.
  for (const char* secret : {"vp-secret", "ep-secret", "ftp-secret", "\r\nVP=", "\r\nEP00=", "\r\nPassword="})
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
  EXPECT_TRUE(file.ends_with("\r\n[OldDirs]\r\n\r\n[LocalMachine]\r\n"));
}

// Which jobs a client gets, by their numbers for the client (missing: -1).
TEST_F(SchedulerConfigTest, ExportTakesTheJobsNumberedForTheClientInOrder) {
  // The index in numbers is the machine's job and the entry its number for client 2. {-1, 0, -1,
  // 1} gives job 1 the number 0 and job 3 the number 1, so both go out, in that order. In {1, 0}
  // job 0 comes first but carries 1 where 0 is due; it is left out and job 1 follows with 0.
  struct Case {
    std::vector<int> numbers;
    int client;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{-1, 0, -1, 1}, 2, {"job1", "job3"}},
      {{1, 0}, 2, {"job1"}},  // the first is out of order and left out
      {{-1, -1}, 2, {}},
      {{-1, 5}, -1, {"job0", "job1"}},
  };
  for (const Case& c : cases) {
    // Without this the jobs of the case before would stay: the first case writes four, the second
    // only two, and jobs 2 and 3 would still be in the store.
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, GetParSetKeyPath(0));
    for (size_t j = 0; j < c.numbers.size(); ++j) {
      const std::string name = "job" + std::to_string(j);
      Job(0, static_cast<int>(j), "C:\\Data", name.c_str());
      // The number is stored for client 2 in each case. The last case exports for client -1, where
      // the numbers do not matter: job0 has none, job1 has 5, and both are expected.
      if (c.numbers[j] >= 0) SentTo(0, static_cast<int>(j), 2, c.numbers[j]);
    }
    const std::string file = Export(0, c.client);
    EXPECT_EQ(JobNames(file), c.expected);
    // The list of jobs ends with a section whose source is empty, numbered one past the last job:
    // two jobs end with Path002, none at all with Path000.
    const std::string closing = "\r\n[" + std::string(MakePathName(static_cast<int>(c.expected.size()))) + "]\r\nSourcePath=\r\n";
    EXPECT_NE(file.find(closing), std::string::npos);
  }
}

TEST_F(SchedulerConfigTest, ExportThatCannotBeWrittenFails) {
  // An ordinary file stands where the path needs a folder, so opening fails for any user, root
  // included; taking away permissions would not stop root.
  dir_.WriteFile("blocker", "");
  EXPECT_FALSE(SaveSchedulerConfiguration(DrivePath("blocker") + "\\out.CXC", -1, 0, "PC1"));
}

// What could run a command, reach the machine's logs and copies or carry a password is
// refused line by line; the rest is loaded.
TEST_F(SchedulerConfigTest, ImportRefusesUnsafeLinesAndLoadsTheRest) {
  const int p = 4;
  // Most of these seeded values have a line in the file that tries to replace them, so an accepted
  // line would show up as a changed value and not just as a new one.
  WriteParSetRegistryString(p, "Settings", "ViewerPath", "C:\\viewer", FALSE);
  WriteParSetRegistryString(p, "Settings", "ScriptPreCommands", "safe", FALSE);
  WriteParSetRegistryString(p, MakeFTPName(0), "Password", "stored", FALSE);
  WriteParSetRegistryString(p, "OldDirs", "OldDest000", "C:\\old", FALSE);
  WriteRegistryInt(HKEY_CURRENT_USER, MyCString(kMachineSettingsKey) + "PathRepeatResetTime", 11);
  // Taken after the seeding, so that the comparison at the end holds the import's own changes
  // alone.
  const std::vector<std::string> before = DumpAll();
  // Refused and acceptable lines are mixed within the sections, which shows that a refusal ends
  // neither its section nor the file. The two sections with a backslash try to reach other keys by
  // their name: if the first were followed, RunRetryCount would become 9 and not stay at 5.
  const std::string file =
      "-- Chronoarchive Registry Configuration --\r\n"
      "[Settings]\r\n"
      "ScriptDelay=1\r\nScriptPreCommands00=rm -rf /\r\nScriptPreCommands01=reboot\r\nScriptPostCommands00=x\r\n"
      "ViewerPath=/bin/sh\r\nGenLogPath=/etc\r\nCopyLogFilePath=/etc/x\r\nRecoveryLogFilePath=/x\r\n"
      "ArchLogFilePath=/x\r\nRegistryAutoSavePath=/x\r\nVP=41\r\nEP03=42\r\nNoRepeatShutdownCopy=1\r\n"
      "RunRetryCount=5\r\nArchPath=E:\\Arch\r\n"
      "[FTP000]\r\nIndex=0\r\nAddress=host:21\r\nPassword=43\r\n"
      "[OldDirs]\r\nOldDest000=C:\\elsewhere\r\n"
      "[LocalMachine-Settings]\r\nShutdownForbidden=1\r\nTempDirPath=/tmp/x\r\n"
      "[CurrentUser]\r\nPathRepeatResetTime=1\r\nTempDirPath=/tmp/y\r\n"
      "[Path000\\..\\..\\Settings]\r\nRunRetryCount=9\r\n"
      "[Schedule001\\x]\r\nTarget=1\r\n";
  SchedulerImportReport report;
  // Refused lines do not make the import fail: it returns TRUE and the report lists them.
  ASSERT_TRUE(Import(file, p, -1, &report));

  EXPECT_EQ(Number(p, "Settings", "RunRetryCount"), 5);
  EXPECT_EQ(Text(p, "Settings", "ArchPath"), "E:\\Arch");
  EXPECT_EQ(Text(p, MakeFTPName(0), "Address"), "host:21");
  // The entries follow the order of the file and give section and name without the data, so the
  // password from the file does not turn up in the report.
  const std::vector<std::string> expected = {
      "[Settings] ScriptDelay", "[Settings] ScriptPreCommands00", "[Settings] ScriptPreCommands01",
      "[Settings] ScriptPostCommands00", "[Settings] ViewerPath", "[Settings] GenLogPath",
      "[Settings] CopyLogFilePath", "[Settings] RecoveryLogFilePath", "[Settings] ArchLogFilePath",
      "[Settings] RegistryAutoSavePath", "[Settings] VP", "[Settings] EP03", "[Settings] NoRepeatShutdownCopy",
      "[FTP000] Password", "[OldDirs] OldDest000", "[LocalMachine-Settings] ShutdownForbidden",
      "[LocalMachine-Settings] TempDirPath", "[CurrentUser] PathRepeatResetTime", "[CurrentUser] TempDirPath",
      "[Path000\\..\\..\\Settings] RunRetryCount", "[Schedule001\\x] Target"};
  std::vector<std::string> refused;
  for (const MyCString& r : report.refused) refused.push_back(r.str());
  EXPECT_EQ(refused, expected);

  // Apart from the accepted values nothing changed.
  const std::vector<std::string> after = DumpAll();
  std::vector<std::string> added, removed;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  // An overwritten value would appear twice, its old line in removed and its new line in added. An
  // empty removed therefore proves that no stored value was changed or deleted.
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
  EXPECT_EQ(added.size(), 4u);  // RunRetryCount, ArchPath, FTP000 Index and Address
  EXPECT_TRUE(removed.empty());
  // A successful import queues exactly one display command; the failing imports further down must
  // queue none.
  EXPECT_EQ(host.commands, std::vector<int>{74});
}

// The TLS mode and the certificate check go out with their connection, but a client never
// allows plain FTP or an unchecked server for a connection of this machine: only a change is
// refused, the value sent out comes back unnoticed.
TEST_F(SchedulerConfigTest, ConnectionsTlsModeGoesOutButNoClientChangesIt) {
  const int p = 4;
  // Connection 0 gets an index and nothing more, connection 1 gets both values as well. The import
  // below sends the same two lines for each, so only the stored state can make the difference.
  for (int n : {0, 1}) WriteParSetRegistryInt(p, MakeFTPName(n), "Index", n, FALSE);
  WriteParSetRegistryInt(p, MakeFTPName(1), "PlainFtpAllowed", 1, FALSE);
  WriteParSetRegistryInt(p, MakeFTPName(1), "CheckCertificate", 0, FALSE);
  const std::string file = Export(p, -1);
  EXPECT_NE(file.find("[FTP001]\r\nIndex=1\r\n"), std::string::npos);
  EXPECT_NE(file.find("\r\nPlainFtpAllowed=1\r\nCheckCertificate=0\r\n"), std::string::npos) << file;
  // First and last position are equal when the name occurs once. Connection 0, which has no such
  // value stored, therefore gets no line for it.
  for (const char* only : {"PlainFtpAllowed", "CheckCertificate"}) EXPECT_EQ(file.find(only), file.rfind(only)) << only;

  SchedulerImportReport report;
  ASSERT_TRUE(Import("-- Chronoarchive Registry Configuration --\r\n"
                     "[FTP000]\r\nIndex=0\r\nPlainFtpAllowed=1\r\nCheckCertificate=0\r\n"
                     "[FTP001]\r\nIndex=1\r\nPlainFtpAllowed=1\r\nCheckCertificate=0\r\n",
                     p, -1, &report));
  // Still absent: the refused line did not create the value either.
  EXPECT_EQ(Number(p, MakeFTPName(0), "PlainFtpAllowed"), -99);
  EXPECT_EQ(Number(p, MakeFTPName(0), "CheckCertificate"), -99);
  EXPECT_EQ(Number(p, MakeFTPName(1), "PlainFtpAllowed"), 1);
  EXPECT_EQ(Number(p, MakeFTPName(1), "CheckCertificate"), 0);
  // Four lines came in and two are reported. Those for connection 1 match what is stored, so they
  // are no change.
  ASSERT_EQ(report.refused.size(), 2u);
  EXPECT_EQ(report.refused[0].str(), "[FTP000] PlainFtpAllowed");
  EXPECT_EQ(report.refused[1].str(), "[FTP000] CheckCertificate");
}

// Client 2 shares the machine's jobs 1 and 4 as its jobs 0 and 1.
TEST_F(SchedulerConfigTest, ImportMapsAClientsJobsToTheMachinesJobs) {
  for (int j = 0; j < 5; ++j) Job(0, j, ("C:\\Job" + std::to_string(j)).c_str(), "old");
  SentTo(0, 1, 2, 0);
  SentTo(0, 4, 2, 1);
  // Five schedules are stored for this job while the file brings two, so the import has three to
  // remove.
  for (int s = 0; s < 5; ++s) WriteParSetRegistryInt(0, MakePathName(4) + "\\" + MakeScheduleName(s), "Target", 1, FALSE);
  // The closing section Path002 has an empty source and only ends the list. Were it taken for a
  // job, it could clear the source of one of the machine's jobs.
  const std::string file =
      "-- Chronoarchive Registry Configuration --\r\n"
      "[Path000]\r\nSourcePath=C:\\Job1\r\nBezeichnung=zero\r\n"
      "[Path001]\r\nSourcePath=D:\\Data\r\nBezeichnung=one\r\nClientSourcePath=\r\nExclude000=*.bak\r\nExclude\\x=1\r\n"
      "[Path001\\Schedule000]\r\nTarget=3\r\n[Path001\\Schedule001]\r\nTarget=4\r\n"
      "[Path002]\r\nSourcePath=\r\n";
  ASSERT_TRUE(Import(file, 0, 2));
  EXPECT_EQ(Text(0, MakePathName(1), "Bezeichnung"), "zero");
  EXPECT_EQ(Text(0, MakePathName(4), "Bezeichnung"), "one");
  EXPECT_EQ(Text(0, MakePathName(4), "SourcePath"), "D:\\Data");
  // The file sends ClientSourcePath empty; the default is built from the new source D:\Data and
  // the computer PC1.
  EXPECT_EQ(Text(0, MakePathName(4), "ClientSourcePath"), "\\\\PC1\\D$\\Data");  // the default
  EXPECT_EQ(Text(0, MakePathName(4), "Exclude000"), "*.bak");
  // The value name Exclude\x holds a backslash and must not open a key below the job.
  EXPECT_FALSE(ExistsRegistryKey(HKEY_CURRENT_USER, GetParSetKeyPath(0) + MakePathName(4) + "\\Exclude"));
  EXPECT_EQ(Number(0, MakePathName(4) + "\\" + MakeScheduleName(0), "Target"), 3);
  EXPECT_EQ(Number(0, MakePathName(4) + "\\" + MakeScheduleName(1), "Target"), 4);
  // The file's two schedules replace the job's whole set: 0 and 1 carry the new targets, and those
  // from 2 on are gone.
  EXPECT_FALSE(ExistsRegistryKey(HKEY_CURRENT_USER, GetParSetKeyPath(0) + MakePathName(4) + "\\" + MakeScheduleName(2)));
  for (int j : {0, 2, 3}) EXPECT_EQ(Text(0, MakePathName(j), "Bezeichnung"), "old");
  EXPECT_EQ(Text(0, MakePathName(2), "SourcePath"), "C:\\Job2");  // no job lost its source
}

TEST_F(SchedulerConfigTest, ImportMergesGenFlagsWithTheBitsThatStayLocal) {
  struct Case {
    int registry, file, clientFlags, expected;
  };
  // The result is the registry's value under the mask 0x000F0063 joined with the file's value
  // outside it. Registry -1 and file 0 leave just the mask; registry 0 and file -1 leave its
  // complement. ClientFlags 2 adds bit 0x8 to the mask, hence 0x000F006B. The include-passwords
  // option, 1 << 17, lies inside the mask.
  const Case cases[] = {
      {-1, 0, 0, 0x000F0063},  // the kept bits, and the include-passwords option never comes from outside
      {-1, 0, 2, 0x000F006B},
      {0, -1, 0, static_cast<int>(~0x000F0063u)},
  };
  for (const Case& c : cases) {
    WriteParSetRegistryInt(0, "Settings", "GenFlags", c.registry, FALSE);
    WriteParSetRegistryInt(0, "Settings", "ClientFlags", c.clientFlags, FALSE);
    ASSERT_TRUE(Import("--\r\n[Settings]\r\nGenFlags=" + std::to_string(c.file) + "\r\nClientFlags=7\r\n", 0, -1));
    EXPECT_EQ(Number(0, "Settings", "GenFlags"), c.expected);
    // The file sends ClientFlags=7 each time, and the stored value has to survive it; it also
    // decides which bits of GenFlags stay.
    EXPECT_EQ(Number(0, "Settings", "ClientFlags"), c.clientFlags);
  }
  // Relies on the value the last case left in the store. A text that is no number is skipped
  // without failing the import; if it were read as 0, the merge would give 0, since the stored
  // value has no bit inside the mask.
  ASSERT_TRUE(Import("--\r\n[Settings]\r\nGenFlags=x\r\n", 0, -1));
  EXPECT_EQ(Number(0, "Settings", "GenFlags"), static_cast<int>(~0x000F0063u));
}

// A registry write that fails half-way puts everything back.
TEST_F(SchedulerConfigTest, ImportFailingHalfWayLeavesTheStoreAsBefore) {
  Job(0, 0, "C:\\Data", "kept");
  WriteParSetRegistryInt(0, "Settings", "RunRetryCount", 3, FALSE);
  WriteSchedule(0, 0, {{"Target", 1}, {"Time", "08:00"}});
  const std::vector<std::string> before = DumpAll();
  const std::string longNumber(300, '1');
  // The section that cannot be written comes last, so the three changes before it are the ones to
  // be undone. Its key name has 308 characters, while the Windows registry allows 255.
  const std::string file = "--\r\n[Settings]\r\nRunRetryCount=8\r\n[Schedule000]\r\nTarget=2\r\n[Path000]\r\nBezeichnung=new\r\n"
                           "[Schedule" + longNumber + "]\r\nTarget=1\r\n";
  EXPECT_FALSE(Import(file, 0, -1));
  EXPECT_EQ(DumpAll(), before);
  EXPECT_TRUE(host.commands.empty());
  // A file that does not exist fails as well, here with no report to fill.
  EXPECT_FALSE(LoadSchedulerConfiguration(DrivePath("missing.CXC"), -1, 0, "PC1", host, nullptr));
}

// Schedule values no rule may hold, settings outside their ranges and numbers beyond an int
// refuse the whole file, from a client and for a whole parameter set alike: nothing changes,
// and the report names the file, the line and the value.
TEST_F(SchedulerConfigTest, ImportRefusesValuesOutOfRange) {
  Job(2, 0, "C:\\Data", "kept");
  // Client 0 needs a job of its own, so that the Path000 sections below have a job to map to in
  // the client's import too.
  SentTo(2, 0, 0, 0);
  WriteSchedule(2, 0, {{"Target", 1}, {"Separation", 3}});
  // Several entries sit just past a limit, such as 32 for 0 to 31 or 4194304 for at most 4194303.
  // 18446744073709551617 is 2^64 + 1: arithmetic that wraps at 64 bits would make it 1, which is
  // in range, so the overflow itself has to be noticed.
  const struct {
    const char* section;
    const char* line;
    const char* error;
  } cases[] = {
      {"Schedule000", "Separation=-1", "[Schedule000] Separation=-1 (allowed: 0 or more)"},
      {"Schedule001", "Separation=-2147483648", "[Schedule001] Separation=-2147483648 (allowed: 0 or more)"},
      {"Schedule000", "DayInMonth=32", "[Schedule000] DayInMonth=32 (allowed: 0 to 31)"},
      {"Schedule000", "WeekDays=-1", "[Schedule000] WeekDays=-1 (allowed: 0 to 127)"},
      {"Schedule000", "DaySelection=21", "[Schedule000] DaySelection=21 (allowed: 0 to 20)"},
      {"Path000\\Schedule000", "Separation=-7", "[Path000\\Schedule000] Separation=-7 (allowed: 0 or more)"},
      {"Settings", "ErrorLogSize=0", "[Settings] ErrorLogSize=0 (allowed: 1 to 4194303)"},
      {"Settings", "ErrorLogSize=-", "[Settings] ErrorLogSize=- (allowed: 1 to 4194303)"},
      {"Settings", "LimitSize=4194304", "[Settings] LimitSize=4194304 (allowed: 1 to 4194303)"},
      {"Settings", "RunRetryDelay=-1", "[Settings] RunRetryDelay=-1 (allowed: 0 or more)"},
      {"Settings", "GenFlags=18446744073709551617",
       "[Settings] GenFlags=18446744073709551617 (allowed: -2147483648 to 2147483647)"},
      {"Path000", "Keep_Days=99999999999999999999", "[Path000] Keep_Days=99999999999999999999 (allowed: -1 to 10000)"},
      {"Path000", "Del_RestMemory=10000001", "[Path000] Del_RestMemory=10000001 (allowed: 0 to 10000000)"},
      {"Path000", "FullBackupSep=99999999999999999999",
       "[Path000] FullBackupSep=99999999999999999999 (allowed: -2147483648 to 2147483647)"},
  };
  // One dump serves all rounds, as each refused import must leave the store just as it was.
  const std::vector<std::string> before = DumpAll();
  for (const auto& c : cases) {
    for (int client : {0, -1}) {
      SCOPED_TRACE(std::string(c.line) + (client < 0 ? " (parameter set)" : " (client)"));
      // The tested line is the ninth: the header, two lines of Settings, two of Path000, the
      // section's own line, Target and DaySelection come before it. Those earlier values are valid
      // and would change the store if they were applied before the refusal.
      const std::string file = "--\r\n[Settings]\r\nRunRetryCount=8\r\n[Path000]\r\nBezeichnung=new\r\n[" +
                               std::string(c.section) + "]\r\nTarget=1\r\nDaySelection=2\r\n" + c.line + "\r\n";
      SchedulerImportReport report;
      EXPECT_FALSE(Import(file, 2, client, &report));
      EXPECT_EQ(report.error.str(), "value out of range in >" + DrivePath("in.CXC").str() + "< line 9: " + c.error);
      EXPECT_EQ(DumpAll(), before);
      EXPECT_TRUE(host.commands.empty());
    }
  }
}

}  // namespace
