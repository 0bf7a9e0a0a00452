#pragma once
// A user's hands and eyes on an Xvfb session: clicks, keys and typing through xdotool, and the
// waits between them for a window or for what the screen shows. Points are client coordinates
// of the window named, or screen coordinates where the window is kScreen. A command xdotool
// could not carry out is a test failure that names it; the command's result says so as well, so
// a road can stop there.
//
// Every wait here waits for an event (a window, its focus, a picture) with a bound, never for a
// fixed time. A key or click goes as a person's does: once the window it is for shows painted
// (and, for a key, has the window manager's focus and the keyboard's). On a busy machine a press
// can still be lost (it comes while the window manager hands the focus on, or while the program
// keeps its controls off); the ...Until presses below press again, but only on the evidence that
// the press was lost: what it was to bring did not come, the window that takes it still shows as
// it did before it, and the display server, the window manager and the program are all idle (no
// press is still on its way), the program waiting in the same loop it waited in before the press
// (not in a dialog's or a wait for its own work that the press began). No road retries a press of
// its own.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "ui/xvfb_session.h"

namespace ui_test {

class DesktopDriver {
 public:
  static constexpr unsigned long kScreen = 0;

  // `picturePrefix` goes before the name of every picture this driver takes.
  explicit DesktopDriver(const XvfbSession& session, std::string picturePrefix = {})
      : session_(session), picturePrefix_(std::move(picturePrefix)) {}

  // ---- Mouse
  bool Click(unsigned long window, QPoint at, int button = 1) const;
  // Two clicks `delayMs` apart: a double click when that is short.
  bool DoubleClick(unsigned long window, QPoint at, int delayMs = 100) const;
  bool MoveTo(unsigned long window, QPoint at) const;
  // The pointer to the screen's corner, out of the way of pictures and hover effects.
  bool MoveAway() const { return MoveTo(kScreen, {0, 0}); }
  // Presses the button at the point and holds it (a drag follows with MoveTo, ends with Release).
  bool PressAt(unsigned long window, QPoint at, int button = 1) const;
  bool Release(int button = 1) const;

  // ---- Keyboard (to the active window, as a user's keyboard gives them)
  // Keys as xdotool names them ("alt+n", "Return"), blank-separated ones pressed in turn.
  bool Key(const std::string& keys) const;
  bool Type(const std::string& text, int delayMs = 10) const;
  // A click into the field at the point, its old text selected from the end and removed (number
  // fields take no Ctrl+A), then `text` typed.
  bool TypeInto(unsigned long window, QPoint at, const std::string& text, int delayMs = 10) const;

  // ---- Windows
  // Brings a shown window forward as a click on its task bar entry does.
  bool Activate(unsigned long window) const;
  bool Minimize(unsigned long window) const;
  // Waits until a window named like `pattern` shows; its id.
  std::optional<unsigned long> WaitForWindow(const std::string& pattern, int limitMs = 120000) const;
  // Waits until a window named like `pattern` shows and has the focus: a window that comes up
  // behind (a box over a hidden main window) is brought forward after two seconds. Its id; when
  // it did not come, a failure naming the windows shown and a picture of the screen.
  std::optional<unsigned long> WaitForActive(const std::string& pattern, int limitMs = 120000) const;
  // Waits until a window other than `others` is the active one (and named like `pattern`, when
  // one is given); its id, a failure naming the active window when none came.
  std::optional<unsigned long> WaitForOtherActive(const std::vector<unsigned long>& others,
                                                  const std::string& pattern = {}, int limitMs = 120000) const;
  // Waits until `window` is the active one.
  bool WaitUntilActive(unsigned long window, int limitMs = 120000) const;
  // Waits until no window named like `pattern` shows.
  bool WaitUntilGone(const std::string& pattern, int limitMs = 120000) const;
  // The active window's name, "(none)" without one.
  std::string ActiveName() const;
  // The visible windows of a process, and of a window class.
  std::vector<unsigned long> WindowsOf(pid_t pid) const;
  std::vector<unsigned long> WindowsOfClass(const std::string& windowClass) const;
  // The window's place and size on the screen as xdotool tells it; empty when unknown.
  QRect Geometry(unsigned long window) const;
  // Where the window's point (0, 0) lies on the screen, as the mouse finds it (xdotool's own
  // geometry counts the frame's title twice).
  QPoint Origin(unsigned long window) const;

  // ---- Pictures
  // Waits until the screen shows what `shows` looks for; the last screen taken (which fails
  // `shows` after `limitMs`).
  QImage WaitForPicture(const std::function<bool(const QImage&)>& shows, int limitMs = 120000) const;
  // Waits until `area` (client coordinates of `window`) holds at least `count` pixels near `colour`.
  bool WaitForPixels(unsigned long window, const QRect& area, QRgb colour, int count, int limitMs = 60000) const;
  // The screen once a window shows on it, kept under the prefix and `name` (tests/ui/screenshot.h).
  QImage Picture(const std::string& name) const;
  // The same once the screen differs from `before` too (a title changes before its page is
  // painted); a failure when it stayed as it was.
  QImage PictureAfter(const QImage& before, const std::string& name) const;

  // ---- Presses that may be lost, pressed again on the evidence
  // Waits until `window` could take a person's key: it is the active window, the keyboard's focus
  // is in it and its picture on the screen has settled (painted).
  bool WaitUntilTakesKeys(unsigned long window, int limitMs = 120000) const;
  // Presses `keys` into the window named like `pattern` once it takes keys, until `taken` holds.
  // A press counts as lost when `taken` does not come while that same window stays the active one
  // and takes keys; it is pressed again then (each look waits twice as long as the one before).
  // A failure naming the keys when `taken` did not come within `limitMs`.
  bool KeyUntil(const std::string& pattern, const std::string& keys, const std::function<bool()>& taken,
                int limitMs = 120000) const;
  // The same for a click at the point of `window` once it shows painted: lost when `taken` does
  // not come while the window still shows.
  bool ClickUntil(unsigned long window, QPoint at, const std::function<bool()>& taken, int limitMs = 120000) const;
  // The same for a double click: lost (or taken as one click) when `taken` does not come.
  bool DoubleClickUntil(unsigned long window, QPoint at, const std::function<bool()>& taken,
                        int limitMs = 120000) const;
  // Closes the window named like `pattern` as a person does: Alt+F4 once it is the active one,
  // again while it stays active and shown; whether it went.
  bool CloseWindow(const std::string& pattern, int limitMs = 120000) const;

  const XvfbSession& Session() const { return session_; }

 private:
  // Presses with `press` into the window `receiver` finds, once `ready` says that window takes
  // the press, until `taken` holds; `what` names the press in a failure.
  bool ClicksUntil(unsigned long window, QPoint at, int clicks, const std::function<bool()>& taken, int limitMs) const;
  bool PressUntil(const std::function<std::optional<unsigned long>()>& receiver,
                  const std::function<bool(unsigned long)>& ready, const std::function<bool()>& press,
                  const std::function<bool()>& taken, const std::string& what, int limitMs) const;
  bool FailPress(const std::string& what, int presses, int limitMs) const;
  // Whether the display server, the window manager and the program of `window` all wait for
  // nothing: no press is still on its way through them, and the program waits for events no
  // deeper in its stack than at `idleDepth` (before the press), so the press started no loop of
  // its own there (a dialog being built, work it waits for).
  bool Quiet(unsigned long window, std::optional<unsigned long long> idleDepth) const;
  // Where the program of `window` waits for events now (see Quiet); nothing while it is busy.
  std::optional<unsigned long long> IdleDepth(unsigned long window) const;
  pid_t ProgramOf(unsigned long window) const;
  // Whether the window is mapped and viewable.
  bool IsShown(unsigned long window) const;
  // Whether the keyboard's focus (X's input focus) is in `window`.
  bool HasKeyboardFocus(unsigned long window) const;
  // Waits until the window's part of the screen shows it painted and settled.
  bool WaitUntilPainted(unsigned long window, int limitMs) const;
  // A bounded wait before a key to the active window: it takes keys (or none is active). Only a
  // window new to the keys is waited for; the same for clicks.
  void WaitForKeysTaken() const;
  void WaitForClicksTaken(unsigned long window) const;
  bool Run(const std::vector<std::string>& args, std::string* out = nullptr) const;
  std::vector<unsigned long> Search(const std::vector<std::string>& what) const;

  const XvfbSession& session_;
  std::string picturePrefix_;
  // The last window seen to take keys, and clicks.
  mutable std::optional<unsigned long> takesKeys_;
  mutable std::optional<unsigned long> takesClicks_;
};

// How many pixels near `colour` (each channel within 12) the picture shows in `area`.
int PixelsNear(const QImage& screen, const QRect& area, QRgb colour);
// How many pixels of text ink the picture shows in `area`: the program's dialog font is
// smoothed, so its strokes are dark greys rather than black.
int InkPixels(const QImage& screen, const QRect& area);

}  // namespace ui_test
