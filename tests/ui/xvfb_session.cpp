/*
 * Runs a private X desktop for a test and answers questions about its windows and pixels. Start
 * brings up Xvfb, then openbox, then trayer if asked; each step needs the one before, and a
 * failure goes through Stop, which takes them down in reverse. Window queries run xdotool or xprop
 * through RunClient and parse the printed text, while the Wait methods repeat such queries until
 * they succeed or a limit passes. Screen pictures bypass X clients and are decoded from the frame
 * buffer file in the session's folder. The folder also holds the logs, so it has to outlive the
 * processes.
 */
#include "ui/xvfb_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/ui/wnd.h"
#include "support/run_tool.h"

extern char** environ;

namespace ui_test {
namespace {

using Clock = std::chrono::steady_clock;

// One budget for the whole start: Start takes a single deadline from it, which the display number,
// openbox and trayer share, so a slow server leaves less time for the others.
constexpr int kStartLimitMs = 120000;

// Walks the folders of PATH, or /usr/bin and /bin when PATH is unset, and accepts the first entry
// that this process may execute. Empty PATH entries are skipped.
bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Starts `args` with `env`, its output going to `logPath` (discarded when empty).
pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env, const std::string& logPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = logPath.empty() ? "/dev/null" : logPath;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Must follow the open of descriptor 1, because the actions run in the order they were added:
  // stderr becomes a copy of the log's descriptor, so both streams share one file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // Its own process group, so that stopping it also stops what it started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose number is the child's own pid. That is why kill(-pid) in Stop
  // and StopTrayer reaches the child and its descendants.
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> argv = ExecPointers(args);
  std::vector<char*> envp = ExecPointers(env);
  pid_t pid = -1;
  // posix_spawnp returns an error number instead of setting errno, and the pid has a meaning only
  // when that number is 0.
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return rc == 0 ? pid : -1;
}

// A true answer also reaps the child, so its number may be reused from then on. Start therefore
// sets the member to -1 right after, before fail runs Stop.
bool Exited(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

// Asks with SIGTERM, polls for up to ten seconds, then kills and reaps. The pid is taken by
// reference and ends as -1, so a second call on the same member does nothing.
void StopProcess(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  int status = 0;
  // waitpid gives 0 while the child runs. Its pid (just reaped) and -1 (not our child) both end
  // the loop.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid = -1;
}

// A file that cannot be opened reads as an empty string, so a log that was never written just adds
// nothing to an error text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The bytes are widened to unsigned before the shift, so a top byte of 128 or more does not run
// into the sign bit. Bytes 0, 0, 4, 0 give 1024.
uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The screen in Xvfb's frame buffer file (an X window dump: a header of big-endian 32-bit
// fields, the colour map, then the pixels as the server keeps them).
QImage ReadWindowDump(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  // 100 bytes hold 25 fields of four bytes. The highest index read below is 19, which ends at byte
  // 80, so the field reads stay inside the data.
  if (bytes.size() < 100) return {};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  auto field = [&](int index) { return BigEndian32(p + 4 * index); };
  const uint32_t headerSize = field(0), depth = field(3), width = field(4), height = field(5);
  const uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
  const uint32_t colours = field(19);
  // Each colour map entry takes 12 bytes. A header of 160 bytes with 256 colours would put the
  // first pixel at 160 + 3072 = 3232. The sums use qsizetype so that they do not wrap at 32 bits.
  const qsizetype pixels = qsizetype(headerSize) + qsizetype(colours) * 12;
  // The copy loop knows one layout, four bytes a pixel with the least significant first. Anything
  // else gives a null image rather than wrong colours.
  if (depth != 24 || bitsPerPixel != 32 || byteOrder != 0) return {};
  if (bytes.size() < pixels + qsizetype(bytesPerLine) * height) return {};
  QImage image(int(width), int(height), QImage::Format_RGB32);
  for (uint32_t y = 0; y < height; ++y) {
    // Rows are found by the stored line length, not by 4 * width, since a line may carry padding
    // at its end.
    const unsigned char* row = p + pixels + qsizetype(bytesPerLine) * y;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned char* px = row + 4 * x;  // least significant byte first: blue, green, red
      out[x] = qRgb(px[2], px[1], px[0]);
    }
  }
  return image;
}

}  // namespace

XvfbSession::~XvfbSession() { Stop(); }

// Stops at the first tool not found, in list order with trayer last. `missing` may be null and is
// left untouched when all are there.
bool XvfbSession::ToolsInstalled(bool withTrayer, std::string* missing) {
  std::vector<std::string> tools = {"Xvfb", "openbox", "xdotool", "xprop"};
  if (withTrayer) tools.push_back("trayer");
  for (const std::string& tool : tools) {
    if (!OnPath(tool)) {
      if (missing) *missing = tool;
      return false;
    }
  }
  return true;
}

bool XvfbSession::Start(const Options& options, std::string* error) {
  // The log is read before Stop runs, because Stop deletes the folder it lies in. Returning this
  // result from any step of Start leaves nothing running.
  auto fail = [&](const std::string& why, const std::string& log) {
    if (error) *error = why + (log.empty() ? "" : ": " + ReadFile(folder_ + "/" + log));
    Stop();
    return false;
  };
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char folder[] = "/tmp/talvo-xvfb-XXXXXX";
  if (!::mkdtemp(folder)) return fail("no temporary folder", "");
  folder_ = folder;

  // The server writes the number of the display it took to the pipe once it accepts clients.
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return fail("no pipe", "");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = folder_ + "/xvfb.log";
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // Both ends close on exec; the copy on 3 stays open for the server.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
  // With the default options this is 1024x768x24. The depth of 24 is the one ReadWindowDump
  // accepts.
  const std::string screen =
      std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
  // -fbdir makes the server keep its screen in the file that Screen reads. -noreset keeps the
  // server from resetting when its last client disconnects, which matters as the RunClient tools
  // come and go.
  std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-fbdir", folder_,
                                   "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv = ExecPointers(args);
  // No attributes are passed, so Xvfb stays in the caller's process group. Stop must therefore
  // signal it by its own pid and never by group.
  const int spawned = ::posix_spawnp(&xvfb_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    // After a failed spawn the pid is unspecified; -1 keeps Stop from signalling an unrelated
    // process.
    xvfb_ = -1;
    return fail("Xvfb did not start", "");
  }
  std::string number;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kStartLimitMs);
  // The number may arrive in pieces, and only the newline proves it complete: "1" could still
  // become "12".
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd waitFor{pipeFds[0], POLLIN, 0};
    // poll gets just the time left, so repeated short reads cannot stretch the limit. A timeout
    // and an error both leave the loop, and the check for the newline after it reports the
    // failure.
    if (left <= 0 || ::poll(&waitFor, 1, int(left)) <= 0) break;
    char buffer[32];
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    // Zero means end of file. Our own copy of the write end is closed by now, so a server that
    // dies early is noticed here at once instead of at the deadline.
    if (n <= 0) break;
    number.append(buffer, size_t(n));
  }
  ::close(pipeFds[0]);
  if (number.find('\n') == std::string::npos) return fail("Xvfb gave no display", "xvfb.log");
  // "99" and a newline become ":99". This has to be set before the first Environment call, which
  // puts it into DISPLAY for the programs below.
  display_ = ":" + number.substr(0, number.find('\n'));

  // openbox runs its start-up command once it manages the screen.
  const std::string ready = folder_ + "/openbox-ready";
  // The file made by touch is the signal: the loop below waits for it to appear in the session's
  // folder.
  openbox_ = Spawn({"openbox", "--sm-disable", "--startup", "touch " + ready}, Environment(),
                   folder_ + "/openbox.log");
  if (openbox_ < 0) return fail("openbox did not start", "");
  struct stat st {};
  while (::stat(ready.c_str(), &st) != 0) {
    if (Exited(openbox_)) {
      openbox_ = -1;
      return fail("openbox ended", "openbox.log");
    }
    if (Clock::now() > deadline) return fail("openbox did not get ready", "openbox.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  if (options.trayer) {
    trayer_ = Spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height",
                     "24", "--SetDockType", "true", "--expand", "true", "--transparent", "false"},
                    Environment(), folder_ + "/trayer.log");
    if (trayer_ < 0) return fail("trayer did not start", "");
    std::string found;
    // The exit code carries the answer, non-zero as long as no visible trayer window is found. The
    // text in `found` is not used.
    while (RunClient({"xdotool", "search", "--onlyvisible", "--class", "trayer"}, &found) != 0) {
      if (Exited(trayer_)) {
        trayer_ = -1;
        return fail("trayer ended", "trayer.log");
      }
      if (Clock::now() > deadline) return fail("trayer showed no window", "trayer.log");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return true;
}

// Works from any stage of a start, since unset pids are -1 and unset strings empty, and may be
// called again. The server goes after its clients, and the folder last because the processes write
// into it.
void XvfbSession::Stop() {
  // A program still running (a road that failed half way) ends first: with the display gone
  // under it, it would only report a broken X connection and linger.
  for (pid_t& program : programs_) {
    int status = 0;
    // Only a child not yet waited for is still ours to end: a waited-for number may be reused.
    if (::waitpid(program, &status, WNOHANG) == 0) StopProcess(program);
  }
  programs_.clear();
  // Whole process groups: what the programs started goes with them.
  for (pid_t* pid : {&trayer_, &openbox_}) {
    // The group is signalled before StopProcess, which resets the pid. The test for a positive
    // value is essential: negating -1 would address process 1.
    if (*pid > 0) ::kill(-*pid, SIGTERM);
    StopProcess(*pid);
  }
  StopProcess(xvfb_);
  if (!folder_.empty()) {
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal, which matters because
    // the destructor comes through here.
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
  display_.clear();
}

// Leaves trayer_ at -1, so a later Stop passes over it.
void XvfbSession::StopTrayer() {
  if (trayer_ > 0) ::kill(-trayer_, SIGTERM);
  StopProcess(trayer_);
}

std::vector<std::string> XvfbSession::Environment() const {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // The old entries are dropped rather than followed by a second one, so no name appears twice.
    // The equals sign in the prefix spares longer names that merely begin the same way.
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
        entry.rfind("WAYLAND_DISPLAY=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("DISPLAY=" + display_);
  env.push_back("QT_QPA_PLATFORM=xcb");
  return env;
}

// Blocks without a limit until the client ends. -1 stands for a client that could not start or was
// ended by a signal; `out` receives stdout and stderr together.
int XvfbSession::RunClient(const std::vector<std::string>& args, std::string* out) const {
  // Named after the calling process, so calls within one process must not overlap. The file is
  // removed before the run because Spawn appends, and old text would otherwise be read as this
  // client's answer.
  const std::string log = folder_ + "/client-" + std::to_string(::getpid()) + ".out";
  ::unlink(log.c_str());
  pid_t pid = Spawn(args, Environment(), log);
  if (pid < 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out) *out = ReadFile(log);
  ::unlink(log.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program inherits the caller's output streams and process group, unlike those started by
// Spawn.
pid_t XvfbSession::StartProgram(const std::vector<std::string>& args,
                                const std::vector<std::string>& extraEnvironment) const {
  std::vector<std::string> env = Environment();
  for (const std::string& extra : extraEnvironment) {
    // The name keeps its equals sign: for "LANG=C" it is "LANG=", which does not match
    // "LANGUAGE=de". An extra entry replaces an inherited one, even the DISPLAY that Environment
    // set.
    const std::string name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(extra);
  }
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  argv = ExecPointers(copy);
  std::vector<char*> envp = ExecPointers(env);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  // Recorded so that Stop can end it. The caller may still reap it first, as Stop asks waitpid
  // before it signals.
  programs_.push_back(pid);
  return pid;
}

std::optional<unsigned long> XvfbSession::ActiveWindow() const {
  std::string out;
  if (RunClient({"xdotool", "getactivewindow"}, &out) != 0) return std::nullopt;
  char* end = nullptr;
  const unsigned long window = std::strtoul(out.c_str(), &end, 10);
  // No digits were read, so the output was not a window number; without this check it would pass
  // as window 0.
  if (end == out.c_str()) return std::nullopt;
  return window;
}

// An empty result may mean a window without a name or a failed query, for instance for a window
// that has just closed.
std::string XvfbSession::WindowName(unsigned long window) const {
  std::string out;
  if (RunClient({"xdotool", "getwindowname", std::to_string(window)}, &out) != 0) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// xdotool prints one window number a line; lines without a leading number are passed over. A
// failed search, including one without a match, gives an empty list.
std::vector<unsigned long> XvfbSession::WindowsNamed(const std::string& namePattern) const {
  std::string out;
  std::vector<unsigned long> windows;
  if (RunClient({"xdotool", "search", "--onlyvisible", "--name", namePattern}, &out) != 0) return windows;
  std::stringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    char* end = nullptr;
    const unsigned long window = std::strtoul(line.c_str(), &end, 10);
    if (end != line.c_str()) windows.push_back(window);
  }
  return windows;
}

std::optional<unsigned long> XvfbSession::WaitForWindowNamed(const std::string& namePattern, int limitMs) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  while (true) {
    const std::vector<unsigned long> windows = WindowsNamed(namePattern);
    if (!windows.empty()) return windows.front();
    // Checked after the look, so even a limit of 0 looks once.
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<unsigned long> XvfbSession::LookForActiveWindowNamed(
    const std::string& namePattern, std::optional<Clock::time_point>* unfocusedSince) const {
  return LookForActive(WindowsNamed(namePattern), "a window named like \"" + namePattern + "\"", unfocusedSince);
}

// Returns the active window if it is one of `windows`. Otherwise it keeps the time since when they
// have been shown unfocused, and past the pause it activates one. The result is still nothing
// then; a later look has to confirm the focus.
std::optional<unsigned long> XvfbSession::LookForActive(const std::vector<unsigned long>& windows,
                                                        const std::string& what,
                                                        std::optional<Clock::time_point>* unfocusedSince) const {
  constexpr auto kUnfocusedPause = std::chrono::seconds(5);
  const std::optional<unsigned long> active = ActiveWindow();
  if (active && std::find(windows.begin(), windows.end(), *active) != windows.end()) return active;
  if (windows.empty()) {
    // With no window shown the count starts afresh, so the pause covers just the time a window is
    // visible.
    unfocusedSince->reset();
  } else if (!*unfocusedSince) {
    *unfocusedSince = Clock::now();
  } else if (Clock::now() - **unfocusedSince > kUnfocusedPause) {
    std::fprintf(stderr, "%s is shown without the focus (%zu shown, \"%s\" active): brought forward\n", what.c_str(),
                 windows.size(), active ? WindowName(*active).c_str() : "(none)");
    // Takes the last window listed and ignores the exit code. The time restarts after this, so a
    // window that stays unfocused is activated again about every five seconds.
    RunClient({"xdotool", "windowactivate", std::to_string(windows.back())});
    *unfocusedSince = Clock::now();
  }
  return std::nullopt;
}

std::optional<unsigned long> XvfbSession::WaitForActiveWindowNamed(const std::string& namePattern, int limitMs) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  // Kept outside the loop because it must survive from one look to the next.
  std::optional<Clock::time_point> unfocusedSince;
  while (true) {
    if (const std::optional<unsigned long> window = LookForActiveWindowNamed(namePattern, &unfocusedSince)) return window;
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string XvfbSession::WindowRole(unsigned long window) const {
  // xprop answers: WM_WINDOW_ROLE(STRING) = "message-box"
  std::string out;
  if (RunClient({"xprop", "-id", std::to_string(window), "WM_WINDOW_ROLE"}, &out) != 0) return {};
  const size_t open = out.find('"');
  const size_t close = out.rfind('"');
  // Without quotes `open` is npos, and with a single quote both positions are the same; either way
  // there is no role to cut out.
  if (open == std::string::npos || close == open) return {};
  return out.substr(open + 1, close - open - 1);
}

std::vector<unsigned long> XvfbSession::MessageBoxesNamed(const std::string& namePattern) const {
  std::vector<unsigned long> boxes = WindowsNamed(namePattern);
  // Runs xprop once for each window with a matching name, so a broad pattern makes every look
  // slower.
  std::erase_if(boxes, [&](unsigned long window) { return WindowRole(window) != kMessageBoxRole; });
  return boxes;
}

std::optional<unsigned long> XvfbSession::WaitForActiveMessageBox(const std::string& namePattern, int limitMs) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  std::optional<Clock::time_point> unfocusedSince;
  const std::string what = "a message box named like \"" + namePattern + "\"";
  while (true) {
    if (const std::optional<unsigned long> box = LookForActive(MessageBoxesNamed(namePattern), what, &unfocusedSince))
      return box;
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

QImage XvfbSession::Screen() const { return ReadWindowDump(folder_ + "/Xvfb_screen0"); }

// `shows` may be handed a null image when the frame buffer file cannot be read or decoded, and
// must cope with it. The image returned is the very one that was tested.
QImage XvfbSession::WaitForScreen(const std::function<bool(const QImage&)>& shows, int limitMs) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  while (true) {
    QImage screen = Screen();
    if (shows(screen)) return screen;
    if (Clock::now() > deadline) {
      // Not a failure of its own (the caller checks what matters), but a wait that never ends
      // well costs the whole limit: say so, so a slow test shows why.
      std::fprintf(stderr, "the screen did not show what was waited for within %d ms\n", limitMs);
      return screen;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Samples every second pixel both ways: 1024x768 gives 512 * 384 = 196608 samples, of which more
// than 4000, about 2 percent, must be brighter than 200. A null image has no pixels and gives
// false.
bool ShowsAWindow(const QImage& screen) {
  int lit = 0;
  for (int y = 0; y < screen.height(); y += 2)
    for (int x = 0; x < screen.width(); x += 2)
      if (qGray(screen.pixel(x, y)) > 200) ++lit;
  return lit > 4000;
}

// Tests `done` before looking at the clock, so it is called at least once, and a condition that
// already holds returns without a pause.
bool WaitFor(const std::function<bool()>& done, int limitMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace ui_test
