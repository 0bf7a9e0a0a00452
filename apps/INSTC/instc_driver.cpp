// instc: drives libINSTC.so the way an installer does, for the install and uninstall scripts.
//   instc 13 [--new-service]   before files are replaced
//   instc 11                   on removal
//   instc installed            after the files are in place (the next start finishes the installation)
// Questions go to the terminal; without one the answer is No (the configuration is kept).
// Exit status 0, 1 when a step failed (see the event log), 2 when the library cannot be used.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int AskOnTerminal(int code, const char* text, int type, int, int, int) {
  if (code != 2) return 0;
  const bool yesNo = (type & 0xF) == 4;
  const int no = yesNo ? 7 : 2;
  if (!isatty(STDIN_FILENO)) return no;
  std::printf("\n%s\n%s ", text, yesNo ? "[y/N]" : "[ok/Cancel]");
  std::fflush(stdout);
  char answer[16] = {0};
  if (!std::fgets(answer, sizeof answer, stdin)) return no;
  if (yesNo) return (answer[0] == 'y' || answer[0] == 'Y') ? 6 : 7;
  return std::strncmp(answer, "ok", 2) == 0 || std::strncmp(answer, "OK", 2) == 0 ? 1 : 2;
}

std::string OwnFolder() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  std::string s(path);
  return s.substr(0, s.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: instc 13 [--new-service] | instc 11 | instc installed\n");
    return 2;
  }
  const std::string library = OwnFolder() + "/libINSTC.so";
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "instc: %s\n", dlerror());
    return 2;
  }
  using Callback = int (*)(int, int, void*, int);
  using Failed = int (*)();
  auto call = reinterpret_cast<Callback>(dlsym(handle, "InstCallback"));
  auto failed = reinterpret_cast<Failed>(dlsym(handle, "InstFailedSteps"));
  if (!call || !failed) {
    std::fprintf(stderr, "instc: %s has no InstCallback\n", library.c_str());
    return 2;
  }
  if (std::strcmp(argv[1], "installed") == 0) {
    using Mark = int (*)();
    auto mark = reinterpret_cast<Mark>(dlsym(handle, "InstMarkInstalled"));
    if (!mark) {
      std::fprintf(stderr, "instc: %s has no InstMarkInstalled\n", library.c_str());
      return 2;
    }
    return mark();
  }
  call(1, 0, reinterpret_cast<void*>(&AskOnTerminal), 0);
  const int reason = std::atoi(argv[1]);
  const int fourth = argc > 2 && std::strcmp(argv[2], "--new-service") == 0 ? 1 : 0;
  const int result = call(reason, 0, nullptr, fourth);
  if (result == -3) {
    std::fprintf(stderr, "instc: reason %d is not handled\n", reason);
    return 2;
  }
  return failed() > 0 ? 1 : 0;
}
