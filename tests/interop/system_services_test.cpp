/*
 * Checks the services around the operating system: event log entries, account identifiers, weekday
 * selection and opening an address in the browser. Each outside effect is caught by a replacement:
 * a sink collects the event records, a message box service keeps the texts, and a small script
 * stands in for the browser opener. These are set for the whole process, so the fixtures put them
 * back after each test. The account tests use the real accounts of the machine.
 */
#include "interop/system_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/message_box.h"
#include "platform/errors/errors.h"
#include "platform/process/process.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "platform/service/service.h"

namespace svc = platform::service;

namespace {

class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    svc::SetEventSink([this](const svc::EventRecord& r) { seen_.push_back(r); });
  }
  // The sink captures this fixture, so it has to go before the fixture does; the user identifier
  // is cleared because later entries would still carry it.
  void TearDown() override {
    svc::SetEventSink(nullptr);
    SetEventLogUserSid("");
  }
  std::vector<svc::EventRecord> seen_;
};

// Only empty strings at the end fall away: an entry without strings gives an empty list, while ""
// followed by "path" keeps both, so the second text stays in second place.
TEST_F(EventLogTest, AbsentStringsAtTheEndAreNotCounted) {
  ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 108, "C:\\Prog\\ChronoCopy.exe", "2: not found");
  ReportEventLog(svc::EVENTLOG_INFORMATION_TYPE, 105);
  ReportEventLog(svc::EVENTLOG_WARNING_TYPE, 600, "", "path");
  ASSERT_EQ(seen_.size(), 3u);
  EXPECT_EQ(seen_[0].source, "Chronoarchive");
  EXPECT_EQ(seen_[0].type, svc::EVENTLOG_ERROR_TYPE);
  EXPECT_EQ(seen_[0].eventId, 108u);
  EXPECT_EQ(seen_[0].strings, (std::vector<std::string>{"C:\\Prog\\ChronoCopy.exe", "2: not found"}));
  EXPECT_TRUE(seen_[1].strings.empty());
  EXPECT_EQ(seen_[2].strings, (std::vector<std::string>{"", "path"}));
}

// The identifier ends in the numeric user id: root has id 0 and gives S-1-22-1-0.
TEST_F(EventLogTest, EntriesCarryTheProgramsUserIdentifier) {
  std::string sid;
  ASSERT_TRUE(GetAccountSid(nullptr, "root", &sid));
  SetEventLogUserSid(sid);
  ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 1, "x");
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].user, "S-1-22-1-0");
}

TEST(Accounts, LookUpLocalAccountsOnly) {
  // A starting text shows that a failed lookup clears the result and does not leave the old one
  // standing.
  std::string sid = "old";
  EXPECT_FALSE(GetAccountSid(nullptr, "no-such-user-talvo", &sid));
  EXPECT_EQ(sid, "");
  EXPECT_EQ(GetLastError(), svc::ERROR_NONE_MAPPED);
  // root exists here, but naming another computer is refused as such, with a different error from
  // an unknown account.
  EXPECT_FALSE(GetAccountSid("OTHERPC", "root", &sid));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(Accounts, UserAccountOfTheRunningProgram) {
  MyCString user, domain;
  std::string sid;
  // TRUE fills in user and domain for the running account. The later call with FALSE looks up the
  // name it is given.
  ASSERT_TRUE(GetUserAccountSid(user, domain, &sid, TRUE));
  EXPECT_FALSE(user.IsEmpty());
  EXPECT_FALSE(domain.IsEmpty());
  EXPECT_EQ(sid, "S-1-22-1-" + std::to_string(::geteuid()));
  MyCString unknown = "no-such-user-talvo";
  EXPECT_FALSE(GetUserAccountSid(unknown, domain, &sid, FALSE));
  // The identifier from the successful call above must not survive the failed one.
  EXPECT_EQ(sid, "");
}

// Bit 0 is Monday and bit 6 Sunday: 0x41 is 0x01 + 0x40, so only the first and last of the seven
// days match.
TEST(IsWeekdaySelected, MondayAndSundayOfTheSet0x41) {
  // 2024-01-01 is a Monday.
  const bool expected[7] = {true, false, false, false, false, false, true};
  for (int i = 0; i < 7; ++i) {
    TimeValue day(2024, 1, 1 + i, 12, 0, 0, -1);
    EXPECT_EQ(IsWeekdaySelected(0x41, day) != FALSE, expected[i]) << i;
    EXPECT_TRUE(IsWeekdaySelected(1 << i, day)) << i;
    // All bits except the day's own: for i = 2, a Wednesday, the mask is 0x7B and the answer must
    // be FALSE.
    EXPECT_FALSE(IsWeekdaySelected(0x7F & ~(1 << i), day)) << i;
  }
}

// Records the text and type in place of a dialog and answers IDOK at once, so no test waits for a
// user.
class ServiceBoxes : public MessageBoxService {
 public:
  int Show(CWnd*, const MyCString& text, UINT type, UINT, int) override {
    texts.push_back(text.str());
    types.push_back(type);
    return IDOK;
  }
  std::vector<std::string> texts;
  std::vector<UINT> types;
};

class OpenUrlInBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageBoxService(&boxes_);
    // The script writes the number of its arguments and the first one, as "1|address". It writes
    // to a .part file and renames it, so a waiting test cannot read half a line.
    opener_ = dir_.WriteFile("opener", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + out() + ".part\" && mv \"" +
                                           out() + ".part\" \"" + out() + "\"\n");
    ::chmod(opener_.c_str(), 0755);
    platform::SetUrlOpener(opener_);
  }
  // The box service points to a member of this fixture and must be taken out first; the opener
  // returns to xdg-open.
  void TearDown() override {
    SetMessageBoxService(nullptr);
    platform::SetUrlOpener("xdg-open");
  }
  std::string out() const { return dir_ / "opened.txt"; }
  TempDir dir_;
  std::string opener_;
  ServiceBoxes boxes_;
};

// The & and ? would be special to a shell. A count of 1 with the address unchanged shows that it
// is passed on as it is.
TEST_F(OpenUrlInBrowserTest, AddressGoesToTheOpenerAsOneArgument) {
  OpenUrlInBrowser("https://example.org/update?a=1&b=2", nullptr);
  // The opener runs as its own process, so its result has to be waited for.
  ASSERT_TRUE(WaitForFile(out()));
  EXPECT_EQ(TempDir::ReadFile(out()), "1|https://example.org/update?a=1&b=2");
  EXPECT_TRUE(boxes_.texts.empty());
}

// Only the surrounding quotes are removed; the space inside does not split the address into two
// arguments.
TEST_F(OpenUrlInBrowserTest, AddressInDoubleQuotesIsOpenedWithoutThem) {
  OpenUrlInBrowser("\"http://example.org/a b\"", nullptr);
  ASSERT_TRUE(WaitForFile(out()));
  EXPECT_EQ(TempDir::ReadFile(out()), "1|http://example.org/a b");
}

// The message shows the command that would have been run, with the address in quotes, followed by
// error 87, ERROR_INVALID_PARAMETER.
TEST_F(OpenUrlInBrowserTest, OtherSchemesAreRefusedWithTheStartMessage) {
  OpenUrlInBrowser("file:///etc/passwd", nullptr);
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "Start of the Internet Browser not possible:\n>" + opener_ + " \"file:///etc/passwd\"<\n87");
  EXPECT_EQ(boxes_.types[0], static_cast<UINT>(MB_ICONSTOP));
  EXPECT_FALSE(std::filesystem::exists(out()));
}

// An opener that does not exist gives its own message, without a command or error number.
TEST_F(OpenUrlInBrowserTest, WithoutAnOpenerTheNoBrowserMessageIsShown) {
  platform::SetUrlOpener(dir_ / "none");
  OpenUrlInBrowser("https://example.org", nullptr);
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "On this system no Internet Browser could be found.");
}

}  // namespace
