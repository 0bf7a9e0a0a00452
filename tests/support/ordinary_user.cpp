#include "support/ordinary_user.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/normal_user.h"
#include "support/run_tool.h"
#include "support/spawn_child.h"
#include "support/tree_paths.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// What the fixture sets for the user's programs; the caller's values of these never reach them.
bool Replaced(const std::string& entry) {
  static const char* const kNames[] = {"HOME=", "USER=", "LOGNAME=", "XDG_", "TALVO_HKCU_DB=", "TALVO_HKLM_DB=",
                                       "TALVO_EVENT_LOG=", "TALVO_TEST_HOME=", "DISPLAY=", "WAYLAND_DISPLAY=",
                                       "QT_QPA_PLATFORM=", "DBUS_SESSION_BUS_ADDRESS=", "TMPDIR="};
  for (const char* name : kNames)
    if (entry.rfind(name, 0) == 0) return true;
  return false;
}

bool MakeFolder(const std::string& path, mode_t mode) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return !ec && ::chmod(path.c_str(), mode) == 0;
}

// Gives the folder and everything in it to `uid` (links themselves, never what they point to).
bool GiveTree(const std::string& folder, unsigned uid, unsigned gid) {
  if (::lchown(folder.c_str(), uid, gid) != 0) return false;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (::lchown(it->path().c_str(), uid, gid) != 0) return false;
  }
  return !ec;
}

}  // namespace

OrdinaryUser::OrdinaryUser() {
  if (!Prepare() && why_.empty()) why_ = "the ordinary user's folders could not be made";
  // The test reads and prepares the stores the user's programs use.
  const std::string hkcu = InHome(".config/talvo/registry.db");
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"TALVO_HKCU_DB", hkcu},
                                    {"TALVO_HKLM_DB", Root() + "/machine/registry.db"},
                                    {"TALVO_EVENT_LOG", Root() + "/log/events.log"}}) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

bool OrdinaryUser::Prepare() {
  if (!NormalUserIds(&uid_, &gid_, &why_)) return false;
  const passwd* pw = ::getpwuid(uid_);
  name_ = pw ? pw->pw_name : "user" + std::to_string(uid_);
  const bool root = ::geteuid() == 0;
  // The temporary folder is the caller's alone (0700): others may pass through it.
  if (!MakeFolder(Root(), 0755)) return false;
  home_ = Root() + "/home/" + name_;
  if (!MakeFolder(home_, 0700) || !MakeFolder(Root() + "/machine", 0755) || !MakeFolder(Root() + "/log", 0755) ||
      !MakeFolder(Root() + "/run/" + std::to_string(uid_), 0700) || !MakeFolder(Root() + "/tmp", 0700)) {
    return false;
  }
  // The folder that holds the home is not the user's to write: root's, or closed to its owner.
  if (!root && ::chmod((Root() + "/home").c_str(), 0555) != 0) return false;
  if (!HandOver()) {
    why_ = "the ordinary user's folders could not be given to " + name_;
    return false;
  }
  // The programs and scripts must be reachable for that user: a build tree in a folder only
  // root may enter cannot run as anyone else.
  const std::string programs = tree::Binary("/bin/Chronoarchive");
  const std::string scripts = tree::Source("/scripts");
  std::string reason;
  const int reachable = RunAsNormalUser(
      [&] { return ::access(programs.c_str(), X_OK) == 0 && ::access(scripts.c_str(), R_OK | X_OK) == 0 ? 0 : 1; },
      &reason);
  if (reachable != 0) {
    why_ = reachable < 0 ? "cannot run as " + name_ + ": " + reason
                         : "the user " + name_ + " cannot reach " + programs + " or " + scripts +
                               " (a folder on the way is closed to others)";
    return false;
  }
  return true;
}

OrdinaryUser::~OrdinaryUser() {
  for (pid_t pid : started_) {
    int status = 0;
    // Only a child not yet waited for is still ours to end: a waited-for number may be reused.
    if (::waitpid(pid, &status, WNOHANG) != 0) continue;
    ::kill(-pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The companions the programs started (the scheduler, the progress display) outlive them.
  if (!home_.empty()) {
    for (pid_t pid : ProgramsOfStore(tree::Binary("/bin"), InHome(".config/talvo/registry.db"))) ::kill(pid, SIGKILL);
  }
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

std::vector<std::string> OrdinaryUser::Environment() const {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!Replaced(*e)) env.push_back(*e);
  const std::vector<std::string> own = {
      "HOME=" + home_,
      "USER=" + name_,
      "LOGNAME=" + name_,
      "XDG_CONFIG_HOME=" + InHome(".config"),
      "XDG_DATA_HOME=" + InHome(".local/share"),
      "XDG_STATE_HOME=" + InHome(".local/state"),
      "XDG_CACHE_HOME=" + InHome(".cache"),
      "XDG_RUNTIME_DIR=" + Root() + "/run/" + std::to_string(uid_),
      "TALVO_HKCU_DB=" + InHome(".config/talvo/registry.db"),
      "TALVO_HKLM_DB=" + Root() + "/machine/registry.db",
      "TALVO_EVENT_LOG=" + Root() + "/log/events.log",
      "TMPDIR=" + Root() + "/tmp",
      display_.empty() ? "QT_QPA_PLATFORM=offscreen" : "QT_QPA_PLATFORM=xcb",
  };
  env.insert(env.end(), own.begin(), own.end());
  if (!display_.empty()) env.push_back("DISPLAY=" + display_);
  return env;
}

bool OrdinaryUser::HandOver() const {
  const std::string runtime = Root() + "/run/" + std::to_string(uid_);
  if (::geteuid() != 0) {
    // The caller is the user: only the machine store is closed to it, as root's is.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Root() + "/machine", ec))
      if (e.is_regular_file()) ::chmod(e.path().c_str(), 0444);
    return !ec && ::chmod((Root() + "/machine").c_str(), 0555) == 0;
  }
  return GiveTree(home_, uid_, gid_) && GiveTree(runtime, uid_, gid_) && GiveTree(Root() + "/log", uid_, gid_) &&
         GiveTree(Root() + "/tmp", uid_, gid_);
}

pid_t OrdinaryUser::Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment,
                          int outputFd) {
  if (!Ready() || args.empty() || !HandOver()) return -1;
  std::vector<std::string> env = Environment();
  for (const std::string& extra : extraEnvironment) {
    const std::string name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(extra);
  }
  // Everything the child needs is made before the fork: after it only calls safe there.
  std::vector<std::string> argvTexts = args;
  std::vector<char*> argv = ExecPointers(argvTexts);
  std::vector<char*> envp = ExecPointers(env);
  const std::string home = home_;
  const unsigned uid = uid_, gid = gid_;
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::setpgid(0, 0);
    const int input = ::open("/dev/null", O_RDONLY);
    if (input >= 0) ::dup2(input, 0);
    if (outputFd >= 0) {
      ::dup2(outputFd, 1);
      ::dup2(outputFd, 2);
    }
    if (::chdir(home.c_str()) != 0 || !DropRightsTo(uid, gid)) ::_exit(125);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  started_.push_back(pid);
  return pid;
}

pid_t OrdinaryUser::Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment) {
  return Spawn(args, extraEnvironment, -1);
}

int OrdinaryUser::Run(const std::vector<std::string>& args, std::string* out,
                      const std::vector<std::string>& extraEnvironment, int limitMs) {
  const std::string log = Root() + "/output-" + std::to_string(started_.size());
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const pid_t pid = Spawn(args, extraEnvironment, fd);
  ::close(fd);
  const int rc = pid < 0 ? -1 : WaitForChild(pid, limitMs);
  if (out) *out = TempDir::ReadFile(log);
  ::unlink(log.c_str());
  return rc;
}
