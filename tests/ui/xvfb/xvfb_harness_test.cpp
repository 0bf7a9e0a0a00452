// The real X display of window tests: a free display each, a window manager that activates a
// new window, the panel, and pictures of the whole screen.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <cerrno>
#include <utility>

#include "support/spawn_child.h"
#include "ui/desktop_driver.h"
#include "ui/screenshot.h"
#include "ui/xvfb_session.h"

namespace {

using ui_test::XvfbSession;

// A window of another process on the session's display.
TALVO_CHILD_MAIN(ProbeWindow) {
  int argc = 1;
  char name[] = "probe";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QLabel window(QString::fromStdString(args.empty() ? "Harness probe" : args[0]));
  window.setWindowTitle(window.text());
  window.setStyleSheet("background: #2060c0; color: white; font-size: 20px");
  window.resize(320, 120);
  window.show();
  return app.exec();
}

// Loses the first key, the first click and the first close that reach the field, as a program
// busy elsewhere does; each later click adds a "c" to the text.
class LosesFirstPresses : public QObject {
 public:
  explicit LosesFirstPresses(QLineEdit* field) : field_(field) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != field_) return false;
    switch (event->type()) {
      case QEvent::KeyPress:
        if (std::exchange(keyLost_, true)) return false;
        releaseLost_ = true;
        return true;
      case QEvent::KeyRelease:
        return std::exchange(releaseLost_, false);
      case QEvent::MouseButtonPress:
        if (!std::exchange(clickLost_, true)) return true;
        field_->setText(field_->text() + "c");
        return true;
      case QEvent::Close:
        if (std::exchange(closeLost_, true)) return false;
        event->ignore();
        return true;
      default:
        return false;
    }
  }

 private:
  QLineEdit* field_;
  bool keyLost_ = false;
  bool releaseLost_ = false;
  bool clickLost_ = false;
  bool closeLost_ = false;
};

// A field of another process whose window title follows its text ("Edit: <text>"); with the
// argument "losing" it loses its first key, click and close ("Losing: <text>").
TALVO_CHILD_MAIN(ProbeField) {
  const bool losing = !args.empty() && args[0] == "losing";
  const QString prefix = losing ? "Losing: " : "Edit: ";
  int argc = 1;
  char name[] = "probe";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QLineEdit field;
  QObject::connect(&field, &QLineEdit::textChanged,
                   [&field, prefix](const QString& text) { field.setWindowTitle(prefix + text); });
  field.setText("old text");
  field.resize(320, 40);
  LosesFirstPresses filter(&field);
  if (losing) app.installEventFilter(&filter);
  field.show();
  return app.exec();
}

pid_t StartProbe(const XvfbSession& session, const std::string& title) {
  // The test program itself, run as the registered child, with the session's display.
  return session.StartProgram({"/proc/self/exe", "--talvo-child", "ProbeWindow", title});
}

bool SkipWithoutTools(bool trayer, std::string* why) {
  std::string missing;
  if (XvfbSession::ToolsInstalled(trayer, &missing)) return false;
  *why = missing + " is not installed (scripts/install-deps installs it)";
  return true;
}

TEST(XvfbHarness, ShowsAnotherProgramsWindowActiveWithPanelAndPicture) {
  std::string why;
  if (SkipWithoutTools(true, &why)) GTEST_SKIP() << why;
  XvfbSession session;
  ASSERT_TRUE(session.Start({.trayer = true}, &why)) << why;
  EXPECT_FALSE(session.WindowsNamed(".*").empty());
  std::string geometry;
  ASSERT_EQ(session.RunClient({"xdotool", "getdisplaygeometry"}, &geometry), 0);
  EXPECT_EQ(geometry, "1024 768\n");

  const pid_t first = StartProbe(session, "Harness probe one");
  ASSERT_GT(first, 0);
  EXPECT_TRUE(session.WaitForActiveWindowNamed("^Harness probe one$"));
  const pid_t second = StartProbe(session, "Harness probe two");
  ASSERT_GT(second, 0);
  EXPECT_TRUE(session.WaitForActiveWindowNamed("^Harness probe two$"));
  const std::optional<unsigned long> active = session.ActiveWindow();
  ASSERT_TRUE(active.has_value());
  EXPECT_EQ(session.WindowName(*active), "Harness probe two");
  EXPECT_EQ(session.WindowsNamed("^Harness probe").size(), 2u);

  // The probes' blue reaches the screen.
  auto showsBlue = [](const QImage& screen) {
    for (int y = 0; y < screen.height(); y += 4) {
      for (int x = 0; x < screen.width(); x += 4) {
        if (screen.pixel(x, y) == qRgb(0x20, 0x60, 0xc0)) return true;
      }
    }
    return false;
  };
  const QImage screen = session.WaitForScreen(showsBlue);
  ASSERT_EQ(screen.size(), QSize(1024, 768));
  EXPECT_TRUE(showsBlue(screen));
  ui_test::SaveScreenshot(screen, "xvfb_harness_two_probes");
  KillChild(first);
  KillChild(second);
}

TEST(XvfbHarness, SessionsAtOnceGetTheirOwnDisplaysAndStopClean) {
  std::string why;
  if (SkipWithoutTools(false, &why)) GTEST_SKIP() << why;
  XvfbSession a, b;
  // A size no other road uses: a parallel test may take the display's number once it is free.
  ASSERT_TRUE(a.Start({.width = 800, .height = 600}, &why)) << why;
  ASSERT_TRUE(b.Start({.width = 640, .height = 480}, &why)) << why;
  EXPECT_NE(a.Display(), b.Display());
  EXPECT_EQ(b.Screen().size(), QSize(640, 480));
  const std::string display = a.Display();
  a.Stop();
  EXPECT_TRUE(a.Display().empty());
  // The stopped display takes no more clients (a display of that number is another's); the
  // other still does.
  EXPECT_EQ(b.RunClient({"xdotool", "getdisplaygeometry"}), 0);
  std::string geometry;
  const int code = b.RunClient({"env", "DISPLAY=" + display, "xdotool", "getdisplaygeometry"}, &geometry);
  EXPECT_TRUE(code != 0 || geometry != "800 600\n") << geometry;
}

// The driver's hands reach another program's field as a user's do: a click into it, the old
// text replaced by typing, keys after it.
TEST(XvfbHarness, TheDesktopDriverTypesIntoAnotherProgramsField) {
  std::string why;
  if (SkipWithoutTools(false, &why)) GTEST_SKIP() << why;
  XvfbSession session;
  ASSERT_TRUE(session.Start({}, &why)) << why;
  const ui_test::DesktopDriver desktop(session);
  const pid_t probe = session.StartProgram({"/proc/self/exe", "--talvo-child", "ProbeField"});
  ASSERT_GT(probe, 0);
  const std::optional<unsigned long> field = desktop.WaitForActive("^Edit: old text$");
  ASSERT_TRUE(field);
  ASSERT_TRUE(desktop.TypeInto(*field, {40, 20}, "new words"));
  EXPECT_TRUE(desktop.WaitForWindow("^Edit: new words$"));
  ASSERT_TRUE(desktop.Key("BackSpace shift+Left BackSpace"));
  EXPECT_TRUE(desktop.WaitForWindow("^Edit: new wor$"));
  EXPECT_EQ(desktop.WindowsOf(probe), std::vector<unsigned long>{*field});
  KillChild(probe);
  EXPECT_TRUE(desktop.WaitUntilGone("^Edit: "));
}

// A key, a click and a close that the program loses are given again, once each: the evidence
// (nothing came, the window still takes them) is what presses again, so none is doubled.
TEST(XvfbHarness, ALostKeyClickOrCloseIsGivenAgainOnce) {
  std::string why;
  if (SkipWithoutTools(false, &why)) GTEST_SKIP() << why;
  XvfbSession session;
  ASSERT_TRUE(session.Start({}, &why)) << why;
  const ui_test::DesktopDriver desktop(session);
  const pid_t probe = session.StartProgram({"/proc/self/exe", "--talvo-child", "ProbeField", "losing"});
  ASSERT_GT(probe, 0);
  const std::optional<unsigned long> field = desktop.WaitForActive("^Losing: old text$");
  ASSERT_TRUE(field);
  const auto titled = [&](const std::string& title) {
    return [&session, title] { return !session.WindowsNamed("^Losing: old text" + title + "$").empty(); };
  };
  ASSERT_TRUE(desktop.KeyUntil("^Losing: ", "x", titled("x")));
  ASSERT_TRUE(desktop.ClickUntil(*field, {40, 20}, titled("xc")));
  // One key, one click taken: nothing came twice.
  EXPECT_TRUE(desktop.WaitForWindow("^Losing: old textxc$", 0));
  ASSERT_TRUE(desktop.CloseWindow("^Losing: "));
  EXPECT_EQ(WaitForChild(probe, 120000), 0);
}

// A program still running when its session stops (a road that failed half way) ends before the
// display does, instead of meeting a broken X connection.
TEST(XvfbHarness, StoppingTheSessionEndsItsProgramsFirst) {
  std::string why;
  if (SkipWithoutTools(false, &why)) GTEST_SKIP() << why;
  XvfbSession session;
  ASSERT_TRUE(session.Start({}, &why)) << why;
  const pid_t probe = StartProbe(session, "Left running");
  ASSERT_GT(probe, 0);
  ASSERT_TRUE(session.WaitForWindowNamed("^Left running$"));
  session.Stop();
  int status = 0;
  EXPECT_EQ(::waitpid(probe, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
