/*
 * Drives the copy log through the application object and compares the bytes of the file.
 * WriteErrorLog adds an entry, WriteMessageList moves a list into the log, and ReportError makes a
 * line of an error number and its texts. An application object stands for one program run: its
 * first entry brings a separator, and a second object on the same path plays the next run. The cut
 * tests build a log first and then shorten it with LimitSize or LimitErrorLog.
 */
#include "copyrun/copy_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "copy_run_fixture.h"
#include "settings/app_context.h"

namespace {

using CopyLogFile = CopyRunTest;

const std::string kSeparator = "\r\n" + std::string(67, '=') + "\r\n";
const std::string kIndent(26, ' ');

TEST_F(CopyLogFile, EntryForms) {
  app_->Flags().SetStage(12);
  // Stage 12 is printed as 012. Blanks hold the place of a part that is left out, so the text
  // still starts 26 characters in; with both parts off there is no indent.
  struct Case {
    BOOL withTime, withStage;
    const char* pattern;
  } cases[] = {
      {TRUE, TRUE, R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d 012   text\r\n)"},
      {TRUE, FALSE, R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d       text\r\n)"},
      {FALSE, TRUE, "                          text\r\n"},
      {FALSE, FALSE, "text\r\n"},
  };
  // The first entry brings the separator, so the comparison starts with it. Later it holds the
  // whole file, which isolates each case's addition and proves the older text unchanged.
  std::string before = kSeparator;
  for (const Case& c : cases) {
    app_->WriteErrorLog("text", c.withTime, c.withStage);
    std::string all = LogText();
    ASSERT_EQ(all.compare(0, before.size(), before), 0);
    std::string added = all.substr(before.size());
    EXPECT_TRUE(std::regex_match(added, std::regex(c.pattern))) << added;
    before = all;
  }
}

TEST_F(CopyLogFile, SeparatorOncePerRunAndFtpReplyAfterTheLine) {
  app_->Log().SetFtpReply("550 No such file");
  app_->WriteErrorLog("one", FALSE, FALSE);
  app_->WriteErrorLog("two", FALSE, FALSE);
  CopyApplication next(clock_);  // the next program run
  next.Log().SetPath(app_->Log().Path());
  next.WriteErrorLog("three", FALSE, FALSE);
  // The reply gets no line break of its own, so "two" follows it directly, and it is not repeated
  // after the second entry.
  EXPECT_EQ(LogText(), kSeparator + "one\r\nError message from FTP Server:\r\n550 No such file" + "two\r\n" +
                           kSeparator + "three\r\n");
}

TEST_F(CopyLogFile, OffWithRunLogFlagsBit1) {
  app_->Log().SetRunLogFlags(0x1);
  app_->WriteErrorLog("text");
  std::vector<MyCString> list{"a"};
  app_->WriteMessageList(list);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "logs/ChronoarchiveCopy.Log"));
}

TEST_F(CopyLogFile, MessageListTidiesLineBreaks) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a\nb", "a b"}, {"a\n\nb", "a b"}, {"a\r\nb", "a\r\nb"}, {"\n", " "}, {"plain", "plain"}};
  for (const Case& c : cases) EXPECT_EQ(TidyLineBreaks(c.in), c.out) << c.in;

  std::vector<MyCString> list{"a\nb", "c"};
  app_->WriteMessageList(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(LogText(), kSeparator + "a b\r\nc\r\n");
}

TEST_F(CopyLogFile, ReportedErrorsBecomeLogLines) {
  app_->Flags().SetStage(10);
  app_->ReportError(93, {"Source Path is empty"});
  app_->ReportError(2, {"Could not create local Data Base File", "C:\\db\\ChronarkData-...dat"});
  std::string log = LogText();
  EXPECT_NE(log.find(" 010   Error 93 - Source Path is empty\r\n"), std::string::npos) << log;
  // A text that is a stored path is named as the Linux path the user knows.
  EXPECT_NE(log.find(" 010   Error 2 - Could not create local Data Base File - " + (dir_ / "home/db/ChronarkData-...dat") +
                     "\r\n"),
            std::string::npos) << log;
}

class CopyLogCut : public CopyRunTest {
 protected:
  // A log of 20 numbered lines of 12 bytes, then this run's entry.
  std::string Prepare() {
    std::string content;
    for (int i = 10; i < 30; ++i) content += "line " + std::to_string(i) + "...\r\n";
    dir_.WriteFile("logs/ChronoarchiveCopy.Log", content);
    app_->WriteErrorLog("last", FALSE, FALSE);
    return LogText();
  }
};

TEST_F(CopyLogCut, KeepsTheLastWholeLinesWithinTheLimit) {
  std::string full = Prepare();
  ASSERT_TRUE(app_->Log().LimitSize(100));
  // The 317 bytes are 240 of old lines, 71 of separator and 6 of entry. The search starts at byte
  // 217 and meets the line feed at 227, so the 89 bytes from 228 on stay.
  size_t from = full.find('\n', full.size() - 100) + 1;
  EXPECT_EQ(LogText(), full.substr(from));
  EXPECT_LE(LogText().size(), 100u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "logs/ChronoarchiveCopy.Log.TMP"));
}

TEST_F(CopyLogCut, ShortLogAndUntouchedRunAreLeftAlone) {
  std::string full = Prepare();
  ASSERT_TRUE(app_->Log().LimitSize(full.size()));
  EXPECT_EQ(LogText(), full);

  CopyApplication next(clock_);  // wrote nothing
  next.Log().SetPath(app_->Log().Path());
  // The log is far over 10 bytes, but a run that wrote nothing must not cut it, and that counts as
  // success.
  EXPECT_TRUE(next.Log().LimitSize(10));
  EXPECT_EQ(LogText(), full);
}

TEST_F(CopyLogCut, FailedCutKeepsTheOldLogWhole) {
  std::string full = Prepare();
  // A folder in the place of the temporary file makes the cut fail.
  std::filesystem::create_directory(dir_ / "logs/ChronoarchiveCopy.Log.TMP");
  EXPECT_FALSE(app_->Log().LimitSize(100));
  EXPECT_EQ(LogText(), full);
}

TEST_F(CopyLogCut, SizeLimitFromTheSettings) {
  // The limit of 1 kB falls inside this one long line, so the cut moves on to its end and keeps
  // just the run's entry.
  std::string content(3 * 1024, 'x');
  content += "\r\n";
  dir_.WriteFile("logs/ChronoarchiveCopy.Log", content);
  app_->WriteErrorLog("last", FALSE, FALSE);
  App().WriteProfileInt("Settings", "ErrorLogSize", 1);
  app_->LimitErrorLog();
  EXPECT_EQ(LogText(), kSeparator + "last\r\n");
}

// A stored limit outside its range (as a hand-edited registry or an older load left it) counts
// as the default of 10000 kB: the log keeps the run's record instead of being emptied.
TEST_F(CopyLogCut, ALimitThatWouldKeepNothingIsNeverTaken) {
  // 4194304 kB are 4294967296 bytes, which is 0 in 32 bits; the value before it is the smallest
  // int.
  for (int stored : {0, -1, -2147483647 - 1, 4194304}) {
    SCOPED_TRACE(stored);
    const std::string full = Prepare();
    App().WriteProfileInt("Settings", "ErrorLogSize", stored);
    app_->LimitErrorLog();
    EXPECT_EQ(LogText(), full);
  }
}

}  // namespace
