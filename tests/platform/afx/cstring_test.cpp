/*
 * Pins down how CString behaves at its edges: positions out of range, searching and editing,
 * formatting under another locale, and direct writes into its buffer.
 */
#include "platform/afx/cstring.h"

#include <clocale>

#include <gtest/gtest.h>

TEST(CString, ExtractionClampsInsteadOfFailing) {
  CString s("abcd");
  EXPECT_EQ(s.Mid(2), "cd");
  // A negative start moves to 0 and the count stays 2, hence "ab".
  EXPECT_EQ(s.Mid(-3, 2), "ab");
  EXPECT_EQ(s.Mid(9), "");
  EXPECT_EQ(s.Left(-1), "");
  EXPECT_EQ(s.Left(9), "abcd");
  EXPECT_EQ(s.Right(2), "cd");
  EXPECT_EQ(s.GetAt(7), '\0');
}

TEST(CString, SearchAndEdit) {
  CString s("a.b.c");
  EXPECT_EQ(s.Find('.'), 1);
  EXPECT_EQ(s.Find('.', 2), 3);
  EXPECT_EQ(s.Find(".c"), 3);
  EXPECT_EQ(s.Find("x"), -1);
  EXPECT_EQ(s.ReverseFind('.'), 3);
  EXPECT_EQ(s.Replace(".", "::"), 2);
  EXPECT_EQ(s, "a::b::c");
  s = "  x y  ";
  s.TrimLeft();
  s.TrimRight();
  EXPECT_EQ(s, "x y");
  s = "Straße";
  s.MakeUpper();
  EXPECT_EQ(s, "STRAßE");  // only ASCII letters change case
  EXPECT_EQ(CString("ABC").CompareNoCase("abc"), 0);
}

TEST(CString, FormatUsesDecimalPointInAnyLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because the next setlocale call may overwrite the string it returned.
  std::string saved = old ? old : "C";
  bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  CString s;
  s.Format("%0.10f|%d|%s", 1.5, 42, "x");
  EXPECT_EQ(s, "1.5000000000|42|x");
  std::string big(1000, 'z');
  s.Format("%s!", big.c_str());
  EXPECT_EQ(s.GetLength(), 1001);
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!switched) GTEST_LOG_(INFO) << "de_DE locale not installed; checked in the C locale only";
}

TEST(CString, BufferAccess) {
  CString s;
  char* p = s.GetBuffer(10);
  std::snprintf(p, 11, "hello");
  s.ReleaseBuffer();
  EXPECT_EQ(s, "hello");
  EXPECT_EQ(s.GetLength(), 5);
  p = s.GetBuffer(5);
  p[2] = '\0';
  // An explicit length wins over the terminator written at index 2; without one, the length runs
  // up to the first terminator.
  s.ReleaseBuffer(4);
  EXPECT_EQ(s.GetLength(), 4);
}
