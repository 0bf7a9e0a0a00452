#include "ui/desktop_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "ui/screenshot.h"

namespace ui_test {
namespace {

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

std::vector<unsigned long> WindowIds(const std::string& text) {
  std::vector<unsigned long> ids;
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(line.c_str(), &end, 10);
    if (end != line.c_str()) ids.push_back(id);
  }
  return ids;
}

// "NAME=value" lines of xdotool's --shell output.
std::map<std::string, int> ShellValues(const std::string& text) {
  std::map<std::string, int> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos)
      values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  return values;
}

// The mouse move to a point of a window or of the screen, as xdotool's arguments.
std::vector<std::string> MoveArgs(unsigned long window, QPoint at) {
  std::vector<std::string> args{"xdotool", "mousemove"};
  if (window != DesktopDriver::kScreen) args.insert(args.end(), {"--window", std::to_string(window)});
  args.insert(args.end(), {std::to_string(at.x()), std::to_string(at.y())});
  return args;
}

// The keys as xdotool's arguments: blank-separated names pressed in turn.
std::vector<std::string> KeyArgs(const std::string& keys) {
  std::vector<std::string> args{"xdotool", "key"};
  std::istringstream names(keys);
  for (std::string name; names >> name;) args.push_back(name);
  return args;
}

using Clock = std::chrono::steady_clock;

// How long a key to the active window waits for it to take keys before it goes anyway (the
// road's own wait afterwards then tells what came of it).
constexpr int kBeforeKeyMs = 20000;
// The first look for what a press brings; each further look waits twice as long, up to the last.
constexpr int kFirstLookMs = 3000;
constexpr int kLongestLookMs = 30000;

int MsLeft(Clock::time_point deadline) {
  return int(std::max<long long>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}

// Whether a part of the screen is painted: a good share of it is lit, not the black of the
// bare root window a window shows before its program paints it.
bool Painted(const QImage& part) {
  int lit = 0;
  int all = 0;
  for (int y = 0; y < part.height(); y += 3)
    for (int x = 0; x < part.width(); x += 3, ++all) lit += qGray(part.pixel(x, y)) > 40;
  return all > 0 && lit * 8 >= all;
}

// Whether two pictures of the same size differ in less than a fiftieth of their pixels.
bool NearlySame(const QImage& a, const QImage& b) {
  int differ = 0;
  int all = 0;
  for (int y = 0; y < a.height(); y += 2)
    for (int x = 0; x < a.width(); x += 2, ++all) differ += a.pixel(x, y) != b.pixel(x, y);
  return differ * 50 < all;
}

// The main thread's state letter and its processor time in ticks; nothing when it is gone.
std::optional<std::pair<char, long long>> MainThreadState(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t name = text.rfind(')');
  if (name == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(name + 1));
  char state = 0;
  std::string field;
  fields >> state;
  long long ticks = 0;
  // After the state: ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt, cmajflt,
  // then utime and stime.
  for (int i = 0; i < 12 && fields >> field; ++i)
    if (i >= 10) ticks += std::atoll(field.c_str());
  return std::make_pair(state, ticks);
}

// Where the main thread waits for events (poll, select, epoll: its event loop is idle): its stack
// pointer there. Nothing while it runs or waits in any other call (a lock, a timed sleep, a
// file's write: it is still at its work), or when the kernel does not tell. A program that runs a
// loop of its own (a modal dialog's, or one that pumps events while it waits for work such as a
// database read before a window opens) waits deeper in its stack than the loop it came from.
std::optional<unsigned long long> EventWaitDepth(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall");
  std::vector<std::string> fields;
  for (std::string field; file >> field;) fields.push_back(field);
  // The call's number, its six arguments, the stack pointer and the program counter.
  if (fields.size() < 9 || fields[0] == "running") return std::nullopt;
  // x86_64's numbers: poll, select, pselect6, ppoll, epoll_wait, epoll_pwait, epoll_pwait2.
  static const std::vector<long> kEventWaits = {7, 23, 270, 271, 232, 281, 441};
  if (std::find(kEventWaits.begin(), kEventWaits.end(), std::atol(fields[0].c_str())) == kEventWaits.end())
    return std::nullopt;
  return std::strtoull(fields[7].c_str(), nullptr, 16);
}

}  // namespace

bool DesktopDriver::Run(const std::vector<std::string>& args, std::string* out) const {
  const int code = session_.RunClient(args, out);
  if (code == 0) return true;
  ADD_FAILURE() << Joined(args) << " ended with " << code;
  return false;
}

bool DesktopDriver::Click(unsigned long window, QPoint at, int button) const {
  WaitForClicksTaken(window);
  std::vector<std::string> args = MoveArgs(window, at);
  args.insert(args.end(), {"click", std::to_string(button)});
  return Run(args);
}

bool DesktopDriver::DoubleClick(unsigned long window, QPoint at, int delayMs) const {
  WaitForClicksTaken(window);
  std::vector<std::string> args = MoveArgs(window, at);
  args.insert(args.end(), {"click", "--repeat", "2", "--delay", std::to_string(delayMs), "1"});
  return Run(args);
}

bool DesktopDriver::MoveTo(unsigned long window, QPoint at) const { return Run(MoveArgs(window, at)); }

bool DesktopDriver::PressAt(unsigned long window, QPoint at, int button) const {
  std::vector<std::string> args = MoveArgs(window, at);
  args.insert(args.end(), {"mousedown", std::to_string(button)});
  return Run(args);
}

bool DesktopDriver::Release(int button) const { return Run({"xdotool", "mouseup", std::to_string(button)}); }

bool DesktopDriver::Key(const std::string& keys) const {
  WaitForKeysTaken();
  return Run(KeyArgs(keys));
}

bool DesktopDriver::Type(const std::string& text, int delayMs) const {
  WaitForKeysTaken();
  return Run({"xdotool", "type", "--delay", std::to_string(delayMs), text});
}

bool DesktopDriver::TypeInto(unsigned long window, QPoint at, const std::string& text, int delayMs) const {
  return Click(window, at) && Key("End shift+Home BackSpace") && Type(text, delayMs);
}

bool DesktopDriver::Activate(unsigned long window) const {
  return Run({"xdotool", "windowactivate", "--sync", std::to_string(window)});
}

bool DesktopDriver::Minimize(unsigned long window) const {
  return Run({"xdotool", "windowminimize", "--sync", std::to_string(window)});
}

std::optional<unsigned long> DesktopDriver::WaitForWindow(const std::string& pattern, int limitMs) const {
  return session_.WaitForWindowNamed(pattern, limitMs);
}

std::optional<unsigned long> DesktopDriver::WaitForActive(const std::string& pattern, int limitMs) const {
  const std::optional<unsigned long> shown = session_.WaitForWindowNamed(pattern, limitMs);
  if (shown) {
    // Brought forward as a click would; a window that went meanwhile is no failure here.
    if (!session_.WaitForActiveWindowNamed(pattern, 2000))
      session_.RunClient({"xdotool", "windowactivate", "--sync", std::to_string(*shown)});
    if (session_.WaitForActiveWindowNamed(pattern, limitMs)) return session_.ActiveWindow();
  }
  std::string names;
  std::string all;
  session_.RunClient({"xdotool", "search", "--onlyvisible", "--name", "."}, &all);
  for (unsigned long w : WindowIds(all)) names += " [" + session_.WindowName(w) + "]";
  ADD_FAILURE() << "no active window named like " << pattern << (shown ? " (one shows)" : "") << "; active: "
                << ActiveName() << "; shown:" << names << "; "
                << SaveScreenshot(session_.Screen(), picturePrefix_ + "missing_window").path;
  return std::nullopt;
}

std::optional<unsigned long> DesktopDriver::WaitForOtherActive(const std::vector<unsigned long>& others,
                                                               const std::string& pattern, int limitMs) const {
  std::optional<unsigned long> found;
  const bool came = WaitFor(
      [&] {
        // One look names the window: the focus may pass through a window that is not shown (a
        // hidden owner between two boxes) while a second look finds the next box.
        const std::optional<unsigned long> window =
            pattern.empty() ? session_.ActiveWindow() : session_.WaitForActiveWindowNamed(pattern, 0);
        if (!window || std::find(others.begin(), others.end(), *window) != others.end()) return false;
        if (pattern.empty() && !IsShown(*window)) return false;
        found = window;
        return true;
      },
      limitMs);
  if (!came) {
    ADD_FAILURE() << "no other window" << (pattern.empty() ? "" : " named like " + pattern)
                  << " became active; active: " << ActiveName() << "; "
                  << SaveScreenshot(session_.Screen(), picturePrefix_ + "failed").path;
    return std::nullopt;
  }
  return found;
}

bool DesktopDriver::WaitUntilActive(unsigned long window, int limitMs) const {
  return WaitFor([&] { return session_.ActiveWindow() == window; }, limitMs);
}

bool DesktopDriver::WaitUntilGone(const std::string& pattern, int limitMs) const {
  return WaitFor([&] { return session_.WindowsNamed(pattern).empty(); }, limitMs);
}

std::string DesktopDriver::ActiveName() const {
  const std::optional<unsigned long> window = session_.ActiveWindow();
  return window ? session_.WindowName(*window) : std::string("(none)");
}

std::vector<unsigned long> DesktopDriver::Search(const std::vector<std::string>& what) const {
  std::vector<std::string> args{"xdotool", "search", "--onlyvisible"};
  args.insert(args.end(), what.begin(), what.end());
  std::string out;
  // xdotool ends with 1 when nothing matches: no failure.
  session_.RunClient(args, &out);
  return WindowIds(out);
}

std::vector<unsigned long> DesktopDriver::WindowsOf(pid_t pid) const { return Search({"--pid", std::to_string(pid)}); }

std::vector<unsigned long> DesktopDriver::WindowsOfClass(const std::string& windowClass) const {
  return Search({"--class", windowClass});
}

QRect DesktopDriver::Geometry(unsigned long window) const {
  std::string out;
  if (session_.RunClient({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)}, &out) != 0) return {};
  std::map<std::string, int> v = ShellValues(out);
  return QRect(v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]);
}

QPoint DesktopDriver::Origin(unsigned long window) const {
  MoveTo(window, {0, 0});
  std::string out;
  Run({"xdotool", "getmouselocation", "--shell"}, &out);
  std::map<std::string, int> v = ShellValues(out);
  return QPoint(v["X"], v["Y"]);
}

QImage DesktopDriver::WaitForPicture(const std::function<bool(const QImage&)>& shows, int limitMs) const {
  return session_.WaitForScreen(shows, limitMs);
}

bool DesktopDriver::WaitForPixels(unsigned long window, const QRect& area, QRgb colour, int count, int limitMs) const {
  const QRect at = area.translated(Origin(window));
  const auto shows = [&](const QImage& screen) { return PixelsNear(screen, at, colour) >= count; };
  return shows(session_.WaitForScreen(shows, limitMs));
}

QImage DesktopDriver::Picture(const std::string& name) const {
  QImage screen = session_.WaitForScreen(ShowsAWindow);
  SaveScreenshot(screen, picturePrefix_ + name);
  return screen;
}

QImage DesktopDriver::PictureAfter(const QImage& before, const std::string& name) const {
  QImage screen = session_.WaitForScreen([&](const QImage& now) { return ShowsAWindow(now) && now != before; });
  EXPECT_NE(screen, before) << name << ": the screen did not change";
  SaveScreenshot(screen, picturePrefix_ + name);
  return screen;
}

bool DesktopDriver::HasKeyboardFocus(unsigned long window) const {
  std::string out;
  if (session_.RunClient({"xdotool", "getwindowfocus"}, &out) != 0) return false;
  const std::vector<unsigned long> focus = WindowIds(out);
  return !focus.empty() && focus.front() == window;
}

bool DesktopDriver::WaitUntilPainted(unsigned long window, int limitMs) const {
  // Painted, and nearly the same in two looks one after the other: the program has finished
  // painting it (a blinking cursor or a moving progress changes only a small part).
  QImage before;
  return WaitFor(
      [&] {
        const QImage screen = session_.Screen();
        const QRect area = Geometry(window).intersected(screen.rect());
        if (area.isEmpty()) return false;
        QImage now = screen.copy(area);
        const bool settled = Painted(now) && before.size() == now.size() && NearlySame(before, now);
        before = std::move(now);
        return settled;
      },
      limitMs);
}

bool DesktopDriver::WaitUntilTakesKeys(unsigned long window, int limitMs) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  const auto focused = [&] { return session_.ActiveWindow() == window && HasKeyboardFocus(window); };
  return WaitFor(focused, limitMs) && WaitUntilPainted(window, MsLeft(deadline)) && focused();
}

void DesktopDriver::WaitForKeysTaken() const {
  // A window that took keys before still does: keys in a row keep the pace a person types at.
  std::optional<unsigned long> active = session_.ActiveWindow();
  if (!active || active == takesKeys_) return;
  // The active window of the moment (another may come meanwhile: then that one).
  const bool focused = WaitFor(
      [&] {
        active = session_.ActiveWindow();
        return !active || HasKeyboardFocus(*active);
      },
      kBeforeKeyMs);
  if (!active) return;
  const auto start = Clock::now();
  if (!focused || !WaitUntilPainted(*active, kBeforeKeyMs)) {
    std::fprintf(stderr, "the active window \"%s\" did not take keys within %d ms: the key goes anyway\n",
                 session_.WindowName(*active).c_str(), kBeforeKeyMs);
    return;
  }
  if (Clock::now() - start > std::chrono::seconds(5))
    std::fprintf(stderr, "the active window \"%s\" took %d ms to settle before a key\n",
                 session_.WindowName(*active).c_str(), kBeforeKeyMs - MsLeft(start + std::chrono::milliseconds(kBeforeKeyMs)));
  takesKeys_ = active;
}

void DesktopDriver::WaitForClicksTaken(unsigned long window) const {
  if (window == kScreen || window == takesClicks_) return;
  if (WaitUntilPainted(window, kBeforeKeyMs)) takesClicks_ = window;
}

bool DesktopDriver::PressUntil(const std::function<std::optional<unsigned long>()>& receiver,
                               const std::function<bool(unsigned long)>& ready, const std::function<bool()>& press,
                               const std::function<bool()>& taken, const std::string& what, int limitMs) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  int look = kFirstLookMs;
  int presses = 0;
  std::optional<unsigned long> pressedInto;
  // Where the receiving program waited for events just before the first press.
  std::optional<unsigned long long> idleDepth;
  while (!taken()) {
    if (MsLeft(deadline) == 0) return FailPress(what, presses, limitMs);
    // The window that takes the press, ready for it; after a press only the same one in the same
    // state is evidence that the press was lost (another window means it brought something).
    std::optional<unsigned long> window;
    const bool found = WaitFor(
        [&] {
          if (taken()) return true;
          window = receiver();
          return window && (!pressedInto || *window == *pressedInto);
        },
        MsLeft(deadline));
    if (taken()) break;
    if (!found) return FailPress(what, presses, limitMs);
    if (!ready(*window)) continue;
    // Pressed again only when the display server, the window manager and the window's program
    // have nothing left to do (a press still on its way would keep one of them busy), and the
    // same window still takes it.
    if (presses > 0 && !Quiet(*window, idleDepth)) continue;
    if (taken() || (presses > 0 && receiver() != window)) continue;
    if (presses > 0)
      std::fprintf(stderr, "%s brought nothing and its window still takes it: pressed again\n", what.c_str());
    if (presses == 0) idleDepth = IdleDepth(*window);
    if (!press()) return false;
    ++presses;
    pressedInto = window;
    if (WaitFor(taken, std::min(look, MsLeft(deadline)))) break;
    look = std::min(2 * look, kLongestLookMs);
  }
  return true;
}

pid_t DesktopDriver::ProgramOf(unsigned long window) const {
  std::string out;
  if (session_.RunClient({"xdotool", "getwindowpid", std::to_string(window)}, &out) != 0) return 0;
  return pid_t(std::atoi(out.c_str()));
}

std::optional<unsigned long long> DesktopDriver::IdleDepth(unsigned long window) const {
  const pid_t program = ProgramOf(window);
  if (program <= 0) return std::nullopt;
  // A few looks, so that a paint or a timer's tick that keeps the program running in one of them
  // does not hide its wait; the shallowest wait seen is the loop it is idle in.
  std::optional<unsigned long long> shallowest;
  for (int look = 0; look < 10; ++look) {
    if (const std::optional<unsigned long long> depth = EventWaitDepth(program))
      shallowest = std::max(shallowest.value_or(0), *depth);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return shallowest;
}

bool DesktopDriver::Quiet(unsigned long window, std::optional<unsigned long long> idleDepth) const {
  std::vector<pid_t> processes = session_.DesktopProcesses();
  const pid_t program = ProgramOf(window);
  if (program > 0) processes.push_back(program);
  // The display server and the window manager wait for events; the program waits no deeper than
  // it did before the press (not in a loop the press may have started).
  bool waiting = true;
  const auto look = [&] {
    std::vector<std::optional<std::pair<char, long long>>> states;
    for (pid_t pid : processes) {
      states.push_back(MainThreadState(pid));
      const std::optional<unsigned long long> depth = EventWaitDepth(pid);
      if (!states.back()) continue;  // gone
      if (!depth || (pid == program && idleDepth && *depth < *idleDepth)) waiting = false;
    }
    return states;
  };
  const auto before = look();
  // Two looks a little apart: a thread that waits for nothing sleeps in both and has not run
  // between them (a blinking cursor's tick aside).
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto after = look();
  for (size_t i = 0; i < processes.size(); ++i) {
    if (!before[i] || !after[i]) continue;
    if (before[i]->first == 'R' || after[i]->first == 'R' || after[i]->second - before[i]->second > 1) return false;
  }
  return waiting;
}

bool DesktopDriver::FailPress(const std::string& what, int presses, int limitMs) const {
  ADD_FAILURE() << what << " brought nothing within " << limitMs << " ms (pressed " << presses
                << " times); active: " << ActiveName() << "; "
                << SaveScreenshot(session_.Screen(), picturePrefix_ + "press_lost").path;
  return false;
}

bool DesktopDriver::KeyUntil(const std::string& pattern, const std::string& keys, const std::function<bool()>& taken,
                             int limitMs) const {
  std::optional<Clock::time_point> unfocusedSince;
  bool pressed = false;
  const auto receiver = [&]() -> std::optional<unsigned long> {
    // Before the first press a window shown without the focus is brought forward; after it, only
    // the window still active is evidence of a lost press.
    if (!pressed) return session_.LookForActiveWindowNamed(pattern, &unfocusedSince);
    const std::optional<unsigned long> active = session_.ActiveWindow();
    const std::vector<unsigned long> named = session_.WindowsNamed(pattern);
    if (active && std::find(named.begin(), named.end(), *active) != named.end()) return active;
    return std::nullopt;
  };
  const auto ready = [&](unsigned long window) { return WaitUntilTakesKeys(window, kBeforeKeyMs); };
  const auto press = [&] {
    pressed = true;
    return Run(KeyArgs(keys));
  };
  return PressUntil(receiver, ready, press, taken, "the keys " + keys + " to " + pattern, limitMs);
}

bool DesktopDriver::ClickUntil(unsigned long window, QPoint at, const std::function<bool()>& taken,
                               int limitMs) const {
  return ClicksUntil(window, at, 1, taken, limitMs);
}

bool DesktopDriver::DoubleClickUntil(unsigned long window, QPoint at, const std::function<bool()>& taken,
                                     int limitMs) const {
  return ClicksUntil(window, at, 2, taken, limitMs);
}

bool DesktopDriver::ClicksUntil(unsigned long window, QPoint at, int clicks, const std::function<bool()>& taken,
                                int limitMs) const {
  const auto receiver = [&]() -> std::optional<unsigned long> {
    if (!IsShown(window)) return std::nullopt;
    return window;
  };
  const auto ready = [&](unsigned long w) { return WaitUntilPainted(w, kBeforeKeyMs); };
  std::vector<std::string> click = MoveArgs(window, at);
  click.insert(click.end(), {"click", "--repeat", std::to_string(clicks), "--delay", "100", "1"});
  const auto press = [&] { return Run(click); };
  return PressUntil(receiver, ready, press, taken,
                    std::string(clicks == 2 ? "a double click" : "a click") + " at " + std::to_string(at.x()) + "," +
                        std::to_string(at.y()) + " of " + session_.WindowName(window),
                    limitMs);
}

bool DesktopDriver::CloseWindow(const std::string& pattern, int limitMs) const {
  return KeyUntil(pattern, "alt+F4", [&] { return session_.WindowsNamed(pattern).empty(); }, limitMs);
}

bool DesktopDriver::IsShown(unsigned long window) const {
  // Every visible window matches the empty name.
  const std::vector<unsigned long> shown = Search({"--name", ""});
  return std::find(shown.begin(), shown.end(), window) != shown.end();
}

int PixelsNear(const QImage& screen, const QRect& area, QRgb colour) {
  int n = 0;
  for (int y = std::max(0, area.top()); y <= std::min(screen.height() - 1, area.bottom()); ++y)
    for (int x = std::max(0, area.left()); x <= std::min(screen.width() - 1, area.right()); ++x) {
      const QRgb p = screen.pixel(x, y);
      n += std::abs(qRed(p) - qRed(colour)) < 12 && std::abs(qGreen(p) - qGreen(colour)) < 12 &&
           std::abs(qBlue(p) - qBlue(colour)) < 12;
    }
  return n;
}

int InkPixels(const QImage& screen, const QRect& area) {
  int n = 0;
  for (int y = std::max(0, area.top()); y <= std::min(screen.height() - 1, area.bottom()); ++y)
    for (int x = std::max(0, area.left()); x <= std::min(screen.width() - 1, area.right()); ++x) {
      const QRgb p = screen.pixel(x, y);
      n += std::max({qRed(p), qGreen(p), qBlue(p)}) < 100;
    }
  return n;
}

}  // namespace ui_test
