// What the real copy program does with source entries it cannot or must not back up: a folder
// the user cannot read (an error of the run; the files stored from it keep their state), a
// folder whose path is too long to open, and symbolic links, FIFOs and sockets (never followed,
// never stored, counted once per run).
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "backup_run_fixture.h"
#include "support/normal_user.h"

using namespace backup_run;

namespace {

// ChronoCopy as the normal user.
TALVO_CHILD_MAIN(ChronoCopyAsNormalUser) {
  (void)args;
  if (::geteuid() == 0 && !DropToNobody()) return 125;
  char* argv[] = {const_cast<char*>(tree::kChronoCopy.c_str()), const_cast<char*>("/V"), nullptr};
  ::execv(tree::kChronoCopy.c_str(), argv);
  return 126;
}

// The lines of `text` that hold `what`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& what) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(text))
    if (line.find(what) != std::string::npos) out.push_back(line);
  return out;
}

class SourceEntriesTest : public BackupRunTest {
 protected:
  // The copy program as the normal user, who owns everything of the test but `keep`.
  int RunAsNormalUser(const std::string& keep = "") {
    if (::geteuid() == 0) {
      GiveToNormalUser(dir_.path());
      for (auto e = fs::recursive_directory_iterator(dir_.path()); e != fs::recursive_directory_iterator(); ++e) {
        if (!keep.empty() && e->path() == keep) {
          e.disable_recursion_pending();
          continue;
        }
        GiveToNormalUser(e->path().string());
      }
    }
    return WaitForChild(StartChild("ChronoCopyAsNormalUser", {}), 120000);
  }
};

// A root-owned 0700 folder in a normal user's source: the run says so (path and system error)
// and ends with errors; the files stored from the folder stay present in the database and in
// the date's control file, are not copied, and go on normally once the folder is readable again.
TEST_F(SourceEntriesTest, AFolderTheUserCannotReadIsAnErrorAndItsFilesKeepTheirState) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder the normal user cannot read";
  unsigned uid, gid;
  std::string reason;
  if (!NormalUserIds(&uid, &gid, &reason)) GTEST_SKIP() << reason;
  Source("a.txt", "alpha");
  Source("locked/b.txt", "beta");
  Source("locked/deep/c.txt", "gamma");
  ASSERT_EQ(RunAsNormalUser(), 0) << LogText();
  ASSERT_EQ(Copies("2026-03-10").size(), 3u);

  const std::string locked = dir_ / "src/locked";
  ASSERT_EQ(::chown(locked.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0700), 0);
  Today("2026-03-11");
  Source("a.txt", "alpha 2", Noon(2026, 3, 11));
  const size_t logBefore = LogText().size();
  EXPECT_EQ(RunAsNormalUser(locked), 1) << LogText();
  const std::string log = LogText().substr(logBefore);
  const std::vector<std::string> errors = LinesWith(log, "Source folder cannot be read");
  ASSERT_EQ(errors.size(), 1u) << log;
  EXPECT_NE(errors[0].find("Error 5 - "), std::string::npos) << errors[0];
  // The copy log names the folder as the Linux path the user knows.
  EXPECT_NE(errors[0].find(" - " + locked), std::string::npos) << errors[0];
  // The readable change is stored; the unreadable files are neither copied nor gone.
  EXPECT_EQ(Copies("2026-03-11"), (std::map<std::string, std::string>{{"a.txt", "alpha 2"}}));
  for (const char* name : {"b.txt", "c.txt"}) {
    const std::string line = PartLine(name);
    EXPECT_NE(line.find("260310-260311"), std::string::npos) << "still present: " << line;
    EXPECT_EQ(LinesWith(TempDir::ReadFile(DateDir("2026-03-11") + "/Chronoarchive.txt"), name).size(), 1u) << name;
  }
  EXPECT_EQ(Text("Path000\\LastCopyDoneDate").substr(0, 10), "2026-03-11");

  // Readable again: a clean run that copies nothing it already holds.
  ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
  Today("2026-03-12");
  Source("locked/b.txt", "beta 2", Noon(2026, 3, 12));
  EXPECT_EQ(RunAsNormalUser(), 0) << LogText();
  EXPECT_EQ(Copies("2026-03-12"), (std::map<std::string, std::string>{{"locked/b.txt", "beta 2"}}));
  const std::string c = PartLine("c.txt");
  EXPECT_NE(c.find("260310-260312"), std::string::npos) << "present without a gap: " << c;
}

// Removes a folder tree whose paths may be longer than the system opens at once.
void RemoveDeep(int parent, const char* name) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    DIR* d = ::fdopendir(fd);
    std::vector<std::string> names;
    while (dirent* e = d ? ::readdir(d) : nullptr)
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.emplace_back(e->d_name);
    for (const std::string& n : names)
      if (::unlinkat(fd, n.c_str(), 0) != 0) RemoveDeep(fd, n.c_str());
    if (d) ::closedir(d);
  }
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

// A folder whose path is longer than 4096 bytes cannot be opened: an error of the run, the
// rest of the source is stored.
TEST_F(SourceEntriesTest, AFolderPathLongerThanTheSystemOpensIsAnError) {
  Source("a.txt", "alpha");
  const std::string level(200, 'L');
  int fd = ::open((dir_ / "src").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int depth = 0; depth < 22; ++depth) {  // 22 x 201 bytes below the source
    ASSERT_EQ(::mkdirat(fd, level.c_str(), 0755), 0) << depth;
    const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(fd = next, 0) << depth;
  }
  const int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, "deep", 4), 4);
  ::close(file);
  ::close(fd);

  EXPECT_EQ(Run(), 1) << LogText();
  const std::vector<std::string> errors = LinesWith(LogText(), "Source folder cannot be read");
  EXPECT_EQ(errors.size(), 1u) << LogText();
  EXPECT_EQ(Copies("2026-03-10"), (std::map<std::string, std::string>{{"a.txt", "alpha"}}));

  const int src = ::open((dir_ / "src").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  RemoveDeep(src, level.c_str());
  ::close(src);
}

// Links to files and folders inside and outside the source, a dangling link, a FIFO and a
// socket: none is stored or followed, the copy log counts them once per run with the first
// paths, and the run ends without errors.
TEST_F(SourceEntriesTest, LinksFifosAndSocketsAreLeftOutAndCountedOncePerRun) {
  Source("b.txt", "beta");
  Source("real/a.txt", "alpha");
  const std::string secret = dir_.WriteFile("secret.txt", "secret");
  ::chmod(secret.c_str(), 0600);
  const std::string src = dir_ / "src";
  ASSERT_EQ(::symlink(secret.c_str(), (src + "/innocent.txt").c_str()), 0);
  ASSERT_EQ(::symlink("real", (src + "/link-to-real").c_str()), 0);
  ASSERT_EQ(::symlink("b.txt", (src + "/inside.txt").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (src + "/real/dangling").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.path().c_str(), (src + "/outside-folder").c_str()), 0);
  ASSERT_EQ(::mkfifo((src + "/pipe").c_str(), 0600), 0);
  int expected = 6;
  const std::string socketPath = src + "/sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socketPath.size() < sizeof address.sun_path) {
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ++expected;
  }

  for (const char* date : {"2026-03-10", "2026-03-11"}) {
    SCOPED_TRACE(date);
    Today(date);
    const size_t logBefore = LogText().size();
    EXPECT_EQ(Run(), 0) << LogText();
    const std::string log = LogText().substr(logBefore);
    const std::vector<std::string> counted = LinesWith(log, "symbolic links, FIFOs or sockets");
    ASSERT_EQ(counted.size(), 1u) << log;
    EXPECT_NE(counted[0].find(" " + std::to_string(expected) +
                              " symbolic links, FIFOs or sockets in the source are not backed up: >"),
              std::string::npos)
        << counted[0];
    EXPECT_NE(counted[0].find(" ..."), std::string::npos) << counted[0];  // more than the five shown
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
  }
  EXPECT_EQ(Copies("2026-03-10"), (std::map<std::string, std::string>{{"b.txt", "beta"}, {"real/a.txt", "alpha"}}));
  EXPECT_FALSE(fs::exists(DateDir("2026-03-11")));
  const std::string database = Database();
  for (const char* name : {"innocent", "link-to-real", "inside", "dangling", "outside-folder", "pipe", "sock"})
    EXPECT_EQ(database.find(name), std::string::npos) << name;
  ::close(sock);
}

}  // namespace
