#pragma once
// A Chronoarchive started without any job opens the help of the first steps over its start page
// a second after the page shows (the program's own help window where the desktop has no opener
// for web pages). A desktop road that is not about that help closes it first, as a user does:
// keys typed before it came would go to it instead of the page.
#include <gtest/gtest.h>

#include <string>

#include "shell_ui/start_page.h"
#include "toolkit/help_topics.h"
#include "ui/help_pages.h"
#include "ui/xvfb_session.h"

namespace ui_test {

// The help window takes the title of the page it shows.
inline std::string FirstStartHelpTitle() { return HelpWindowPattern(HelpPageForContext(CStartPage::kFirstStartHelp).str()); }

// Waits for the first-start help, closes it with Alt+F4 (again when a press was lost) and waits
// until `backTo` (a title pattern) is the active window again.
inline ::testing::AssertionResult CloseFirstStartHelp(const XvfbSession& session, const std::string& backTo) {
  if (!session.WaitForActiveWindowNamed(FirstStartHelpTitle()))
    return ::testing::AssertionFailure() << "the help of the first steps did not open";
  const auto helpShown = [&session] { return !session.WindowsNamed(FirstStartHelpTitle()).empty(); };
  // A press goes to the active window: pressed again only while the help still is that window.
  for (int press = 0; press < 5 && helpShown(); ++press) {
    if (!session.WaitForActiveWindowNamed(FirstStartHelpTitle(), 10000)) break;
    if (session.RunClient({"xdotool", "key", "alt+F4"}) != 0) return ::testing::AssertionFailure() << "xdotool failed";
    WaitFor([&] { return !helpShown(); }, 10000);
  }
  if (helpShown()) return ::testing::AssertionFailure() << "the help of the first steps did not close";
  if (!session.WaitForActiveWindowNamed(backTo)) return ::testing::AssertionFailure() << "no " << backTo << " after the help";
  return ::testing::AssertionSuccess();
}

}  // namespace ui_test
