/*
 * Forks a child whose standard output and error share one pipe, and reads that pipe to its end
 * before collecting the exit code.
 */
#include "support/run_tool.h"

#include <sys/wait.h>
#include <unistd.h>

int RunTool(const std::vector<std::string>& args, const std::string& dir, std::string* out) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipefd[1], 1);
    ::dup2(pipefd[1], 2);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
    // A copy, since execvp takes pointers to writable text and `args` is const.
    std::vector<std::string> texts = args;
    std::vector<char*> argv = ExecPointers(texts);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  // Reading comes before waiting: a child with more output than the pipe holds would block in its
  // write and never end.
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<char*> ExecPointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

bool HasTool(const char* name) { return RunTool({"sh", "-c", std::string("command -v ") + name}) == 0; }
