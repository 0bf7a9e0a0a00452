// A restore killed in the middle of a file, in a real child process: no part of the file shows
// under its real name (a new one or one that was to be replaced), and the next restore into the
// folder removes the work file left behind, but nothing else that only looks like one. The same
// for the record a restore keeps, its writer killed by strace at the record's sync or before its
// rename: the next restore into the folder or into the one above removes the record's work file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "fileio/crc_copy.h"
#include "platform/files/files.h"
#include "recovery/backup_fixture.h"
#include "recovery/recovery_copy.h"
#include "recovery/restore_record.h"
#include "support/run_tool.h"
#include "support/spawn_child.h"

namespace {

namespace fs = std::filesystem;
using rectest::ScriptedUi;

// More than one block of the copy, so that a restore can be caught in the middle of it.
constexpr size_t kStoredSize = 3000000;

// The copy stage of a run over `request`, its progress told to `progress`.
struct Stage {
  Stage(RecoveryUi& ui, const RecoveryRequest& request, const MyCString& log, RecoveryCopy::Progress progress)
      : report(ui, request, [](int) { return nullptr; }, log),
        decisions(ui, request, ""),
        archives(ui, report, MyCString(), {}),
        stop(nullptr),
        copy(request, decisions, archives, stop, std::move(progress)) {}
  RecoveryRunReport report;
  RecoveryDecisions decisions;
  RecoveryArchiveSource archives;
  RecoveryStop stop;
  RecoveryCopy copy;
};

// Restores the stored copy args[0] (drive form) as "docs/big.bin" below the destination args[1]
// (drive form), replacing what stands there; after the first block it makes the file args[2]
// and waits to be killed.
TALVO_CHILD_MAIN(RestoreUntilKilled) {
  RecoveryRequest request;
  request.Folder = "C:\\Data";
  request.Destination = args.at(1).c_str();
  request.OverwriteAll = true;
  ScriptedUi ui;
  Stage s(ui, request, MyCString((args.at(1) + ".Log").c_str()), [&args](uint64_t) {
    std::ofstream(args.at(2)).flush();
    for (;;) ::pause();
  });
  if (!s.copy.Open(request.Destination)) return 1;
  RecoveryDecisions::Target target;
  if (!s.decisions.TargetFor("C:\\Data\\docs\\", "big.bin", target)) return 2;
  RecoveryCopy::Left left = RecoveryCopy::Left::kNothing;
  return s.copy.Restore(target, 1, 0, MyCString(args.at(0).c_str()), nullptr, left) ? 0 : 3;
}

// The names in the folder, each with what it is: "file", "link" or "folder".
std::map<std::string, std::string> Entries(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    out[e.path().filename().string()] = e.is_symlink() ? "link" : e.is_directory() ? "folder" : "file";
  return out;
}

std::string WorkFileIn(const fs::path& folder) {
  for (const auto& [name, kind] : Entries(folder))
    if (kind == "file" && platform::IsTemporaryName(name)) return name;
  return std::string();
}

TEST(KilledRestore, LeavesNoPartOfAFileUnderItsNameAndTheNextRestoreRemovesItsWorkFile) {
  std::string big(kStoredSize, ' ');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "over an existing file" : "into a new folder");
    TempDir dir;
    IsolateEnvironment(dir);
    const std::string stored = dir.WriteFile("store/big.bin", big);
    const fs::path docs = dir / "out/docs";
    if (replacing) dir.WriteFile("out/docs/big.bin", "the old file");
    const pid_t child = StartChild("RestoreUntilKilled", {DriveForm(stored).str(), DriveForm(dir / "out").str(), dir / "ready"});
    ASSERT_GT(child, 0);
    const bool midway = WaitForFile(dir / "ready", 60000);
    KillChild(child);
    ASSERT_TRUE(midway) << "the restore wrote no block";

    // Killed after its first block: the name shows nothing of the new copy. A new file is
    // written unnamed where the file system allows it, so the kill leaves nothing behind at all;
    // a replacement is written beside the old file.
    const std::string work = WorkFileIn(docs);
    if (replacing || !work.empty()) {
      ASSERT_FALSE(work.empty()) << "the first block went elsewhere";
      EXPECT_EQ(work.rfind(".big.bin.", 0), 0u) << work;
    }
    if (replacing)
      EXPECT_EQ(TempDir::ReadFile(docs / "big.bin"), "the old file");
    else
      EXPECT_FALSE(fs::exists(docs / "big.bin")) << "a truncated file under its real name";

    // What only looks like a work file stays: a link, a folder, a file another writer holds
    // locked, and a name of another pattern.
    const std::string outside = dir.WriteFile("outside.txt", "not the restore's");
    fs::create_symlink(outside, docs / ".link.bin.abcdef.cxtmp");
    fs::create_directory(docs / ".folder.bin.abcdef.cxtmp");
    const std::string held = dir.WriteFile("out/docs/.held.bin.abcdef.cxtmp", "written now");
    dir.WriteFile("out/docs/.other.bin.tmp", "not a work file");
    const int holder = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    // The next restore, here into the same folder, ends with the file and without the work file.
    RecoveryRequest request;
    request.Folder = "C:\\Data";
    request.Destination = DriveForm(dir / "out");
    request.OverwriteAll = true;
    ScriptedUi ui;
    Stage s(ui, request, DriveForm(dir / "Recovery.Log"), nullptr);
    ASSERT_TRUE(s.copy.Open(request.Destination));
    RecoveryDecisions::Target target;
    ASSERT_TRUE(s.decisions.TargetFor("C:\\Data\\docs\\", "big.bin", target));
    RecoveryCopy::Left left = RecoveryCopy::Left::kNothing;
    ASSERT_TRUE(s.copy.Restore(target, 1, 0, DriveForm(stored), nullptr, left));
    ASSERT_TRUE(LocalFileSystem().SyncWritten());
    ::close(holder);
    EXPECT_EQ(TempDir::ReadFile(docs / "big.bin"), big);
    EXPECT_EQ(Entries(docs), (std::map<std::string, std::string>{{"big.bin", "file"},
                                                                 {".link.bin.abcdef.cxtmp", "link"},
                                                                 {".folder.bin.abcdef.cxtmp", "folder"},
                                                                 {".held.bin.abcdef.cxtmp", "file"},
                                                                 {".other.bin.tmp", "file"}}));
    EXPECT_EQ(TempDir::ReadFile(outside), "not the restore's");
  }
}

}  // namespace

namespace {

// Writes the record of a restore of the name args[2] in the folder args[1] into the destination
// args[0] (drive forms), as a restore does before its first file; strace kills it on the way.
TALVO_CHILD_MAIN(WriteRestoreRecord) {
  RecoveryRequest request;
  request.Destination = args.at(0).c_str();
  request.Folder = args.at(1).c_str();
  request.Names = {args.at(2)};
  request.Date = 100;
  std::unique_ptr<FolderWriter> writer =
      FileSystemFor(request.Destination).OpenWrite(request.Destination, WriteOptions::BelowFolder()).Take<FolderWriter>();
  RestoreRecord record;
  return writer && record.Open(*writer, request) ? 0 : 1;
}

// The record's writer killed at the record's sync or before its rename; the next restore into the
// folder (answering No, or with replace-all) or into the folder above it.
struct RecordKill {
  const char* name;
  const char* calls;  // where strace kills the writer: its first call of these
  const char* next;   // "no", "all" or "parent"
};

const RecordKill kRecordKills[] = {
    {"AtTheSyncThenNo", "fdatasync", "no"},
    {"AtTheSyncThenReplaceAll", "fdatasync", "all"},
    {"AtTheSyncThenTheParent", "fdatasync", "parent"},
    {"BeforeTheRenameThenNo", "rename,renameat,renameat2", "no"},
    {"BeforeTheRenameThenReplaceAll", "rename,renameat,renameat2", "all"},
    {"BeforeTheRenameThenTheParent", "rename,renameat,renameat2", "parent"},
};

class KilledRecordWriter : public rectest::RecoveryFixture, public ::testing::WithParamInterface<RecordKill> {};

std::string RecordWorkIn(const fs::path& folder) {
  const std::string prefix = "." + std::string(RestoreRecord::kName) + ".";
  for (const auto& [name, kind] : Entries(folder))
    if (kind == "file" && platform::IsTemporaryName(name) && name.rfind(prefix, 0) == 0) return name;
  return std::string();
}

TEST_P(KilledRecordWriter, TheNextRestoreRemovesTheRecordsWorkFileAndNothingThatLooksLikeIt) {
  const RecordKill& row = GetParam();
  if (!HasTool("strace")) GTEST_SKIP() << "strace is not installed";
  Backup(false);
  // The files stand, so that the restores after the kill meet taken names.
  ASSERT_TRUE(Recover(Request(1)).Success());
  const fs::path docs = dir_ / "out/docs";
  const std::string destination = DriveForm(docs).str();
  const pid_t child = StartChildKilledAt(row.calls, 1, "WriteRestoreRecord",
                                         {destination, std::string(rectest::kSource) + "\\docs", "sub"});
  ASSERT_GT(child, 0);
  ASSERT_EQ(WaitForChild(child), 128 + SIGKILL) << "the writer was not killed";

  // What the kill left: the record's work file, the user's alone, with the restore's path inside.
  const std::string work = RecordWorkIn(docs);
  ASSERT_FALSE(work.empty()) << "the kill left no work file of the record";
  EXPECT_EQ(fs::status(docs / work).permissions(), static_cast<fs::perms>(0600));
  EXPECT_NE(TempDir::ReadFile(docs / work).find("C:\\Data\\docs\\sub"), std::string::npos);
  EXPECT_FALSE(fs::exists(docs / RestoreRecord::kName));

  // What only looks like it stays: a link, a folder, one another restore writes now (locked), a
  // name of another form, and, where the test may make one, another user's.
  const std::string prefix = "." + std::string(RestoreRecord::kName);
  const std::string outside = dir_.WriteFile("outside.txt", "not the restore's");
  fs::create_symlink(outside, docs / (prefix + ".abcdef.cxtmp"));
  fs::create_directory(docs / (prefix + ".bcdefa.cxtmp"));
  const std::string held = dir_.WriteFile("out/docs/" + prefix + ".cdefab.cxtmp", "written now");
  std::map<std::string, std::string> stays = {{prefix + ".abcdef.cxtmp", "link"},
                                              {prefix + ".bcdefa.cxtmp", "folder"},
                                              {prefix + ".cdefab.cxtmp", "file"}};
  // Files written into the folder itself take every unheld work file there, as any restore's
  // (one of root's may carry a file's owner): the others only where none is.
  if (std::string(row.next) != "parent") {
    dir_.WriteFile("out/docs/" + prefix + "-other.defabc.cxtmp", "not the record's");
    stays[prefix + "-other.defabc.cxtmp"] = "file";
    if (::geteuid() == 0) {
      const std::string theirs = dir_.WriteFile("out/docs/" + prefix + ".efabcd.cxtmp", "another user's");
      ASSERT_EQ(::chown(theirs.c_str(), NobodyUid(), NobodyGid()), 0);
      stays[prefix + ".efabcd.cxtmp"] = "file";
    }
  }
  const int holder = ::open(held.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  RecoveryRequest next = Request(1);
  if (std::string(row.next) == "parent") {
    next.Names = {"docs"};
  } else {
    next.Folder = (std::string(rectest::kSource) + "\\docs").c_str();
    next.Names = {"sub"};
    next.Destination = DriveForm(docs);
    next.OverwriteAll = std::string(row.next) == "all";
  }
  const RecoveryOutcome out = Recover(next);
  ::close(holder);
  EXPECT_EQ(out.Failed, 0);
  EXPECT_FALSE(out.FatalError);
  EXPECT_EQ(TempDir::ReadFile(docs / "sub/c.txt"), rectest::States()[1].at("docs/sub/c.txt"));
  std::map<std::string, std::string> left;
  for (const auto& [name, kind] : Entries(docs))
    if (name.rfind(prefix, 0) == 0) left[name] = kind;
  EXPECT_EQ(left, stays);
  EXPECT_EQ(TempDir::ReadFile(outside), "not the restore's");
}

INSTANTIATE_TEST_SUITE_P(Kills, KilledRecordWriter, ::testing::ValuesIn(kRecordKills),
                         [](const ::testing::TestParamInfo<RecordKill>& info) { return std::string(info.param.name); });

}  // namespace
