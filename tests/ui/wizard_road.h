#pragma once
// The new-job wizard as a newcomer takes it on a desktop: the pages by their titles, and a road
// that takes every proposed answer.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "shell_ui/page_numbers.h"
#include "ui/desktop_driver.h"
#include "ui/window_titles.h"
#include "ui/xvfb_session.h"

namespace ui_test {

// The title of a wizard page by its heading, as a pattern matching it alone.
inline std::string WizardTitle(const std::string& heading) {
  std::string pattern = "^New Backup Job: ";
  for (char c : heading) pattern += std::string(std::isalnum(static_cast<unsigned char>(c)) || c == ' ' ? "" : "\\") + c;
  return pattern + "$";
}

// From the start page: N opens the wizard, `source` (when not empty) replaces the proposed
// source, and every other page's proposed answer is taken with Next up to Finish on the last
// page, without a message box on the way; back on the start page. `picture` is called with a
// name before the last page is finished and when a box came. `onDestinationPage` (when set) is
// what the user does on the Destination Path page before its Next.
inline ::testing::AssertionResult TakeEveryWizardProposal(
    const XvfbSession& session, DesktopDriver& desktop, const std::string& source,
    const std::function<void(const std::string&)>& picture,
    const std::function<::testing::AssertionResult()>& onDestinationPage = {}) {
  if (!desktop.Key("n")) return ::testing::AssertionFailure() << "N was not typed";
  if (!session.WaitForActiveWindowNamed("^New Backup Job: ")) {
    picture(" no wizard");
    return ::testing::AssertionFailure() << "no wizard, active: " << desktop.ActiveName();
  }
  std::string shown = desktop.ActiveName();
  if (!source.empty()) {
    if (shown != "New Backup Job: Source Path") return ::testing::AssertionFailure() << "first page " << shown;
    if (!desktop.Key("ctrl+a") || !desktop.Type(source, 5)) return ::testing::AssertionFailure() << "the source was not typed";
  }
  std::vector<std::string> pages{shown};
  while (shown != "New Backup Job: Immediate Start") {
    if (onDestinationPage && shown == "New Backup Job: Destination Path")
      if (::testing::AssertionResult done = onDestinationPage(); !done) return done;
    if (!desktop.Key("alt+n")) return ::testing::AssertionFailure() << "Alt+N was not typed";
    // The next window after a page: the next wizard page, or a message box ("Chronoarchive"),
    // which fails. Other windows may hold the focus for a moment in between (the job list page
    // behind the wizard, the display program's window).
    std::string name;
    if (!WaitFor([&] {
          name = desktop.ActiveName();
          return name == "Chronoarchive" || (name.rfind("New Backup Job: ", 0) == 0 && name != shown);
        }))
      return ::testing::AssertionFailure() << "no page after " << shown << ", active: " << name;
    if (name == "Chronoarchive") {
      picture(" unexpected box");
      return ::testing::AssertionFailure() << "a message box after " << shown;
    }
    shown = name;
    pages.push_back(shown);
    if (pages.size() >= 40u) return ::testing::AssertionFailure() << "the wizard does not end";
  }
  picture(" proposed immediate start" + std::string(source.empty() ? "" : " second"));
  if (!desktop.Key("alt+f")) return ::testing::AssertionFailure() << "Alt+F was not typed";
  if (!session.WaitForActiveWindowNamed(PageTitle(kStartPage)))
    return ::testing::AssertionFailure() << "no start page after Finish, active: " << desktop.ActiveName();
  if (!session.WindowsNamed("^New Backup Job").empty()) return ::testing::AssertionFailure() << "the wizard stayed open";
  return ::testing::AssertionSuccess();
}

}  // namespace ui_test
