/*
 * Tests the string class at its edges: positions outside the text, its own orderings, buffer
 * limits and product name replacement. Out-of-range requests give a blank, an empty string or a
 * clamped length instead of failing.
 */
#include "base/mycstring.h"

#include <gtest/gtest.h>


TEST(MyCString, AccessOutsideTheTextAnswersBlankOrEmpty) {
  MyCString s("abcd");
  EXPECT_EQ(s.GetAt(-1), ' ');
  EXPECT_EQ(s.GetAt(4), ' ');
  EXPECT_EQ(MyCString().GetAt(0), ' ');
  EXPECT_EQ(s.Mid(4), "");
  EXPECT_EQ(s.Mid(2, 100), "cd");
  EXPECT_EQ(s.Mid(5, 2), "");
  EXPECT_EQ(s.Mid(1, 0), "");
  EXPECT_EQ(s.Mid(-1, 2), "");
  EXPECT_EQ(s.Right(10), "abcd");
  EXPECT_EQ(s.Right(-1), "");
  EXPECT_EQ(s.Right(0), "");
}

// Capitals are folded to small letters, which decides where signs between the two alphabets sort:
// '_' (95) comes before 'a' (97), though it is above 'A' (65). Bytes compare as unsigned, so 0xE4
// sorts after a letter.
TEST(MyCString, CompareNoCase) {
  struct Case { const char* a; const char* b; int r; } cases[] = {
      {"Path", "PATH", 0}, {"ab", "abc", -1}, {"abc", "ab", 1}, {"_", "A", -1}, {"_", "a", -1},
      {"\xE4", "A", 1}, {"[", "Z", -1}, {"a", "B", -1}, {"", "", 0},
  };
  for (auto c : cases) EXPECT_EQ(MyCString(c.a).CompareNoCase(c.b), c.r) << c.a << " vs " << c.b;
  EXPECT_EQ(CompareCharNoCase('{', 'a'), 1);  // 123 and up is never folded
}

TEST(MyCString, CompareNumeric) {
  struct Case { const char* a; const char* b; int r; } cases[] = {
      {"10", "9", 1}, {" 12 ", "12", 0}, {"12", "13", -1}, {"1a", "1b", 0}, {"-5", "15", 0}, {"", "0", -1},
  };
  for (auto c : cases) EXPECT_EQ(MyCString(c.a).CompareNumeric(c.b), c.r) << c.a << " vs " << c.b;
  // Blanks are ignored for the comparison only; the string itself keeps them.
  MyCString original(" 7 ");
  original.CompareNumeric("7");
  EXPECT_EQ(original, " 7 ");
}

TEST(MyCString, BufferLengthsAreClamped) {
  MyCString s;
  s.GetBuffer(-5);
  EXPECT_EQ(s.GetLength(), 0);
  s.GetBuffer(600000);
  EXPECT_EQ(s.GetLength(), MyCString::kMaxBuffer);
  s.ReleaseBuffer(-7);
  EXPECT_EQ(s.GetLength(), 0);
}

TEST(MyCString, LoadStringFillsProductAndSplitsAtBar) {
  SetProductName("Chronoarchive");
  MyCString s;
  EXPECT_FALSE(s.LoadString(999999));
  EXPECT_EQ(s, "");
  CString t("<PRODUCT> and <PRODUCT>");
  // There is no bar in the text, and the result is -1 even though both placeholders were replaced.
  EXPECT_EQ(ReplaceProductName(t), -1);
  EXPECT_EQ(t, "Chronoarchive and Chronoarchive");
}
