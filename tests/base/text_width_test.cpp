/*
 * Checks the text measuring, wrapping, abbreviating, indenting and sort key functions against
 * fixed tables of expected values. Each table runs through one loop, and the source text is
 * streamed into most failure messages so that a failing row can be found. The expected widths hold
 * for a scale factor of 1.0. The factor and the size factor kept by ScaleSize outlive a test, so
 * the fixture resets both before and after each one.
 */
#include "base/text_width.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TextWidthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTextScaleFactor(1.0);
    // ScaleSize keeps the factor of its first call, so setting the scale back to 1.0 is not
    // enough: without this reset, a 1.5 from one test would still scale sizes in the next.
    ResetScaleSizeFactor();
  }
  void TearDown() override {
    SetTextScaleFactor(1.0);
    ResetScaleSizeFactor();
  }
};

TEST_F(TextWidthTest, WidthsHeightsAndScaledSizes) {
  const struct {
    const char* text;
    int width, height;
  } cases[] = {
      {"Wi", 13, 13},
      {"", 0, 13},
      {"a\nb\n", 6, 39},           // 5.8 rounds up; a trailing line feed is a line of its own
      {"ab\r\nWWW", 33, 26},       // the widest line; the carriage return measures 0
      {"MN", 17, 13},
      {"\xC3\xBC", 6, 13},         // ü is one character, not two bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetMultiLineTextWidth(c.text), c.width) << c.text;
    EXPECT_EQ(GetMultiLineTextHeight(c.text), c.height) << c.text;
  }
  EXPECT_EQ(GetTextWidth("Wi"), 13);
  SetTextScaleFactor(1.5);
  EXPECT_EQ(GetTextWidth("Wi"), 20);             // 19.5 rounds up
  // Two lines of 13 make 26, and 26 times 1.5 is 39.
  EXPECT_EQ(GetMultiLineTextHeight("a\nb"), 39);
  EXPECT_EQ(ScaleSize(100), 150);
  SetTextScaleFactor(2.0);
  EXPECT_EQ(ScaleSize(100), 150) << "the factor of the first call stays";
}

TEST_F(TextWidthTest, WrapBreaksBehindBlanksOrBeforeTheCharacter) {
  const struct {
    const char* text;
    int perLine;
    const char* wrapped;
  } cases[] = {
      {"abcdefghijkl", 5, "abcdef\r\nghijkl"},
      {"abc", 5, "abc"},
      {"abc defgh ijklmnop", 5, "abc \r\ndefgh \r\nijklmnop"},  // blanks are not counted
      {"ab\ncdefgh", 5, "ab\ncdefgh"},
  };
  for (const auto& c : cases) {
    // WrapText changes its argument in place, so each row works on its own copy and c.text stays
    // intact for the message.
    MyCString text(c.text);
    WrapText(text, c.perLine);
    EXPECT_EQ(std::string(text), c.wrapped) << c.text;
  }
}

TEST_F(TextWidthTest, AbbreviateKeepsFrontAndEnd) {
  const struct {
    const char* text;
    int width, keep;
    const char* result;
  } cases[] = {
      {"short", 100, 3, "short"},
      {"Hello World", 9, 0, "..."},
      {"C:\\folder\\sub\\file.txt", 60, 3, "C:\\...file.txt"},
      {"abc\xC3\xBC\xC3\xBC\xC3\xBC", 25, 0, "...\xC3\xBC\xC3\xBC\xC3\xBC"},  // whole characters only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(AbbreviateText(c.text, c.width, c.keep)), c.result) << c.text;
  }
}

TEST_F(TextWidthTest, IndentAndFit) {
  const struct {
    const char* text;
    int width, indent;
    const char* result;
  } cases[] = {
      {"x", 1000, 80, nullptr},                   // 50 blanks at most
      {"abc", 100, 0, "abc"},
      {"abcdef", 40, 5, " abcdef"},              // four blanks go
      {"aaaa bbbb cccc", 40, 0, "aaaa \r\nbbbb \r\ncccc"},
      {"one\r\ntwo", 1000, 0, "one\r\ntwo"},
  };
  for (const auto& c : cases) {
    MyCString text(c.text);
    IndentAndFitText(text, c.width, c.indent);
    // A null result stands for the row whose indent of 80 is cut to 50 blanks, which is easier to
    // build than to spell out.
    if (c.result) {
      EXPECT_EQ(std::string(text), c.result) << c.text;
    } else {
      EXPECT_EQ(std::string(text), std::string(50, ' ') + c.text);
    }
  }
}

TEST_F(TextWidthTest, IndentAndFitEndsOnWidthsTooNarrowForAnyCharacter) {
  // "WWW" measures 33, so one W is about 11 wide and fits none of these widths. The function must
  // still end, putting at least one character on each line and losing none.
  for (int width : {0, 1, 4}) {
    MyCString text("WWWW/MMMM");
    IndentAndFitText(text, width, 3);
    std::string joined, line;
    // The appended line break closes the last line, so that it is checked and joined like the
    // others.
    for (char c : std::string(text) + "\r\n") {
      line += c;
      if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
        EXPECT_GT(line.size(), 2u) << "an empty line at width " << width << ": " << std::string(text);
        joined += line.substr(0, line.size() - 2);
        line.clear();
      }
    }
    EXPECT_EQ(joined, "WWWW/MMMM") << width;
  }
}

TEST_F(TextWidthTest, SortKeys) {
  // 102400000 is 40 to the fifth power: the key reads six characters as digits of a base 40
  // number, the first weighing most. A blank in third place therefore adds 1 * 40^3 = 64000.
  constexpr std::uint32_t kFirst = 102400000;
  EXPECT_EQ(GetStringSortKey("a"), 12 * kFirst);
  EXPECT_EQ(GetStringSortKey("A"), 12 * kFirst);
  EXPECT_EQ(GetStringSortKey("9"), 11 * kFirst);
  EXPECT_EQ(GetStringSortKey("ab ") - GetStringSortKey("ab"), 64000u);
  EXPECT_EQ(GetStringSortKey("abcdefX"), GetStringSortKey("abcdefY")) << "six characters count";
  // Six times the digit 38 gives 3990974358, which still fits into 32 unsigned bits.
  EXPECT_EQ(GetStringSortKey("~~~~~~"), 38u * (102400000 + 2560000 + 64000 + 1600 + 40 + 1));
  EXPECT_LT(GetStringSortKey(" z"), GetStringSortKey("0"));
  EXPECT_LT(GetStringSortKey("Zz"), GetStringSortKey("_"));
}

}  // namespace
