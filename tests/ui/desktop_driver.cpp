#include "ui/desktop_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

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

}  // namespace

bool DesktopDriver::Run(const std::vector<std::string>& args, std::string* out) const {
  const int code = session_.RunClient(args, out);
  if (code == 0) return true;
  ADD_FAILURE() << Joined(args) << " ended with " << code;
  return false;
}

bool DesktopDriver::Click(unsigned long window, QPoint at, int button) const {
  std::vector<std::string> args = MoveArgs(window, at);
  args.insert(args.end(), {"click", std::to_string(button)});
  return Run(args);
}

bool DesktopDriver::DoubleClick(unsigned long window, QPoint at, int delayMs) const {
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
  std::vector<std::string> args{"xdotool", "key"};
  std::istringstream names(keys);
  for (std::string name; names >> name;) args.push_back(name);
  return Run(args);
}

bool DesktopDriver::Type(const std::string& text, int delayMs) const {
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
        const std::optional<unsigned long> window = session_.ActiveWindow();
        if (!window || std::find(others.begin(), others.end(), *window) != others.end()) return false;
        if (!pattern.empty() && !session_.WaitForActiveWindowNamed(pattern, 0)) return false;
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
