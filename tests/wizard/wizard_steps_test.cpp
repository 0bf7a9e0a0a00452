// The wizard's engine: the visited steps, the step table's skips, the base buttons, the first
// five pages' rules and the job Finish creates.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fileio/path_checks.h"
#include "fileio/screen_paths.h"
#include "fileio/server_connection_edit.h"
#include "platform/volumes/volumes.h"
#include "settings/registry_access.h"
#include "support/drive_form.h"
#include "support/normal_user.h"
#include "wizard/int_stack.h"
#include "wizard/path_steps.h"
#include "wizard_fixture.h"

namespace wizard_test {
namespace {

namespace fs = std::filesystem;
using namespace wizard;

TEST(IntStackTest, PopsInReverseAndGivesMinusOneWhenEmpty) {
  CIntStack stack;
  EXPECT_EQ(stack.Pop(), -1);
  EXPECT_TRUE(stack.IsEmpty());
  for (int v : {1, 2, 3}) stack.Push(v);
  for (int v : {3, 2, 1, -1}) EXPECT_EQ(stack.Pop(), v);
  EXPECT_TRUE(stack.IsEmpty());
}

TEST(IntStackTest, AHundredThousandValuesAreFreedWithoutDeepRecursion) {
  {
    CIntStack stack;
    for (int i = 0; i < 100000; ++i) stack.Push(i);
  }  // the destructor frees them one by one
  CIntStack stack;
  for (int i = 0; i < 100000; ++i) stack.Push(i);
  stack.RemoveAll();
  EXPECT_TRUE(stack.IsEmpty());
  stack.RemoveAll();
  EXPECT_EQ(stack.Pop(), -1);
}

void StoreJob(const std::string& source, const std::string& destination) {
  JobConfiguration::View view = JobConfig().Lock();
  auto* job = new SourcePathRecord;
  job->SourcePath = source.c_str();
  job->DestPath = destination.c_str();
  view.AddJob(job);
}

TEST_F(WizardTest, TheStepTableSkipsThePagesAChoiceMakesNeedless) {
  struct Case {
    const char* name;
    bool personal;  // the source is the Personal folder
    bool ftp;
    std::vector<int> pages;
  };
  fs::create_directories(Linux("home/Documents"));
  fs::create_directories(Linux("src"));
  WriteAppProfileString("Settings", "LastZielPre", DriveForm(Linux("dest")).str().c_str(), FALSE);
  const Case cases[] = {
      {"a local destination skips the server pages", false, false, {1, 2, 3}},
      {"the Personal folder skips the subdirectories page", true, false, {1, 3}},
      {"a server destination shows them", false, true, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.pages.clear();
    templateRecord_.WithSubdirectories = 0;
    WizardController& w = Start();
    const MyCString source = c.personal ? PersonalFolder() : DriveForm(Linux("src"));
    ASSERT_TRUE(SourceNext(w, source, ""));
    Tick();
    if (c.personal) {
      EXPECT_EQ(w.Job().record.WithSubdirectories, 1);
    }
    if (!c.personal) {
      ASSERT_TRUE(SubdirectoriesNext(w, true, false));
      Tick();
    }
    if (c.ftp) {
      DestinationFtpToggle(w, DriveForm(Linux("dest\\x")), true);
      ASSERT_TRUE(DestinationNext(w, "", true));
      EXPECT_EQ(w.State(), 4);
    } else {
      ASSERT_TRUE(DestinationNext(w, DriveForm(Linux("dest/job")), false));
      EXPECT_EQ(w.State(), 6);
    }
    if (c.ftp) {
      Tick();
      EXPECT_EQ(host_.pages, c.pages);
      continue;
    }
    EXPECT_EQ(host_.pages, c.pages);
    // Step 6 has no page yet: the run finishes as Finish would, with the job made.
    Tick();
    EXPECT_EQ(w.State(), 9999);
    Tick();
    EXPECT_TRUE(host_.ended);
    JobConfig().DeleteJobs();
    host_.ended = false;
  }
}

TEST_F(WizardTest, BackRetracesTheVisitedPagesAndIsOffOnTheFirst) {
  fs::create_directories(Linux("src"));
  WizardController& w = Start();
  EXPECT_FALSE(w.BackEnabled());
  ASSERT_TRUE(SourceNext(w, DriveForm(Linux("src")), ""));
  Tick();
  ASSERT_TRUE(SubdirectoriesNext(w, true, false));
  Tick();
  EXPECT_EQ(w.State(), 3);
  DestinationBack(w, "typed", false);
  Tick();
  EXPECT_EQ(w.State(), 2);
  EXPECT_EQ(w.Job().record.DestPath.str(), "typed");
  w.BaseBack();
  Tick();
  EXPECT_EQ(w.State(), 1);
  EXPECT_FALSE(w.BackEnabled());
  w.BaseBack();  // nothing left to go back to
  EXPECT_EQ(w.State(), 1);
}

TEST_F(WizardTest, FinishIsOffUntilAJobExistsAndDoesNothingAfterARefusedNext) {
  WizardController& w = Start();
  EXPECT_FALSE(w.FinishEnabled());
  // A source that is no path: refused with a message, nothing stored, still page 1.
  SourceFinish(w, "no root here", "");
  EXPECT_EQ(w.State(), 1);
  EXPECT_FALSE(boxes_.shown.empty());
  EXPECT_TRUE(w.Job().record.SourcePath.IsEmpty());
  EXPECT_EQ(JobConfig().GetJobCount(), 0);
  host_.jobAdded = true;
  EXPECT_TRUE(w.FinishEnabled());
}

TEST_F(WizardTest, CancelAsksOnlyOnceTheSubdirectoriesPageWasShown) {
  fs::create_directories(Linux("src"));
  WizardController& w = Start();
  EXPECT_FALSE(w.ConfirmCancel());
  ASSERT_TRUE(SourceNext(w, DriveForm(Linux("src")), ""));
  Tick();
  EXPECT_TRUE(w.ConfirmCancel());
  EXPECT_EQ(w.CancelQuestion(), 2039u);
  w.Cancel();
  Tick();
  EXPECT_TRUE(host_.ended);
  EXPECT_EQ(JobConfig().GetJobCount(), 0);
}

TEST_F(WizardTest, ASourceOfAnotherJobAsksInCapitalsAndADriveIsComparedWithItsBackslash) {
  StoreJob("C:\\", "Z:\\x");
  StoreJob("D:\\Data\\Work", "Z:\\y");
  WizardController& w = Start();
  struct Case {
    const char* typed;
    int answer;
    bool refused;
    const char* shown;
  };
  // The question names the path as the user knows it, not capitalised: names differ by case here.
  const std::string home = "'" + ScreenPathOf("C:\\").str() + "'";
  const Case cases[] = {
      {"C:", IDNO, true, home.c_str()},
      {"d:\\Data\\Work", IDNO, true, "'d:\\Data\\Work'"},
      {"D:\\Data\\Work", IDYES, false, "'D:\\Data\\Work'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    boxes_.shown.clear();
    boxes_.answers = {c.answer};
    EXPECT_EQ(IsSourcePathUsedByOtherJob(w, c.typed), c.refused);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_NE(boxes_.shown[0].text.find(c.shown), std::string::npos) << boxes_.shown[0].text;
  }
}

// A destination that already holds backups, another parameter set's or a former job's, is named
// and taken only on Yes; a folder that merely looks alike, or an empty one, is taken without a word.
TEST_F(WizardTest, ADestinationHoldingOtherBackupsIsTakenOnlyWhenTheUserSaysSo) {
  fs::create_directories(Linux("src"));
  auto put = [&](const std::string& file) {
    fs::create_directories(fs::path(Linux(file)).parent_path());
    std::ofstream(Linux(file)) << "x";
  };
  put("other/ChronarkData-26-1.dat");
  put("other/2026-03-01/Chronoarchive.txt");
  put("zipjob/Chronoarchive.txt");
  put("diary/2026-03-01/notes.txt");
  fs::create_directories(Linux("empty"));
  const struct {
    const char* folder;
    int answer;
    bool asked, taken;
  } cases[] = {
      {"other", IDNO, true, false},   {"other", IDYES, true, true}, {"zipjob", IDNO, true, false},
      {"diary", IDNO, false, true},   {"empty", IDNO, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + (c.answer == IDYES ? " yes" : " no"));
    WizardController& w = Start();
    w.Job().record.SourcePath = DriveForm(Linux("src"));
    w.Job().record.WithSubdirectories = 1;
    boxes_.shown.clear();
    boxes_.answers = {c.answer};
    MyCString destination = DriveForm(Linux(c.folder));
    EXPECT_EQ(CheckDestinationPath(w, destination), c.taken);
    ASSERT_EQ(boxes_.shown.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_NE(boxes_.shown[0].text.find(ScreenPathOf(DriveForm(Linux(c.folder))).str()), std::string::npos);
    }
    // Next again (after Back) asks no more once the user took the folder.
    boxes_.shown.clear();
    boxes_.answers = {c.answer};
    EXPECT_EQ(CheckDestinationPath(w, destination), c.taken);
    EXPECT_EQ(boxes_.shown.size(), c.asked && !c.taken ? 1u : 0u);
  }
}

TEST_F(WizardTest, AnIdentifierEqualToTheSourceIsStoredEmpty) {
  fs::create_directories(Linux("src"));
  const MyCString source = DriveForm(Linux("src"));
  WizardController& w = Start();
  ASSERT_TRUE(SourceNext(w, source + "\\", source));
  EXPECT_TRUE(w.Job().record.Bezeichnung.IsEmpty());
  EXPECT_EQ(w.Job().record.SourcePath.str(), source.str());
  w.BaseBack();
  ASSERT_TRUE(SourceNext(w, source, "Work"));
  EXPECT_EQ(w.Job().record.Bezeichnung.str(), "Work");
}

TEST_F(WizardTest, TheProposedDestinationIsThePrefixAndTheSourcesLastName) {
  WizardController& w = Start();
  w.Job().destinationPrefix = "E:\\Backup\\";
  for (auto [source, proposed] : {std::pair{"D:\\Data\\Work", "E:\\Backup\\Work"}, {"D:\\", "E:\\Backup\\D"}}) {
    w.Job().record.SourcePath = source;
    EXPECT_EQ(w.Job().Destination().Default().str(), proposed);
  }
}

// The home folder is the first job's usual source and holds the default prefix: the proposal is
// named after the folder's own name (not the drive letter of its stored form), moves out of the
// source, and every page's check takes it without a word.
TEST_F(WizardTest, TheProposedDestinationIsNamedFromTheLinuxFolderAndLiesOutsideTheSource) {
  fs::create_directories(Linux("home/Documents"));
  const std::string besideHome = DriveForm(Linux("Chronoarchive")).str();
  const struct {
    const char* source;
    std::string prefix;
    std::string proposed;
  } cases[] = {
      {"C:\\", "C:\\Chronoarchive\\", besideHome + "\\home"},
      {"C:", "C:\\Chronoarchive\\", besideHome + "\\home"},
      {"C:\\", "C:\\Backups\\Daily\\", DriveForm(Linux("Daily")).str() + "\\home"},
      {"C:\\Documents", "C:\\Chronoarchive\\", "C:\\Chronoarchive\\Documents"},
      {"D:\\Data\\Work", "E:\\Backup\\", "E:\\Backup\\Work"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.prefix);
    WizardController& w = Start();
    w.Job().destinationPrefix = c.prefix.c_str();
    w.Job().record.SourcePath = c.source;
    w.Job().record.WithSubdirectories = 1;
    EXPECT_EQ(w.Job().Destination().Proposed().str(), c.proposed);
    if (c.source[0] != 'C') continue;
    boxes_.shown.clear();
    MyCString destination = w.Job().Destination().Proposed();
    EXPECT_TRUE(CheckDestinationPath(w, destination));
    EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown[0].text;
  }
}

// An ordinary user's proposal: a folder the user can make and write, never one the job backs up
// into itself. A removable drive comes first; then the folder that holds the home, where the user
// may write it; else a folder in the home that the job's exclusions leave out of its scan. A
// source below the home keeps the prefix in the home. Each case runs as a normal user.
TEST_F(WizardTest, TheProposalIsAFolderTheUserCanWriteOutsideTheScan) {
  std::string reason;
  unsigned uid = 0, gid = 0;
  if (!NormalUserIds(&uid, &gid, &reason)) GTEST_SKIP() << reason;
  fs::create_directories(Linux("home/Documents"));
  fs::create_directories(Linux("stick"));
  for (const char* folder : {"", "home", "home/Documents", "stick"}) ASSERT_TRUE(GiveToNormalUser(Linux(folder)));
  std::string stickDrive;
  sticks_->Set({Stick(Linux("stick"), "5A5A-0002", 0x5A5A0002)});
  ResetDriveCaches();
  ASSERT_TRUE(platform::ToWindowsPath(Linux("stick"), &stickDrive));
  const std::string onStick = stickDrive + "Chronoarchive\\";
  const std::string besideHome = DriveForm(Linux("Chronoarchive")).str() + "\\";
  const struct {
    bool parentWritable;
    bool stick;
    const char* source;
    std::string proposed;
    bool excluded;  // inside the source, left out by the job's exclusion
  } cases[] = {
      {true, false, "C:\\", besideHome + "home", false},
      {true, true, "C:\\", onStick + "home", false},
      {false, true, "C:\\", onStick + "home", false},
      {false, false, "C:\\", "C:\\Chronoarchive\\home", true},
      {true, false, "C:\\Documents", "C:\\Chronoarchive\\Documents", false},
      {true, true, "C:\\Documents", "C:\\Chronoarchive\\Documents", false},
      {false, true, "C:\\Documents", "C:\\Chronoarchive\\Documents", false},
      {false, false, "C:\\Documents", "C:\\Chronoarchive\\Documents", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + (c.parentWritable ? " parent writable" : " parent read-only") +
                 (c.stick ? ", a stick" : ", no stick"));
    fs::permissions(dir_.path(), c.parentWritable ? fs::perms(0755) : fs::perms(0555));
    sticks_->Set(c.stick ? std::vector<platform::MountEntry>{Stick(Linux("stick"), "5A5A-0002", 0x5A5A0002)}
                         : std::vector<platform::MountEntry>{});
    ResetDriveCaches();
    WizardController& w = Start();
    w.Job().destinationPrefix = "C:\\Chronoarchive\\";
    w.Job().record.SourcePath = c.source;
    w.Job().record.WithSubdirectories = 1;
    boxes_.shown.clear();
    // The child tells what it found: 0 the case holds, 1 the proposal differs, 2 a check refused it.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const int result = RunAsNormalUser(
        [&] {
          const MyCString proposed = w.Job().Destination().Proposed();
          (void)!::write(pipeEnds[1], proposed.str().data(), proposed.str().size());
          if (proposed.str() != c.proposed) return 1;
          MyCString destination = proposed;
          if (!CheckDestinationPath(w, destination) || !boxes_.shown.empty()) return 2;
          w.Job().record.DestPath = destination;
          CStringList exclusions;
          w.Job().Destination().ExcludeFrom(exclusions);
          return exclusions.IsEmpty() == !c.excluded && IsFolderExcluded(exclusions, destination) == c.excluded ? 0 : 3;
        },
        &reason);
    ::close(pipeEnds[1]);
    char got[512] = {};
    (void)!::read(pipeEnds[0], got, sizeof got - 1);
    ::close(pipeEnds[0]);
    EXPECT_EQ(result, 0) << reason << " proposed " << got;
  }
  fs::permissions(dir_.path(), fs::perms(0755));
}

// With no folder the user can write, the page starts empty and asks; Finish on the first pages
// leads to the pages that ask instead of creating a job.
TEST_F(WizardTest, WithNoFolderToWriteTheDestinationFieldStartsEmpty) {
  std::string reason;
  unsigned uid = 0, gid = 0;
  if (!NormalUserIds(&uid, &gid, &reason)) GTEST_SKIP() << reason;
  dir_.WriteFile("home/a.txt", "alpha");
  WizardController& w = Start();
  w.Job().destinationPrefix = "C:\\Chronoarchive\\";
  for (const char* folder : {"", "home"}) {
    ASSERT_TRUE(GiveToNormalUser(Linux(folder)));
    fs::permissions(Linux(folder), fs::perms(0555));
  }
  const int result = RunAsNormalUser(
      [&] {
        w.Job().record.SourcePath = "C:\\";
        w.Job().record.WithSubdirectories = 1;
        if (!DestinationInit(w).text.IsEmpty()) return 1;
        SourceFinish(w, "C:\\", "");
        return w.State() == 3 && JobConfig().GetJobCount() == 0 && boxes_.shown.empty() ? 0 : 2;
      },
      &reason);
  fs::permissions(dir_.path(), fs::perms(0755));
  fs::permissions(Linux("home"), fs::perms(0755));
  EXPECT_EQ(result, 0) << reason;
}

// Finish on the first page with the proposed home folder creates the job at once, with the
// destination beside the home folder.
TEST_F(WizardTest, FinishWithTheProposedHomeFolderCreatesTheJobWithoutAQuestion) {
  host_.jobAdded = true;
  dir_.WriteFile("home/a.txt", "alpha");
  WizardController& w = Start();
  const MyCString source = InitialSourcePath(w);
  EXPECT_EQ(source.str(), "C:\\");
  SourceFinish(w, source, "");
  EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown[0].text;
  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  EXPECT_EQ(JobConfig().JobCopy(0)->DestPath.str(), DriveForm(Linux("Chronoarchive")).str() + "\\home");
}

TEST_F(WizardTest, TheServerPagesMoveTheDestinationBetweenItsForms) {
  ServerConnection connection;
  connection.number = 1;
  connection.name = "srv";
  connection.address = "127.0.0.1";
  ReplaceServerConnections({connection});
  WizardController& w = Start();
  w.GoTo(3);
  // Checking FTP moves the text into the job and empties the field.
  EXPECT_EQ(DestinationFtpToggle(w, "D:\\Backup", true).str(), "");
  EXPECT_EQ(w.Job().record.DestPath.str(), "D:\\Backup");
  EXPECT_EQ(FtpServerInitialConnection(w), 1);
  ASSERT_TRUE(FtpServerNext(w));
  EXPECT_EQ(w.Job().record.DestPath.str(), "FTP01:\\Backup");
  EXPECT_EQ(FtpPathInit(w).str(), "Backup");
  // Unchecking brings a drive form back.
  EXPECT_EQ(DestinationFtpToggle(w, "", false).str(), "D:\\Backup");
  // A share loses its server and gets no connection; the folder page shows the rest.
  w.Job().record.DestPath = "\\\\srv\\share\\dir";
  FtpServerBack(w);
  EXPECT_EQ(w.Job().record.DestPath.str(), "share\\dir");
  w.Job().record.DestPath = "\\\\srv\\share\\dir";
  EXPECT_EQ(FtpPathInit(w).str(), "share\\dir");
  // A folder on the server beginning with a drive is refused with its own message.
  boxes_.shown.clear();
  EXPECT_FALSE(FtpPathNext(w, "X:\\dir"));
  EXPECT_TRUE(boxes_.Said("must not start with a drive character"));
  // Back stores the typed folder unchecked.
  FtpPathBack(w, "X:bad");
  EXPECT_EQ(w.Job().record.DestPath.str(), "FTP01:\\X:bad");
}

TEST_F(WizardTest, ARemovableDestinationIsFoundByItsIdentifierWhenTheUserAgrees) {
  struct Case {
    const char* label;
    int answer;
    int byName, bySerial;
  };
  const Case cases[] = {
      {"BACKUPSTICK", IDYES, 1, 0},
      {"BACKUPSTICK", IDNO, 0, 0},
      {"", IDYES, 0, 1},  // no label: the serial number finds it
  };
  fs::create_directories(Linux("src"));
  fs::create_directories(Linux("stick"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + (c.answer == IDYES ? " yes" : " no"));
    platform::MountEntry stick = Stick(Linux("stick"), "5A5A-0001", 0x5A5A0001);
    stick.label = c.label;
    sticks_->Set({stick});
    ResetDriveCaches();
    std::string drive;
    ASSERT_TRUE(platform::ToWindowsPath(Linux("stick"), &drive));
    WizardController& w = Start();
    w.Job().record.SourcePath = DriveForm(Linux("src"));
    boxes_.shown.clear();
    boxes_.answers = {c.answer};
    ASSERT_TRUE(DestinationNext(w, (drive + "Backup").c_str(), false));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_NE(boxes_.shown[0].text.find("is a removable drive"), std::string::npos) << boxes_.shown[0].text;
    EXPECT_EQ(w.Job().record.RestartWhenDriveReady, 1);
    EXPECT_EQ(static_cast<DWORD>(w.Job().record.DestDriveLocSNr), 0x5A5A0001u);
    EXPECT_EQ(w.Job().record.DestDriveLocName.str(), c.label);
    EXPECT_EQ(w.Job().record.LocateByName, c.byName);
    EXPECT_EQ(w.Job().record.LocateBySerial, c.bySerial);
  }
}

TEST_F(WizardTest, BadDestinationsAreRefusedWithTheirMessageAndChangeNothing) {
  StoreJob("D:\\Other", "E:\\Used");
  WizardController& w = Start();
  w.Job().record.SourcePath = "D:\\Data";
  w.Job().record.WithSubdirectories = 1;
  w.GoTo(3);
  struct Case {
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"E:\\Used", "already is in use for another Backup Job"},
      {"D:\\Data\\", "are identical"},
      {"D:\\Data\\Backup", "is a subdirectory of the Source Path"},
      {"D:\\", "The Source Path is a subdirectory of the Destination Path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    boxes_.shown.clear();
    EXPECT_FALSE(DestinationNext(w, c.typed, false));
    EXPECT_TRUE(boxes_.Said(c.message));
    EXPECT_TRUE(w.Job().record.DestPath.IsEmpty());
    EXPECT_EQ(w.State(), 3);
  }
}

// What refuses a destination, read from the job alone: a server's folder is never the source's,
// and a folder inside the source is refused only while the scan takes it in.
TEST_F(WizardTest, ADestinationIsRefusedByWhatTheJobScansAndWhatOtherJobsUse) {
  StoreJob("D:\\Other", "E:\\Used");
  SourcePathRecord job;
  job.SourcePath = "D:\\Data";
  const MyCString prefix = "E:\\Backup\\";
  const JobDestination destination(job, prefix);
  struct Case {
    const char* path;
    int withSubdirectories;
    const char* excluded;
    UINT refusal;
  } cases[] = {
      {"E:\\Used", 1, "", 2034},
      {"E:\\Used", 0, "", 2034},
      {"D:\\Data\\", 1, "", 2035},
      {"D:\\Data\\Backup", 1, "", 2037},
      {"D:\\Data\\Backup", 0, "", 0},
      {"D:\\Data\\Backup", 1, "D:\\Data\\Backup\\*", 0},
      {"D:\\", 1, "", 2038},
      {"FTP01:\\Data", 1, "", 0},
      {"E:\\Backup\\Data", 1, "", 0},
  };
  for (const Case& c : cases) {
    job.WithSubdirectories = c.withSubdirectories;
    job.ExcludeList.RemoveAll();
    if (*c.excluded) job.ExcludeList.AddTail(c.excluded);
    EXPECT_EQ(destination.Refusal(c.path), c.refusal) << c.path << " " << c.withSubdirectories << " " << c.excluded;
  }
  // The input alone is refused only for another job's destination and the source itself.
  EXPECT_EQ(destination.InputRefusal("D:\\Data\\Backup"), 0u);
  EXPECT_EQ(destination.InputRefusal("D:\\Data"), 2035u);
  EXPECT_EQ(destination.UseRefusal("D:\\Data"), 0u);
  EXPECT_EQ(destination.UseRefusal("E:\\Used"), 2034u);
}

}  // namespace
}  // namespace wizard_test

namespace wizard_test {
namespace {

TEST_F(WizardTest, AFailedWriteShowsAMessageAndNoJobCountsAsCreated) {
  fs::create_directories(Linux("src"));
  WriteAppProfileString("Settings", "LastZielPre", (DriveForm(Linux("dest")) + "\\").str().c_str(), FALSE);
  WizardController& w = Start();
  // The user registry cannot be written from now on.
  const std::string blocker = dir_.WriteFile("blocker", "x");
  const std::string saved = std::getenv("TALVO_HKCU_DB");
  setenv("TALVO_HKCU_DB", (blocker + "/registry.db").c_str(), 1);
  SourceFinish(w, DriveForm(Linux("src")), "");
  setenv("TALVO_HKCU_DB", saved.c_str(), 1);
  EXPECT_TRUE(boxes_.Said("could not be stored"));
  EXPECT_EQ(JobConfig().GetJobCount(), 0);
  EXPECT_FALSE(host_.jobAdded);
  // The page the user finished on stays, with what was entered.
  EXPECT_EQ(w.State(), 1);
  EXPECT_FALSE(w.HasEnded());
}

}  // namespace
}  // namespace wizard_test

namespace wizard_test {
namespace {

TEST_F(WizardTest, StartSettingsAreStoredOnlyWhenLoadedWithTheOtherStartRulesOff) {
  JobConfiguration& config = JobConfig();
  {
    JobConfiguration::View view = config.Lock();
    view.Schedules().RemoveAll();
    TargetRecord* main = config.NewScheduleRecord(TARGET_COPY, 0);
    main->TimeSelection = 4;
    TargetRecord* other = config.NewScheduleRecord(TARGET_COPY, 0);
    other->TimeSelection = 1;
    view.Schedules().Add(main);
    view.Schedules().Add(other);
    view.SetMainRule(main);
  }
  ASSERT_TRUE(config.SaveScheduleRecords(FALSE, FALSE));
  WriteAppProfileInt("Settings", "ShutdownPar", 7, FALSE);
  // Without the run settings page nothing is loaded, so nothing is stored.
  WizardController& w = Start();
  EXPECT_FALSE(w.Times().Loaded());
  EXPECT_TRUE(w.StoreStartSettings());
  EXPECT_EQ(GetAppRegistryInt("Settings", "ShutdownPar", -1), 7);
  EXPECT_EQ(GetAppRegistryInt("Settings", "DateRule", -1), -1);

  // With it: a missing DateRule becomes 2 (Vortagsdatum missing) at once; storing switches the
  // other start rule off in the store and puts an unknown shutdown value back to 0.
  host_.runSettingsPage = true;
  w.LoadStartSettings();
  EXPECT_TRUE(w.Times().otherSchedulesActive);
  EXPECT_EQ(GetAppRegistryInt("Settings", "DateRule", -1), 2);
  ASSERT_TRUE(w.StoreStartSettings());
  EXPECT_EQ(GetAppRegistryInt("Settings", "ShutdownPar", -1), 0);
  config.AllowScheduleReload();
  config.LoadScheduleRecords();
  std::vector<int> activeKinds;
  for (const TargetRecord& r : config.SchedulesSnapshot())
    if (r.Target == TARGET_COPY && r.Active) activeKinds.push_back(r.TimeSelection);
  EXPECT_EQ(activeKinds, std::vector<int>{4});  // only the main rule starts copies now
}

}  // namespace
}  // namespace wizard_test
