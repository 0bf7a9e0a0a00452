/*
 * Checks that lines appended to a shared file arrive whole, in CR LF form and exactly once, even
 * when other processes write or replace the file meanwhile. The first cases run in this process
 * and look at content, file mode and error codes. The last two start AppendLines as a child
 * process, so that its calls interleave with a second child or with rewrites made here under
 * FileRewriteLock. They then read the file back and compare it with the full set of expected
 * lines.
 */
#include "platform/ipc/file_lock.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/errors/errors.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

using platform::ipc::AppendLinesLocked;
using platform::ipc::FileRewriteLock;

namespace {

// Child: appends args[2] lines "args[1] <n>" to args[0], one call per line.
TALVO_CHILD_MAIN(AppendLines) {
  int count = std::stoi(args.at(2));
  for (int i = 0; i < count; ++i) {
    if (!AppendLinesLocked(args.at(0), {args.at(1) + " " + std::to_string(i)})) return 1;
  }
  return 0;
}

std::vector<std::string> ReadLines(const std::string& path) {
  // getline cuts at LF only, so the CR stays at the end of the line, where ExpectEveryLine looks
  // for it.
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// The set finds duplicates, the loop over tags finds missing lines, and the final size finds extra
// ones: tags A and B with count 1000 must give 2000 lines. A failed ASSERT here leaves only this
// helper, not the calling test.
void ExpectEveryLine(const std::vector<std::string>& lines, const std::vector<std::string>& tags, int count) {
  std::set<std::string> seen;
  for (const auto& l : lines) {
    ASSERT_FALSE(l.empty());
    ASSERT_EQ(l.back(), '\r') << "every line ends with CR LF";
    EXPECT_TRUE(seen.insert(l).second) << "twice: " << l;
  }
  for (const auto& tag : tags) {
    for (int i = 0; i < count; ++i) EXPECT_EQ(seen.count(tag + " " + std::to_string(i) + "\r"), 1u) << tag << i;
  }
  EXPECT_EQ(lines.size(), tags.size() * static_cast<size_t>(count));
}

TEST(AppendLinesLocked, WritesCrLfLinesAndCreatesThePrivateFile) {
  TempDir dir;
  std::string path = dir / "CXMaintenanceBatch.dat";
  ASSERT_TRUE(AppendLinesLocked(path, {"DEL 1", "ZIP 2"}));
  ASSERT_TRUE(AppendLinesLocked(path, {"DEL 3"}));
  EXPECT_EQ(TempDir::ReadFile(path), "DEL 1\r\nZIP 2\r\nDEL 3\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AppendLinesLocked, DoesNotFollowASymlink) {
  TempDir dir;
  std::string target = dir.WriteFile("elsewhere.txt", "keep");
  // The target holds "keep", so an append that went through the link would show in its content.
  std::filesystem::create_symlink(target, dir / "batch.dat");
  EXPECT_FALSE(AppendLinesLocked(dir / "batch.dat", {"x"}));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(TempDir::ReadFile(target), "keep");
}

TEST(AppendLinesLocked, MissingFolderIsPathNotFound) {
  TempDir dir;
  EXPECT_FALSE(AppendLinesLocked(dir / "no/batch.dat", {"x"}));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(AppendLinesLocked, TwoProcessesLoseNoLine) {
  TempDir dir;
  std::string path = dir / "batch.dat";
  // Both children are started before either is waited for, so that their calls overlap.
  pid_t a = StartChild("AppendLines", {path, "A", "1000"});
  pid_t b = StartChild("AppendLines", {path, "B", "1000"});
  EXPECT_EQ(WaitForChild(a), 0);
  EXPECT_EQ(WaitForChild(b), 0);
  ExpectEveryLine(ReadLines(path), {"A", "B"}, 1000);
}

TEST(AppendLinesLocked, RewritesInBetweenLoseNoLine) {
  TempDir dir;
  std::string path = dir / "batch.dat";
  pid_t a = StartChild("AppendLines", {path, "A", "1000"});
  // The maintenance program's way: lock, write the new content beside, rename it over. The next
  // rewrite waits for the child's next line: rewrites back to back could keep replacing the file
  // between the child's open and its lock for as long as a busy machine lets them.
  int status = 0;
  // waitpid with WNOHANG gives 0 while the child runs, its pid once it has ended and -1 on
  // failure. The ASSERT_EQ after the loop tells the last two apart.
  pid_t ended = 0;
  while (ended == 0) {
    ended = ::waitpid(a, &status, WNOHANG);
    FileRewriteLock lock;
    ASSERT_TRUE(lock.Lock(path));
    // The lock must span reading and renaming: a line appended in between would go to the old file
    // and vanish with it.
    std::string content = TempDir::ReadFile(path);
    // The temporary stream is flushed and closed at the end of this statement, so the rename moves
    // a complete file.
    std::ofstream(path + ".tmp", std::ios::binary) << content;
    std::filesystem::rename(path + ".tmp", path);
    lock.Unlock();
    // Appends only make the file longer, so an unchanged size means no new line yet. The check of
    // ended stops the wait once no further line can come.
    while (ended == 0 && std::filesystem::file_size(path) == content.size()) {
      ::usleep(100);
      ended = ::waitpid(a, &status, WNOHANG);
    }
  }
  ASSERT_EQ(ended, a);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ExpectEveryLine(ReadLines(path), {"A"}, 1000);
}

}  // namespace
