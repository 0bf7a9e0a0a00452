// A restore of many plain copies written by the copy workers beside the run: it must come out as
// the run alone brings it (the same files, times, modes, report, questions and totals), and a
// stop in the middle leaves only whole files, each of them reported.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <cstdlib>

#include "recovery/backup_fixture.h"
#include "recovery/recovery_report.h"

using namespace rectest;

namespace {

// Folders of very different sizes: runs handed out are cut at folder changes and at their length
// (the two large folders), and the last ones go out only as the first come back.
constexpr int kFilesPerFolder[] = {1, 150, 3, 70, 1, 1, 260, 2, 40, 130, 1, 90, 2300, 1100};

std::string Name(int folder, int file) {
  return "f" + std::to_string(folder) + "/file-" + std::to_string(file) + ".dat";
}

std::string Content(int folder, int file) {
  if (folder == 6 && file == 17) return BigContent() + BigContent();  // several blocks
  std::string s(static_cast<size_t>((folder * 977 + file * 131) % 3000), 'x');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + (i * 7 + static_cast<size_t>(file)) % 26);
  return s;
}

mode_t Mode(int file) { return file % 7 == 0 ? 0444 : file % 5 == 0 ? 0600 : 0644; }

struct Restored {
  std::string content;
  mode_t mode;
  long long mtimeNs;
  bool operator==(const Restored&) const = default;
};

std::map<std::string, Restored> Snapshot(const std::string& root) {
  std::map<std::string, Restored> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    struct stat st {};
    ::stat(e.path().c_str(), &st);
    files[fs::relative(e.path(), root).string()] = {TempDir::ReadFile(e.path().string()), st.st_mode & 07777,
                                                    st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  }
  return files;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class CopyWorkersTest : public RecoveryFixture {
 protected:
  // One full backup of the whole tree on 24 May 2024, unpacked.
  void BackupTree() {
    std::map<std::string, PlainFile> files;
    for (int folder = 0; folder < static_cast<int>(std::size(kFilesPerFolder)); ++folder)
      for (int file = 0; file < kFilesPerFolder[folder]; ++file)
        files[Name(folder, file)] = {Content(folder, file), Mode(file),
                                     TimeValue(2024, 5, 20, 8, folder, file % 60, -1).GetTime() + file};
    WritePlainBackup(dir_ / "dest", files);
    files_ = static_cast<int>(files.size());
    Scan("dest");
  }

  std::string Stored(const std::string& name) { return dir_ / ("dest/" + Iso(Dates().back()) + "/" + name); }

  RecoveryOutcome RestoreWith(int threads, RecoveryUi& ui, const std::function<void(uint64_t)>& progress) {
    RecoveryEnvironment env(index_, ui, media_);
    env.UserStop = &state_.UserStop;
    env.ReportPath = DriveForm(dir_ / "Recovery.Log");
    env.Progress = progress;
    env.CopyThreads = threads;
    return RecoverFolder(env, Request(2));
  }

  int files_ = 0;
};

// A folder of its own on the file system of /dev/shm, removed at the end; empty where that is
// the test's own file system or missing.
struct OtherFileSystemFolder {
  explicit OtherFileSystemFolder(const std::string& besides) {
    struct stat here {}, shm {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(besides.c_str(), &here) != 0 || here.st_dev == shm.st_dev) return;
    char made[] = "/dev/shm/talvo-restore-XXXXXX";
    if (::mkdtemp(made)) path = made;
  }
  ~OtherFileSystemFolder() {
    if (!path.empty()) fs::remove_all(path);
  }
  std::string path;
};

// Gives `folder` a default ACL that leaves the new files in it (and in the folders made in it)
// to their owner alone, whatever the mode they are made with; false where the file system
// keeps no ACLs.
bool GiveOwnerOnlyDefaultAcl(const std::string& folder) {
  // The kernel's form of an ACL: a version, then tag, permissions and id for each entry.
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  struct {
    uint32_t version = 2;
    Entry entries[3] = {{0x01, 7, 0xFFFFFFFF}, {0x04, 0, 0xFFFFFFFF}, {0x20, 0, 0xFFFFFFFF}};  // owner, group, others
  } acl;
  return ::setxattr(folder.c_str(), "system.posix_acl_default", &acl, sizeof acl, 0) == 0;
}

}  // namespace

// Stored copies that are gone and names that are taken (one replaced, one kept) among a long run
// of good copies: the workers' restore and the run's own agree in every respect.
TEST_F(CopyWorkersTest, ARestoreWithWorkersComesOutAsTheRunAloneBringsIt) {
  BackupTree();
  for (const std::string& gone : {Name(1, 40), Name(6, 200), Name(9, 0)}) fs::remove(Stored(gone));
  struct Run {
    RecoveryOutcome outcome;
    std::string report;
    std::vector<std::string> asked;
    uint64_t bytes = 0;
    std::map<std::string, Restored> tree;
  };
  auto run = [&](int threads) {
    fs::remove_all(dir_ / "out");
    fs::remove(dir_ / "Recovery.Log");
    for (const std::string& taken : {Name(1, 70), Name(9, 5)}) SetTimes(dir_.WriteFile("out/" + taken, "old " + taken), 1e9);
    ScriptedUi ui;
    ui.answers = {RecoveryUi::kYes, RecoveryUi::kNo};
    Run r;
    r.outcome = RestoreWith(threads, ui, [&r](uint64_t bytes) { r.bytes += bytes; });
    r.report = Report();
    r.asked = ui.Log();
    r.tree = Snapshot(dir_ / "out");
    return r;
  };
  const Run alone = run(0);
  const Run workers = run(4);

  EXPECT_EQ(alone.outcome.Copied, files_ - 3 - 1);
  EXPECT_EQ(alone.outcome.Failed, 3);
  EXPECT_EQ(alone.outcome.Skipped, 1);
  EXPECT_EQ(alone.tree.at(Name(9, 5)).content, "old " + Name(9, 5));
  EXPECT_EQ(alone.tree.at(Name(1, 70)).content, Content(1, 70));
  EXPECT_EQ(alone.tree.at(Name(6, 17)).content, Content(6, 17));

  EXPECT_EQ(workers.outcome.Copied, alone.outcome.Copied);
  EXPECT_EQ(workers.outcome.Failed, alone.outcome.Failed);
  EXPECT_EQ(workers.outcome.Skipped, alone.outcome.Skipped);
  EXPECT_EQ(workers.outcome.FailedFiles, alone.outcome.FailedFiles);
  EXPECT_EQ(workers.asked, alone.asked);
  EXPECT_EQ(workers.bytes, alone.bytes);
  EXPECT_EQ(workers.tree.size(), alone.tree.size());
  for (const auto& [name, file] : alone.tree) {
    auto other = workers.tree.find(name);
    ASSERT_NE(other, workers.tree.end()) << name;
    EXPECT_EQ(other->second.content, file.content) << name;
    EXPECT_EQ(other->second.mode, file.mode) << name;
    EXPECT_EQ(other->second.mtimeNs, file.mtimeNs) << name;
  }
  EXPECT_EQ(workers.report, alone.report);
}

// The user stops while the workers write: every file in the destination is whole and reported
// copied, every other one is listed as not recovered, and nothing half written is left.
TEST_F(CopyWorkersTest, AStopWhileTheWorkersWriteLeavesOnlyWholeReportedFiles) {
  BackupTree();
  uint64_t written = 0;
  const RecoveryOutcome out = RestoreWith(4, ui_, [&](uint64_t bytes) {
    written += bytes;
    if (written > 400000) state_.UserStop = true;
  });
  ASSERT_TRUE(out.UserStopped);
  const std::map<std::string, Restored> tree = Snapshot(dir_ / "out");
  ASSERT_GT(tree.size(), 0u);
  ASSERT_LT(tree.size(), static_cast<size_t>(files_));
  EXPECT_EQ(static_cast<int>(tree.size()), out.Copied);
  for (const auto& [name, file] : tree) {
    const std::string stored = Stored(name);
    EXPECT_EQ(file.content, TempDir::ReadFile(stored)) << name;
  }
  const std::string report = Report();
  EXPECT_EQ(Count(report, "    Copied to   "), tree.size());
  const size_t notRecovered = report.find("   Not recovered files:\r\n");
  ASSERT_NE(notRecovered, std::string::npos);
  const std::string data = ReportedPath(kSource);
  EXPECT_EQ(Count(report.substr(notRecovered), "\r\n     " + data + "/"), static_cast<size_t>(files_) - tree.size());
  for (const auto& [name, file] : tree)
    EXPECT_EQ(report.find("     " + data + "/" + name + "\r\n", notRecovered), std::string::npos) << name;
}

// A restore into another file system, where the kernel copies no file from the backup: the files
// are read and written instead, and come out as they do within one file system.
TEST_F(CopyWorkersTest, ARestoreIntoAnotherFileSystemBringsTheSameFiles) {
  const OtherFileSystemFolder other(dir_.path());
  if (other.path.empty()) GTEST_SKIP() << "no second file system at /dev/shm";
  BackupTree();
  ASSERT_TRUE(Recover(Request(2), 4).Success());
  RecoveryRequest elsewhere = Request(2);
  elsewhere.Destination = DriveForm(other.path);
  ASSERT_TRUE(Recover(elsewhere, 4).Success());
  const std::map<std::string, Restored> here = Snapshot(dir_ / "out");
  ASSERT_EQ(static_cast<int>(here.size()), files_);
  EXPECT_EQ(Snapshot(other.path), here);
  EXPECT_EQ(here.at(Name(6, 17)).content, Content(6, 17));
}

// A destination whose default ACL gives new files other bits than they are made with: every
// restored file still gets the mode it was backed up with.
TEST_F(CopyWorkersTest, ADefaultAclOfTheDestinationChangesNoRestoredMode) {
  BackupTree();
  fs::create_directories(dir_ / "out");
  if (!GiveOwnerOnlyDefaultAcl(dir_ / "out")) GTEST_SKIP() << "no ACLs on this file system";
  ASSERT_TRUE(Recover(Request(2), 4).Success());
  const std::map<std::string, Restored> tree = Snapshot(dir_ / "out");
  ASSERT_EQ(static_cast<int>(tree.size()), files_);
  for (int folder = 0; folder < static_cast<int>(std::size(kFilesPerFolder)); folder += 3)
    for (int file = 0; file < kFilesPerFolder[folder]; ++file)
      EXPECT_EQ(tree.at(Name(folder, file)).mode, Mode(file)) << Name(folder, file);
}
