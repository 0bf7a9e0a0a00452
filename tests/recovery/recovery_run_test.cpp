#include "recovery/recovery_run.h"

#include <gtest/gtest.h>

#include "recovery/backup_fixture.h"
#include "recovery/recovery_report.h"
#include "support/normal_user.h"
#include "support/run_tool.h"

#include <fcntl.h>
#include <unistd.h>

using namespace rectest;

namespace {

// Answers password questions with the given ones, then none.
class PasswordUi : public HeadlessRecoveryUi {
 public:
  MyCString AskZipPassword(const MyCString& archive) override {
    HeadlessRecoveryUi::AskZipPassword(archive);
    if (next < answers.size()) return answers[next++];
    return MyCString();
  }
  std::vector<MyCString> answers;
  size_t next = 0;
};

}  // namespace

TEST_F(RecoveryFixture, TheFolderAsOfEachDateIsTheSourceOfThatDate) {
  Backup(false);
  for (size_t date = 0; date < Dates().size(); ++date) {
    const std::string to = "out" + std::to_string(date);
    const RecoveryOutcome out = Recover(Request(date, to));
    EXPECT_TRUE(out.Success()) << date;
    EXPECT_EQ(out.Copied, static_cast<int>(States()[date].size()));
    ExpectSourceOf(date, to);
  }
  // The second date: the deleted file is listed as older only, the later one as newer only.
  const std::string report = Report();
  const std::string data = ReportedPath(kSource);
  EXPECT_NE(report.find("Files with only older dates (not copied):\r\n" + data + "/old.txt\r\n"), std::string::npos);
  EXPECT_NE(report.find("Files with only newer dates (not copied):\r\n" + data + "/new.txt\r\n" + data + "/docs/d.txt\r\n"),
            std::string::npos);
}

// Work copies that a killed maintenance or copy run left beside the stored files and the
// database part are never listed by the scan nor restored.
TEST_F(RecoveryFixture, LeftWorkCopiesAreNeverRestored) {
  WriteBackups(dir_ / "dest", false);
  for (const char* left : {"2024-05-10/.a.txt.Ab12Cd.cxtmp", "2024-05-10/docs/.b.txt.q1W2e3.cxtmp",
                           "2024-05-10/.ChronoarchiveData_000.Zip.Zz9Yy8.cxtmp", ".ChronarkData-24-2.dat.Xx1Yy2.cxtmp"})
    dir_.WriteFile("dest/" + std::string(left), "half");
  Scan("dest");
  const RecoveryOutcome out = Recover(Request(0));
  EXPECT_TRUE(out.Success());
  ExpectSourceOf(0);
}

TEST_F(RecoveryFixture, ChosenFilesAndASubfolderOnly) {
  Backup(false);
  RecoveryRequest r = Request(2);
  r.Folder = "C:\\Data\\docs";
  r.Names = {"sub", "d.txt"};
  const RecoveryOutcome out = Recover(r);
  EXPECT_TRUE(out.Success());
  EXPECT_EQ(ReadTree(dir_ / "out"), (SourceState{{"d.txt", "delta"}, {"sub/c.txt", "gamma three"}}));
}

TEST_F(RecoveryFixture, ZipPartsWithAPassword) {
  Backup(true);
  struct Case {
    const char* name;
    std::vector<MyCString> stored;
    std::vector<MyCString> typed;
    bool restored;
  } cases[] = {
      {"the job's stored password", {kPassword}, {}, true},
      {"asked after a wrong stored one", {"wrong"}, {"also wrong", kPassword}, true},
      {"no password given", {}, {}, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "out");
    PasswordUi ui;
    ui.answers = c.typed;
    RecoveryRequest r = Request(1);
    r.ZipPasswords = c.stored;
    RecoveryEnvironment env(index_, ui, media_);
    env.ReportPath = DriveForm(dir_ / "Recovery.Log");
    const RecoveryOutcome out = RecoverFolder(env, r);
    EXPECT_EQ(out.Success(), c.restored) << c.name;
    if (c.restored) {
      ExpectSourceOf(1);
    } else {
      EXPECT_EQ(out.Failed, static_cast<int>(States()[1].size())) << c.name;
      EXPECT_EQ(out.LastError, 86u) << c.name;
      EXPECT_TRUE(ReadTree(dir_ / "out").empty()) << c.name;
    }
  }
}

TEST_F(RecoveryFixture, NothingToRestoreRunsNothing) {
  Backup(false);
  RecoveryRequest r = Request(0);
  r.Names = {"new.txt", "missing.txt"};  // created later, and unknown
  const RecoveryOutcome out = Recover(r);
  EXPECT_EQ(out.Result, kRecoveryNothingSelected);
  EXPECT_FALSE(out.Success());
  EXPECT_EQ(out.NotRestored, 1);
  EXPECT_FALSE(fs::exists(dir_ / "out"));
  EXPECT_EQ(ui_.Log().back(), "error The given selection does not contain any file.");
}

namespace {

// The stored copies of the first date get modes of their own (as root "docs/b.txt" also
// another owner); the restore gives each back, from plain copies and from ZIP parts alike, and
// a second user can open exactly what the modes allow.
void ExpectStoredModesBack(RecoveryFixture& fixture, const TempDir& dir, bool zip) {
  unsigned otherUid = 0, otherGid = 0;
  std::string reason;
  const bool other = ::geteuid() == 0 && NormalUserIds(&otherUid, &otherGid, &reason);
  const std::map<std::string, mode_t> modes{{"a.txt", 0600}, {"docs/b.txt", 0640}, {"old.txt", 0644},
                                            {"docs/sub/c.txt", 0444}, {"big.bin", 0640}};
  fixture.BackupWith(zip, [&](const std::string& name, const std::string& stored) {
    const auto mode = modes.find(name);
    if (mode == modes.end()) return;  // the later dates' files
    ::chmod(stored.c_str(), mode->second);
    if (other && name == "docs/b.txt") {
      ASSERT_EQ(::chown(stored.c_str(), otherUid, otherGid), 0);
    }
  });
  const RecoveryOutcome out = fixture.RecoverDate(0);
  ASSERT_TRUE(out.Success());
  ::chmod(dir.path().c_str(), 0755);
  for (const auto& [name, mode] : modes) {
    struct stat st {};
    const std::string path = dir / ("out/" + name);
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 07777, mode) << name;
    if (other && name == "docs/b.txt") {
      EXPECT_EQ(st.st_uid, otherUid) << name;
    }
  }
  if (!other) return;
  // The second user: the folders on the way are open to him, the files only as their modes say
  // (b.txt is his own now).
  for (const auto& [name, mode] : modes) {
    const std::string path = dir / ("out/" + name);
    const bool mayRead = name == "docs/b.txt" || (mode & 0004) != 0;
    const int opened = RunAsNormalUser(
        [&] {
          const int fd = ::open(path.c_str(), O_RDONLY);
          if (fd >= 0) ::close(fd);
          return fd >= 0 ? 1 : 0;
        },
        &reason);
    EXPECT_EQ(opened, mayRead ? 1 : 0) << name << " " << reason;
  }
}

}  // namespace

TEST_F(RecoveryFixture, PlainCopiesComeBackWithTheirStoredModeAndOwner) { ExpectStoredModesBack(*this, dir_, false); }

TEST_F(RecoveryFixture, ZipEntriesComeBackWithTheirStoredModeAndOwner) { ExpectStoredModesBack(*this, dir_, true); }

// A ZIP part rewritten by another tool: "a.txt" is a symbolic link entry and "old.txt" a pipe,
// "docs/b.txt" and "docs/sub/c.txt" store set-user and set-group bits. The restore makes
// nothing for the link and the pipe and names both in the report; the files come back with
// their permission bits only.
TEST_F(RecoveryFixture, ForeignLinkEntriesAreSkippedAndSetIdBitsDropped) {
  Backup(true);
  const std::string part = dir_ / ("dest/" + Iso(Dates()[0]) + "/ChronoarchiveData_000.Zip");
  const std::string script =
      "import os,sys,zipfile\n"
      "special={'a.txt':0o120777,'old.txt':0o010644}\n"
      "modes={'docs/b.txt':0o106755,'docs/sub/c.txt':0o102750}\n"
      "with zipfile.ZipFile(sys.argv[1]) as z, zipfile.ZipFile(sys.argv[1]+'.new','w') as o:\n"
      "  for i in z.infolist():\n"
      "    data=z.read(i,pwd=sys.argv[2].encode())\n"
      "    n=zipfile.ZipInfo(i.filename,i.date_time)\n"
      "    n.create_system=3\n"
      "    n.compress_type=zipfile.ZIP_DEFLATED\n"
      "    n.external_attr=i.external_attr\n"
      "    if i.filename in special:\n"
      "      n.external_attr=special[i.filename]<<16\n"
      "      data=b'../../outside/victim.txt'\n"
      "    if i.filename in modes: n.external_attr=modes[i.filename]<<16\n"
      "    o.writestr(n,data)\n"
      "os.replace(sys.argv[1]+'.new',sys.argv[1])\n";
  std::string said;
  ASSERT_EQ(RunTool({"python3", "-c", script, part, kPassword}, "", &said), 0) << said;

  const RecoveryOutcome out = RecoverDate(0);
  EXPECT_EQ(out.Failed, 2);
  EXPECT_EQ(out.Copied, 3);
  struct stat st {};
  for (const char* skipped : {"out/a.txt", "out/old.txt"}) EXPECT_NE(::lstat((dir_ / skipped).c_str(), &st), 0) << skipped;
  for (const auto& [name, mode] : std::map<std::string, mode_t>{{"docs/b.txt", 0755}, {"docs/sub/c.txt", 0750}}) {
    ASSERT_EQ(::lstat((dir_ / ("out/" + name)).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_mode & 07777, mode) << name;
    EXPECT_EQ(TempDir::ReadFile(dir_ / ("out/" + name)), States()[0].at(name)) << name;
  }
  EXPECT_EQ(TempDir::ReadFile(dir_ / "out/big.bin"), States()[0].at("big.bin"));
  const std::string report = Report();
  const size_t list = report.find("2 files could not be recovered:");
  ASSERT_NE(list, std::string::npos) << report;
  const std::string text = "The stored entry is a symbolic link or special file (not restored)";
  for (const char* name : {"a.txt", "old.txt"}) {
    const size_t line = report.find(ReportedPath(kSource) + "/" + name, list);
    ASSERT_NE(line, std::string::npos) << name << "\n" << report;
    EXPECT_EQ(report.substr(report.find_first_not_of(' ', report.find(' ', line)), text.size()), text) << report;
  }
  ASSERT_EQ(out.FailedFiles.size(), 2u);
  for (const std::string& failed : out.FailedFiles) EXPECT_NE(failed.find("1920:  " + text), std::string::npos) << failed;
}
