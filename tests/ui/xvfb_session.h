#pragma once
// A real X display for window tests that need a window manager: Xvfb on a free display (the
// server picks the number and tells it through -displayfd), openbox on it and, when asked,
// trayer (a panel with a notification area). Windows of other processes are read through
// xdotool; pictures of the whole screen come from Xvfb's frame buffer file.
//
// Every wait here waits for an event (the display number on the pipe, openbox's start-up
// command, trayer's window, a window name) with a generous bound, never for a fixed time.
// Tests using it carry the ctest label "xvfb" and skip when the programs are not installed.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QImage;

namespace ui_test {

class XvfbSession {
 public:
  struct Options {
    bool trayer = false;
    int width = 1024;
    int height = 768;
  };

  XvfbSession() = default;
  ~XvfbSession();
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  // Whether Xvfb, openbox, xdotool (and trayer when asked) are installed; `missing` names the
  // first that is not.
  static bool ToolsInstalled(bool withTrayer, std::string* missing);

  // Starts the display, the window manager and the panel; false with `error` when any failed.
  bool Start(const Options& options, std::string* error);
  void Stop();
  // Ends the panel: the display has no notification area afterwards.
  void StopTrayer();

  // The display server's and the window manager's processes.
  std::vector<pid_t> DesktopProcesses() const { return {xvfb_, openbox_}; }

  // ":N".
  const std::string& Display() const { return display_; }
  // The environment a program on this display gets: the caller's, with DISPLAY set and Qt on xcb.
  std::vector<std::string> Environment() const;

  // Runs `args` (an X client such as xdotool) on this display; its exit code, output in `out`.
  int RunClient(const std::vector<std::string>& args, std::string* out = nullptr) const;
  // Starts a program on this display with `extraEnvironment` (NAME=value) added; -1 when it
  // could not start. The caller waits for it (or kills it); one still running when the session
  // stops is ended before the display, so that it does not meet a display gone under it.
  pid_t StartProgram(const std::vector<std::string>& args,
                     const std::vector<std::string>& extraEnvironment = {}) const;

  // The active window (xdotool getactivewindow); nothing when none is active.
  std::optional<unsigned long> ActiveWindow() const;
  std::string WindowName(unsigned long window) const;
  // The visible windows whose name matches the regular expression `namePattern`.
  std::vector<unsigned long> WindowsNamed(const std::string& namePattern) const;
  // Waits until a visible window's name matches `namePattern`; its id, or nothing after `limitMs`.
  std::optional<unsigned long> WaitForWindowNamed(const std::string& namePattern, int limitMs = 120000) const;
  // Waits until the active window's name matches `namePattern`; that window, or nothing after
  // `limitMs`. Keep the window this gives: asked again, the focus may be between windows.
  std::optional<unsigned long> WaitForActiveWindowNamed(const std::string& namePattern, int limitMs = 120000) const;
  // One look of such a wait: the active window when its name matches. On a loaded machine the
  // window manager can map a window and leave the focus where it was; a user then clicks the
  // window. A window shown this way for five seconds (since `*unfocusedSince`, which the look
  // keeps) is brought forward as a click on its task bar entry does.
  std::optional<unsigned long> LookForActiveWindowNamed(
      const std::string& namePattern, std::optional<std::chrono::steady_clock::time_point>* unfocusedSince) const;
  // The window's role (WM_WINDOW_ROLE); empty without one.
  std::string WindowRole(unsigned long window) const;
  // The visible message boxes whose caption matches `namePattern`: a progress window may show
  // the same caption before the box that ends its work.
  std::vector<unsigned long> MessageBoxesNamed(const std::string& namePattern) const;
  // Waits as WaitForActiveWindowNamed does until such a message box is the active window.
  std::optional<unsigned long> WaitForActiveMessageBox(const std::string& namePattern, int limitMs = 120000) const;

  // The whole screen as it is now.
  QImage Screen() const;
  // Waits until the screen shows what `shows` looks for (a window is active before it is
  // painted); the last screen taken, which fails `shows` after `limitMs`.
  QImage WaitForScreen(const std::function<bool(const QImage&)>& shows, int limitMs = 120000) const;

 private:
  std::optional<unsigned long> LookForActive(const std::vector<unsigned long>& windows, const std::string& what,
                                             std::optional<std::chrono::steady_clock::time_point>* unfocusedSince) const;

  std::string folder_;
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t openbox_ = -1;
  pid_t trayer_ = -1;
  mutable std::vector<pid_t> programs_;
};

// Something other than the black root lights a good part of the screen (a window is up).
bool ShowsAWindow(const QImage& screen);
// Polls `done` until it holds, at most `limitMs`; whether it came.
bool WaitFor(const std::function<bool()>& done, int limitMs = 120000);

}  // namespace ui_test
