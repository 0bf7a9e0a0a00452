#include "platform/process/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/errors/errors.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

namespace {

// Child: writes its arguments, one per line, to the file named first.
TALVO_CHILD_MAIN(WriteArgs) {
  std::ofstream out(args.at(0) + ".part");
  for (size_t i = 1; i < args.size(); ++i) out << args[i] << "\n";
  out.close();
  std::rename((args.at(0) + ".part").c_str(), args.at(0).c_str());
  return 0;
}

// Child: writes the numbers of its open descriptors to the file named first.
TALVO_CHILD_MAIN(ListDescriptors) {
  std::vector<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return 2;
  int own = ::dirfd(dir);
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd != own) fds.push_back(fd);
  }
  ::closedir(dir);
  std::ofstream out(args.at(0));
  for (int fd : fds) out << fd << "\n";
  return 0;
}

// Child: runs on until it is ended (or a bound passes, so that a broken test leaves nothing).
TALVO_CHILD_MAIN(RunOn) {
  (void)args;
  ::alarm(120);
  for (;;) ::pause();
  return 0;
}

// Child: starts RunOn as a program that runs on by itself (detached when the first argument is
// "detached"), writes its pid to the standard output and ends.
TALVO_CHILD_MAIN(StartAndEnd) {
  pid_t started = -1;
  const std::vector<std::string> runOn = {"--talvo-child", "RunOn"};
  const BOOL ok = args.at(0) == "detached" ? platform::StartDetachedProgram("/proc/self/exe", runOn, &started)
                                           : platform::SpawnProgram("/proc/self/exe", runOn, &started);
  if (!ok) return 2;
  std::printf("%d\n", static_cast<int>(started));
  return 0;
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

int WaitPid(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SpawnProgram, PassesEachArgumentUnchangedWithoutAShell) {
  TempDir dir;
  std::string out = dir / "args.txt";
  std::string marker = dir / "injected";
  std::vector<std::string> args = {"--talvo-child", "WriteArgs", out, "a b", "$(touch " + marker + ")",
                                   "x; touch " + marker, "\"quoted\"", ""};
  pid_t pid = 0;
  ASSERT_TRUE(platform::SpawnProgram("/proc/self/exe", args, &pid));
  EXPECT_EQ(WaitPid(pid), 0);
  std::vector<std::string> expected(args.begin() + 3, args.end());
  EXPECT_EQ(Lines(out), expected);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(SpawnProgram, ChildGetsOnlyTheStandardDescriptors) {
  TempDir dir;
  // A descriptor without close-on-exec, as a library might leave one.
  int leaked = ::open((dir / "open.txt").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(leaked, 3);
  std::string out = dir / "fds.txt";
  pid_t pid = 0;
  ASSERT_TRUE(platform::SpawnProgram("/proc/self/exe", {"--talvo-child", "ListDescriptors", out}, &pid));
  EXPECT_EQ(WaitPid(pid), 0);
  ::close(leaked);
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"0", "1", "2"}));
}

TEST(SpawnProgram, ReportsWhyAProgramCannotStart) {
  TempDir dir;
  EXPECT_FALSE(platform::SpawnProgram(dir / "missing", {}));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(platform::SpawnProgram(dir / "nofolder/missing", {}));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(platform::SpawnProgram(dir.path(), {}));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  std::string plain = dir.WriteFile("plain.txt", "no program");
  EXPECT_FALSE(platform::SpawnProgram(plain, {}));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(platform::SpawnProgram("", {}));
}

TEST(SpawnProgram, WithoutAPidTheCallerDoesNotWait) {
  TempDir dir;
  std::string out = dir / "args.txt";
  ASSERT_TRUE(platform::SpawnProgram("/proc/self/exe", {"--talvo-child", "WriteArgs", out, "one"}));
  ASSERT_TRUE(WaitForFile(out));
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"one"}));
}

// What a script's $(starter) does: reads the starter's output until no writer holds it. A
// program the starter leaves running detached holds none of it, so the read ends with the
// starter; a child started plainly keeps it open (the contrast shows the test sees the fault).
TEST(StartDetachedProgram, AStartersOutputEndsWithTheStarterNotWithWhatItStarted) {
  for (const std::string how : {"detached", "plain"}) {
    SCOPED_TRACE(how);
    const StarterOutput out = RunStarter("StartAndEnd", {how});
    EXPECT_EQ(out.exitCode, 0);
    ASSERT_GT(out.started, 0) << out.text;
    EXPECT_EQ(::kill(out.started, 0), 0);  // it runs on either way
    EXPECT_EQ(out.ended, how == "detached");
    ::kill(out.started, SIGKILL);
  }
}

TEST(ResolveProgramFile, FindsTheInstalledFileWithOrWithoutExe) {
  TempDir dir;
  std::string bare = dir.WriteFile("ChronoCopy", "#!/bin/true\n");
  ::chmod(bare.c_str(), 0755);
  EXPECT_EQ(platform::ResolveProgramFile(dir.path(), "ChronoCopy.exe"), bare);
  EXPECT_EQ(platform::ResolveProgramFile(dir.path() + "/", "ChronoCopy"), bare);
  std::string withExe = dir.WriteFile("Other.exe", "#!/bin/true\n");
  ::chmod(withExe.c_str(), 0755);
  EXPECT_EQ(platform::ResolveProgramFile(dir.path(), "Other.exe"), withExe);
  EXPECT_EQ(platform::ResolveProgramFile(dir.path(), "Missing.exe"), "");
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A name is a name: no way out of the folder.
  EXPECT_EQ(platform::ResolveProgramFile(dir.path(), "../ChronoCopy"), "");
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
  std::string path = platform::ProgramPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.substr(0, path.rfind('/')), platform::ProgramFolder());
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(SplitCommandLine, ReadsBlanksAndQuotes) {
  struct Case {
    std::string text;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"/3 /V", {"/3", "/V"}},
      {"  /3\t /V  ", {"/3", "/V"}},
      {"\"C:\\Program Files\\x.exe\" /W", {"C:\\Program Files\\x.exe", "/W"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"\"", {""}},
      {"\"open end", {"open end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.text), c.args) << c.text;
}

class OpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = dir_ / "opened.txt";
    std::string script = dir_.WriteFile("opener", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + out_ + ".part\" && mv \"" +
                                                      out_ + ".part\" \"" + out_ + "\"\n");
    ::chmod(script.c_str(), 0755);
    platform::SetUrlOpener(script);
  }
  void TearDown() override { platform::SetUrlOpener("xdg-open"); }
  TempDir dir_;
  std::string out_;
};

TEST_F(OpenUrlTest, OpensHttpAndHttpsAsOneArgument) {
  for (std::string url : {"http://example.org/a b?x=1&y=$(id)", "HTTPS://example.org/;rm -rf"}) {
    std::filesystem::remove(out_);
    ASSERT_TRUE(platform::OpenUrl(url)) << url;
    ASSERT_TRUE(WaitForFile(out_));
    EXPECT_EQ(TempDir::ReadFile(out_), "1|" + url);
  }
}

TEST_F(OpenUrlTest, RefusesOtherSchemesAndControlCharacters) {
  for (std::string url : {"file:///etc/passwd", "javascript:alert(1)", "--help", "http:/", "http://",
                          "ftp://example.org", "http://example.org/\nsecond", ""}) {
    EXPECT_FALSE(platform::OpenUrl(url)) << url;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << url;
  }
}

TEST_F(OpenUrlTest, WithoutAnOpenerReportsFileNotFound) {
  platform::SetUrlOpener(dir_ / "no-such-opener");
  EXPECT_FALSE(platform::OpenUrl("https://example.org"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
