/*
 * Checks how the viewer splits its command line, reads the help topic and parameter set from the
 * tokens and builds its window title. Two tests run tables of cases through the single functions.
 * The last one joins arguments with JoinCommandLine and parses the result, so that quoting and
 * splitting are tested as a pair.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interop/window_messages.h"
#include "logview/command_line.h"

namespace {

// Tokens count from 1, and a number past the last token gives an empty text rather than an error.
TEST(ViewerCommandLine, TokensFollowBlanksAndQuotes) {
  const struct {
    const char* text;
    int n;
    const char* token;
  } cases[] = {
      {"\"a b\"c d", 1, "a b"},  // after a closing quote the next token begins at once
      {"\"a b\"c d", 2, "c"},
      {"\"a b\"c d", 3, "d"},
      {"\"a b\"c d", 4, ""},
      {"\"C:\\My Logs\\copy.log\" 1268 /2", 1, "C:\\My Logs\\copy.log"},
      {"\"C:\\My Logs\\copy.log\" 1268 /2", 2, "1268"},
      {"\"C:\\My Logs\\copy.log\" 1268 /2", 3, "/2"},
      {"log.txt", 2, ""},
      {"\"unclosed quote", 1, "unclosed quote"},
      {"a \"", 2, ""},  // a quote as the last character
      {"a \"", 1, "a"},
      {"  lead  two", 2, "two"},
      {"", 1, ""},
      {"a\tb c", 1, "a\tb"},  // only character 32 separates
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(GetCommandLineToken(c.text, c.n)), c.token) << c.text << " #" << c.n;
  }
}

// A topic without a positive number falls back to 3841, while 12x still gives 12 from its leading
// digits. A parameter set must be a slash and one digit: /22 and 2 both give 0.
TEST(ViewerCommandLine, HelpTopicAndParameterSet) {
  const struct {
    const char* token;
    int topic;
  } topics[] = {{"1268", 1268}, {"", 3841}, {"0", 3841}, {"-5", 3841}, {"word", 3841}, {"12x", 12}};
  for (const auto& c : topics) EXPECT_EQ(ViewerHelpTopic(c.token), c.topic) << c.token;

  const struct {
    const char* token;
    int parSet;
  } sets[] = {{"/2", 2}, {"/9", 9}, {"/22", 0}, {"2", 0}, {"/x", 0}, {"", 0}, {"-2", 0}};
  for (const auto& c : sets) EXPECT_EQ(ViewerParSetToken(c.token), c.parSet) << c.token;
}

TEST(ViewerCommandLine, ArgumentsOfAStartedViewerGiveFileTopicAndTitle) {
  // The configuration program starts the viewer with a quoted path, the topic and the set;
  // the process layer hands them over as separate arguments.
  const ViewerCommandLine line =
      ParseViewerCommandLine(JoinCommandLine({"C:\\Logs\\Copy Log.txt", "1268", "/2"}));
  EXPECT_EQ(std::string(line.file), "C:\\Logs\\Copy Log.txt");
  EXPECT_EQ(std::string(line.topicText), "1268");
  EXPECT_EQ(line.helpTopic, 1268);
  EXPECT_EQ(line.parSet, 2);
  EXPECT_EQ(std::string(GetViewerWindowTitle(line.file, line.parSet)),
            "Copy Log.txt - Chronoarchive File Viewer (ParSet 2)");

  const ViewerCommandLine bare = ParseViewerCommandLine(JoinCommandLine({"/home/ann/log.txt"}));
  EXPECT_EQ(std::string(bare.file), "/home/ann/log.txt");
  EXPECT_EQ(bare.helpTopic, 3841);
  EXPECT_EQ(bare.parSet, 0);
  // The empty first argument must survive the joining as a token. If it were dropped, 7 would
  // become the file and topicText would be empty.
  EXPECT_EQ(std::string(ParseViewerCommandLine(JoinCommandLine({"", "7"})).topicText), "7");
}

}  // namespace
