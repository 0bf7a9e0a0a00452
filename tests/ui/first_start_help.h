#pragma once
// A Chronoarchive started without any job opens the help of the first steps over its start page
// a second after the page shows (the program's own help window where the desktop has no opener
// for web pages). A desktop road that is not about that help closes it first, as a user does:
// keys typed before it came would go to it instead of the page.
#include <gtest/gtest.h>

#include <string>

#include "shell_ui/start_page.h"
#include "toolkit/help_topics.h"
#include "ui/desktop_driver.h"
#include "ui/help_pages.h"
#include "ui/xvfb_session.h"

namespace ui_test {

// The help window takes the title of the page it shows.
inline std::string FirstStartHelpTitle() { return HelpWindowPattern(HelpPageForContext(CStartPage::kFirstStartHelp).str()); }

// Waits for the first-start help, closes it as a user does (tests/ui/desktop_driver.h) and
// waits until `backTo` (a title pattern) is the active window again.
inline ::testing::AssertionResult CloseFirstStartHelp(const XvfbSession& session, const std::string& backTo) {
  if (!session.WaitForActiveWindowNamed(FirstStartHelpTitle()))
    return ::testing::AssertionFailure() << "the help of the first steps did not open";
  if (!DesktopDriver(session).CloseWindow(FirstStartHelpTitle()))
    return ::testing::AssertionFailure() << "the help of the first steps did not close";
  if (!session.WaitForActiveWindowNamed(backTo)) return ::testing::AssertionFailure() << "no " << backTo << " after the help";
  return ::testing::AssertionSuccess();
}

}  // namespace ui_test
