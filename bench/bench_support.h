#pragma once
// What the benchmarks share: where their files live, the drive form of those paths, and the
// outside tools they are measured against.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/mycstring.h"

// $TALVO_BENCH_DIR, else /tmp.
inline std::string BenchFolder() {
  const char* d = std::getenv("TALVO_BENCH_DIR");
  return d && *d ? std::string(d) : std::string("/tmp");
}

// Points the registry of this process at files of its own below the bench folder.
inline void IsolateBenchRegistry(const std::string& name) {
  const std::string registry = BenchFolder() + "/" + name;
  ::mkdir(registry.c_str(), 0700);
  ::setenv("TALVO_HKCU_DB", (registry + "/hkcu.db").c_str(), 1);
  ::setenv("TALVO_HKLM_DB", (registry + "/hklm.db").c_str(), 1);
}

// Gives the copy program's runs below `dir` their own registry files, XDG folders, home and
// event log (the variables the children inherit).
inline void IsolateRunEnvironment(const std::string& dir) {
  for (const char* sub : {"xdg/config", "xdg/data", "xdg/state", "xdg/cache", "xdg/runtime", "home"}) {
    const std::string path = dir + "/" + sub;
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
      ::mkdir(path.substr(0, at).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
  }
  ::chmod((dir + "/xdg/runtime").c_str(), 0700);
  ::setenv("TALVO_HKCU_DB", (dir + "/hkcu.db").c_str(), 1);
  ::setenv("TALVO_HKLM_DB", (dir + "/hklm.db").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir + "/xdg/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir + "/xdg/data").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (dir + "/xdg/state").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (dir + "/xdg/cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (dir + "/xdg/runtime").c_str(), 1);
  ::setenv("HOME", (dir + "/home").c_str(), 1);
  ::setenv("TALVO_EVENT_LOG", (dir + "/events.log").c_str(), 1);
}

// The drive form of a Linux path (Z: is the root folder).
inline MyCString DriveForm(const std::string& linuxPath) {
  std::string s = "Z:" + linuxPath;
  for (char& c : s)
    if (c == '/') c = '\\';
  return MyCString(s.c_str());
}

// Runs a tool (found on PATH) in `workDir` with its output dropped; its exit status, -1 when
// it did not end normally. `usage`, when given, gets the child's own resource use (its peak
// memory in ru_maxrss).
inline int RunCommand(const std::vector<std::string>& args, const std::string& workDir = "",
                      struct rusage* usage = nullptr) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(126);
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage own {};
  ::wait4(pid, &status, 0, usage ? usage : &own);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// CPU seconds (user and system) used so far by this process, or by its ended children.
inline double CpuSeconds(bool children = false) {
  struct rusage u {};
  ::getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
