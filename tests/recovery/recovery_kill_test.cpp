// A restore killed in the middle of a file, in a real child process: no part of the file shows
// under its real name (a new one or one that was to be replaced), and the next restore into the
// folder removes the work file left behind, but nothing else that only looks like one.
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
  bool skipped = false;
  return s.copy.Restore(target, 1, 0, MyCString(args.at(0).c_str()), nullptr, skipped) ? 0 : 3;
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
    bool skipped = false;
    ASSERT_TRUE(s.copy.Restore(target, 1, 0, DriveForm(stored), nullptr, skipped));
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
