/*
 * Covers the conversions between numbers and texts: lenient and strict integer parsing,
 * hexadecimal, doubles, padded and grouped output, and byte dumps. The lenient parsers stop at the
 * first character they can't use and return what they have, while the strict ones report failure
 * through their result or a flag. Several write into a caller's buffer, and there the tests fix
 * how many bytes are touched. Results must not depend on the C library's locale, which one test
 * changes and restores.
 */
#include "base/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

TEST(Numbers, ParseIntStopsAtTheFirstUnexpectedCharacter) {
  // Values are kept modulo 2^32: 4294967295 becomes -1 and 4294967296 becomes 0. Blanks may stand
  // before and after a minus, but a plus or a tab ends the parse at once with 0.
  struct Case { const char* text; int value; } cases[] = {
      {" - 12x", -12}, {"+5", 0}, {"", 0}, {"4294967296", 0}, {"4294967295", -1}, {"2147483648", INT32_MIN},
      {"  42", 42}, {"\t42", 0}, {"-", 0}, {"12 34", 12}, {"007", 7}, {"-0", 0},
  };
  for (auto c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(ParseInt(nullptr), 0);
}

TEST(Numbers, ParseIntVariantsKeepToTheirBounds) {
  EXPECT_EQ(ParseIntN("12345", 3), 123);
  EXPECT_EQ(ParseIntN("12", 10), 12);
  // The limit counts characters, not digits: the first two are a blank and the minus, so the 9 is
  // never reached.
  EXPECT_EQ(ParseIntN(" - 9", 2), 0);
  EXPECT_EQ(ParseIntN("9", 0), 0);
  EXPECT_EQ(ParseIntStr(MyCString(" -31 days")), -31);
  EXPECT_EQ(ParseIntStrAt(MyCString("Path017"), 4), 17);
  // Position 7 is the length of the text; it and a negative position give 0.
  EXPECT_EQ(ParseIntStrAt(MyCString("Path017"), 7), 0);
  EXPECT_EQ(ParseIntStrAt(MyCString("Path017"), -1), 0);
  EXPECT_EQ(ParseDigitsAt(MyCString("a12b"), 1), 12);
  // -1 means no digit at that position, which keeps it distinct from a parsed 0. A minus is not a
  // digit either.
  EXPECT_EQ(ParseDigitsAt(MyCString("a12b"), 0), -1);
  EXPECT_EQ(ParseDigitsAt(MyCString("a12b"), 4), -1);
  EXPECT_EQ(ParseDigitsAt(MyCString("a-1"), 1), -1);
  EXPECT_EQ(ParseInt64(" 18446744073709551615"), 18446744073709551615ull);
  // One more than the largest 64-bit value wraps to 0.
  EXPECT_EQ(ParseInt64("18446744073709551616"), 0ull);
  EXPECT_EQ(ParseInt64("-5"), 0ull);
  EXPECT_EQ(ParseInt64("5000000000 bytes"), 5000000000ull);
}

TEST(Numbers, ParseUnsignedExactWantsDigitsOnly) {
  UINT v = 99;
  EXPECT_TRUE(ParseUnsignedExact("0042", v));
  EXPECT_EQ(v, 42u);
  v = 99;
  EXPECT_FALSE(ParseUnsignedExact("", v));
  EXPECT_FALSE(ParseUnsignedExact(" 42", v));
  EXPECT_FALSE(ParseUnsignedExact("-1", v));
  // The three refusals before this have left the variable as it was.
  EXPECT_EQ(v, 99u);
  // Only the characters are checked, not the size: 2^32 + 1 is accepted and stored as 1.
  EXPECT_TRUE(ParseUnsignedExact("4294967297", v));
  EXPECT_EQ(v, 1u);
}

TEST(Numbers, ParseIntCheckedFlagsAnythingButANumber) {
  struct Case { const char* text; int value; BOOL flag; } cases[] = {
      {"  42  ", 42, 0}, {"4 2", 0, 1}, {"-", 0, 0}, {"- 7", -7, 0}, {"", 0, 1}, {"   ", 0, 1},
      {"12a", 0, 1}, {"+3", 0, 1}, {"-x", 0, 1},
      // An int's range, and never a wrapped value beyond it.
      {"0", 0, 0}, {"-1", -1, 0}, {"-2147483648", -2147483647 - 1, 0}, {"2147483647", 2147483647, 0},
      {"2147483648", 0, 1}, {"-2147483649", 0, 1}, {"4294967298", 0, 1}, {"18446744073709551617", 0, 1},
      {"-18446744073709551617", 0, 1}, {"00000000000000000000042", 42, 0},
  };
  for (auto c : cases) {
    BOOL flag = 0;
    EXPECT_EQ(ParseIntChecked(flag, c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(flag, c.flag) << '"' << c.text << '"';
  }
  BOOL flag = 1;
  ParseIntChecked(flag, "5");
  // Because the flag stays set, several fields can be read with one flag and tested once at the
  // end.
  EXPECT_EQ(flag, 1) << "the flag is never cleared";
}

TEST(Numbers, ParseHexHasNoPrefix) {
  EXPECT_EQ(ParseHex("1f"), 31);
  // Reading stops at the 'x', so only the leading 0 counts.
  EXPECT_EQ(ParseHex("0x1F"), 0);
  EXPECT_EQ(ParseHex("FFFFFFFF"), -1);
  EXPECT_EQ(ParseHex("  aB9g"), 0xAB9);
  // Nine digits need 33 bits, and the low 32 of them are 0.
  EXPECT_EQ(ParseHex("100000000"), 0);
}

TEST(Numbers, ParseDouble) {
  // A point needs digits on both sides, so "1." and ".5" are flagged, and a comma is never taken
  // for a point.
  struct Case { const char* text; double value; BOOL flag; } cases[] = {
      {"3.25", 3.25, 0}, {"-2", -2, 0}, {"-2.5", -2.5, 0}, {"1.", 0, 1}, {".5", 0, 1}, {"", 0, 1},
      {" 7.125 ", 7.125, 0}, {"1.2.3", 0, 1}, {"1,5", 0, 1}, {"2.-3", 0, 1}, {"2.-0", 2, 0},
      {"0.05", 0.05, 0},
      // Long parts are read without wrapping around.
      {"3.14159265358979", 3.14159265358979, 0}, {"5000000000.5", 5000000000.5, 0},
      {"0.3000000000", 0.3, 0},
  };
  for (auto c : cases) {
    BOOL flag = 0;
    EXPECT_DOUBLE_EQ(ParseDouble(flag, c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(flag, c.flag) << '"' << c.text << '"';
  }
}

TEST(Numbers, DecimalTexts) {
  EXPECT_EQ(IntToString(-17), "-17");
  EXPECT_EQ(UIntToString(4294967295u), "4294967295");
  EXPECT_EQ(Int64ToString(-9000000000ll), "-9000000000");
  EXPECT_EQ(FormatHex8(255), "000000ff");
  EXPECT_EQ(FormatHex8(-1), "ffffffff");
  int v = -5;
  // The sign counts towards the width: four places hold the minus and three digits.
  EXPECT_EQ(IntToStringZeroPad(&v, 4), "-005");
  v = 123456;
  EXPECT_EQ(IntToStringZeroPad(&v, 3), "123456");
  v = 7;
  EXPECT_EQ(IntToStringZeroPad(&v, 3), "007");
  EXPECT_EQ(IntToStringZeroPad(nullptr, 3), "");
  EXPECT_EQ(IntToStringRightAligned(&v, 4), "   7");
  // The width is capped, so a wild value cannot ask for an endless text.
  EXPECT_EQ(IntToStringRightAligned(&v, 500).GetLength(), 118);
  // Two blanks stand in for each missing digit, less one for a minus sign: 7 in width 3 gets 2 * 2
  // = 4, and -7 gets 3.
  EXPECT_EQ(IntToStringBlankAligned(&v, 3), "    7");
  v = -7;
  EXPECT_EQ(IntToStringBlankAligned(&v, 2), " -7");
  EXPECT_EQ(IntToStringBlankAligned(&v, 3), "   -7");
  v = 12345;
  EXPECT_EQ(IntToStringBlankAligned(&v, 3), "12345");
}

TEST(Numbers, GroupedTexts) {
  int v = -123456;
  // pad = 2 * (6 + 8 / 6 - 7) + 1 = 1, minus one per inserted blank = 0
  EXPECT_EQ(IntToStringGroupedAligned(&v, 6), "-123 456");
  v = 1234;
  // pad = 2 * (8 + 10 / 6 - 4) = 10, minus 1
  EXPECT_EQ(IntToStringGroupedAligned(&v, 8), std::string(9, ' ') + "1 234");
  v = 123;
  // A width smaller than the number adds no blanks and cuts nothing off.
  EXPECT_EQ(IntToStringGroupedAligned(&v, 1), "123");
  EXPECT_EQ(FormatIntHtmlGrouped(-1234567), "-1&nbsp;234&nbsp;567");
  EXPECT_EQ(FormatIntHtmlGrouped(999), "999");
  EXPECT_EQ(FormatIntHtmlGrouped(0), "0");
  // The positive counterpart of INT32_MIN does not fit into an int, so a plain negation would not
  // do for this value.
  EXPECT_EQ(FormatIntHtmlGrouped(INT32_MIN), "-2&nbsp;147&nbsp;483&nbsp;648");
}

TEST(Numbers, AppendIntDigits) {
  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  int pos = 2;
  AppendIntDigits(-1234, buffer, pos);
  // pos moves from 2 past the five characters to 7, where the closing zero stands. The next call
  // starts there and overwrites that zero, which joins the two numbers.
  EXPECT_EQ(pos, 7);
  EXPECT_STREQ(buffer + 2, "-1234");
  AppendIntDigits(65535, buffer, pos);
  EXPECT_EQ(pos, 12);
  EXPECT_STREQ(buffer + 2, "-123465535");
}

TEST(Numbers, DoubleToStringRoundsHalfAwayFromZero) {
  // The double nearest to 1.005 lies slightly below it, so plain printf rounding would give
  // "1.00". Twelve decimals are cut to ten, and -0.4 keeps its sign when rounded to zero.
  struct Case { double value; int decimals; const char* text; } cases[] = {
      {2.5, 0, "3"}, {-2.5, 0, "-3"}, {1.005, 2, "1.01"}, {7, 2, "7.00"}, {0.123456789012, 12, "0.1234567890"},
      {-0.4, 0, "-0"}, {0, 3, "0.000"}, {1234.5678, 1, "1234.6"}, {-1e6, 2, "-1000000.00"},
  };
  for (auto c : cases) EXPECT_EQ(DoubleToString(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
  // 1e25 is far beyond a 64-bit integer, so the whole part cannot be taken through one.
  EXPECT_EQ(DoubleToString(1e25, 2).Right(3), ".00") << "large values stay whole";
}

TEST(Numbers, DoubleToStringGrouped) {
  EXPECT_EQ(DoubleToStringGrouped(1234567.891, 2, "."), "1.234.567.89");
  EXPECT_EQ(DoubleToStringGrouped(123456, 0, "."), "123.456");
  // Six digits make two full groups, and no separator may slip in between the minus and the first
  // of them.
  EXPECT_EQ(DoubleToStringGrouped(-123456, 0, "."), "-123.456");
  EXPECT_EQ(DoubleToStringGrouped(999.5, 1, "'"), "999.5");
  EXPECT_EQ(DoubleToStringGrouped(1234, 0, "&nbsp;"), "1&nbsp;234");
}

// The decimal point never follows the user's locale. A comma locale is used when one is installed
// (scripts/install-deps generates de_DE.UTF-8).
TEST(Numbers, FormattingIgnoresTheLocale) {
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* used = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (used == nullptr) {
    used = std::setlocale(LC_ALL, "C.utf8");
    GTEST_LOG_(INFO) << "de_DE.UTF-8 is not installed; checked in C.utf8 only";
  } else {
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5") << "the comma locale is active for the C library";
  }
  EXPECT_EQ(DoubleToString(1234.5, 2), "1234.50");
  EXPECT_EQ(DoubleToStringGrouped(1234567.25, 2, "."), "1.234.567.25");
  BOOL flag = 0;
  EXPECT_DOUBLE_EQ(ParseDouble(flag, "2.75"), 2.75);
  EXPECT_EQ(flag, 0);
  // The locale belongs to the whole process and would otherwise carry over into later tests.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(Numbers, HexDigits) {
  EXPECT_EQ(HexDigitChar(9), '9');
  EXPECT_EQ(HexDigitChar(10), 'A');
  EXPECT_EQ(HexDigitChar(15), 'F');
  int v = -1;
  EXPECT_TRUE(HexDigitValue(v, 'f'));
  EXPECT_EQ(v, 15);
  EXPECT_TRUE(HexDigitValue(v, 'C'));
  EXPECT_EQ(v, 12);
  EXPECT_FALSE(HexDigitValue(v, 'g'));
  EXPECT_FALSE(HexDigitValue(v, ' '));
  // The last byte is negative as a signed char and must still come out as two digits, not
  // sign-extended.
  EXPECT_EQ(FormatHexString("\x0A\x1B\xFF"), "0A 1B FF");
  EXPECT_EQ(FormatHexString(""), "");
}

TEST(Numbers, FormatHexDump) {
  BYTE bytes[17];
  // Gives 01, 11, 21 up to F1; the seventeenth value is 257, which the cast cuts back to 01.
  for (int i = 0; i < 17; ++i) bytes[i] = static_cast<BYTE>(i * 16 + 1);
  MyCString lines = FormatHexDump(bytes, 16, FALSE, FALSE);
  // 16 bytes make 32 digits plus the line end. A full line is closed by CR LF, while the single
  // byte left over in the 17-byte dump is not.
  EXPECT_EQ(lines.GetLength(), 34);
  EXPECT_EQ(lines.Right(2), "\r\n");
  EXPECT_EQ(lines.Left(4), "0111");
  EXPECT_EQ(FormatHexDump(bytes, 17, FALSE, FALSE).Right(4), "\r\n01");
  EXPECT_EQ(FormatHexDump(bytes, 3, TRUE, FALSE), "01 11 21");
  EXPECT_EQ(FormatHexDump(bytes, 3, TRUE, TRUE), "011121");
  EXPECT_EQ(FormatHexDump(bytes, 0, TRUE, FALSE), "");
}

TEST(Numbers, ParseHexDump) {
  BYTE buffer[8];
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_TRUE(ParseHexDump(buffer, " 0A 1B ", 2));
  EXPECT_EQ(buffer[0], 0x0A);
  EXPECT_EQ(buffer[1], 0x1B);
  // A zero is written after the last byte, so the buffer needs one byte more than the limit
  // passed.
  EXPECT_EQ(buffer[2], 0);
  // Two bytes in the text exceed the limit of one. The refusals below come from half a byte, a
  // double blank, a line break and a letter that is no hex digit.
  EXPECT_FALSE(ParseHexDump(buffer, "0A 1B", 1));
  EXPECT_FALSE(ParseHexDump(buffer, "0A1", 4));
  EXPECT_TRUE(ParseHexDump(buffer, "0a1b", 4));
  EXPECT_FALSE(ParseHexDump(buffer, "0A  1B", 4));
  EXPECT_FALSE(ParseHexDump(buffer, "0A\r\n1B", 4));
  EXPECT_FALSE(ParseHexDump(buffer, "0G", 4));
  EXPECT_TRUE(ParseHexDump(buffer, "", 0));
  EXPECT_EQ(buffer[0], 0);
  // Round trip with the blank-separated dump
  BYTE in[5] = {0, 0x7F, 0x80, 0xFF, 0x10};
  // The sixth byte is room for the closing zero.
  BYTE out[6];
  ASSERT_TRUE(ParseHexDump(out, FormatHexDump(in, 5, TRUE, FALSE), 5));
  EXPECT_EQ(std::memcmp(in, out, 5), 0);
}

TEST(Numbers, StringToCountedWide) {
  BYTE buffer[10];
  std::memset(buffer, 0xEE, sizeof buffer);
  // Ten bytes hold a two-byte count and four characters of two bytes each. "abcdef" is cut to
  // "abcd" and the result is FALSE, but the shortened text is written all the same.
  EXPECT_FALSE(StringToCountedWide(buffer, 10, "abcdef"));
  const BYTE expected[10] = {4, 0, 'a', 0, 'b', 0, 'c', 0, 'd', 0};
  EXPECT_EQ(std::memcmp(buffer, expected, 10), 0);
  EXPECT_TRUE(StringToCountedWide(buffer, 10, "/g"));
  EXPECT_EQ(buffer[0], 2);
  std::memset(buffer, 0xEE, sizeof buffer);
  // One byte has no room even for the count, so nothing is written; two bytes are enough for an
  // empty text.
  EXPECT_FALSE(StringToCountedWide(buffer, 1, "x"));
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_TRUE(StringToCountedWide(buffer, 2, ""));
  EXPECT_EQ(buffer[0], 0);
}

TEST(Numbers, BoundedNumberNeverWraps) {
  // 4294967308 is 2^32 + 12, so a 32-bit wrap would pass it off as 12. The used count leaves out
  // the character that ended the number, as with the comma after "12".
  struct Case { const char* text; ULONGLONG maximum; int base; BOOL ok; ULONGLONG value; size_t used; } cases[] = {
      {"12,", 32767, 10, TRUE, 12, 2},           {"32767", 32767, 10, TRUE, 32767, 5},
      {"32768", 32767, 10, FALSE, 0, 0},         {"4294967308,", 32767, 10, FALSE, 0, 0},
      {"18446744073709551615", ~0ull, 10, TRUE, ~0ull, 20},
      {"18446744073709551616", ~0ull, 10, FALSE, 0, 0},
      {"ffffffff|", 0xFFFFFFFF, 16, TRUE, 0xFFFFFFFF, 8}, {"100000000", 0xFFFFFFFF, 16, FALSE, 0, 0},
      {"x1", 99, 10, FALSE, 0, 0},               {"7", 5, 10, FALSE, 0, 0},
  };
  for (const auto& c : cases) {
    ULONGLONG value = 1;
    size_t used = 9;
    BOOL ok = ParseBoundedNumber(c.text, std::strlen(c.text), c.maximum, value, used, c.base);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (ok) {
      EXPECT_EQ(value, c.value) << c.text;
      EXPECT_EQ(used, c.used) << c.text;
    }
  }
  // Only the given length is looked at.
  ULONGLONG value = 0;
  size_t used = 0;
  // With all four characters read, 1234 would exceed the maximum of 99, so success shows that the
  // length was kept.
  EXPECT_TRUE(ParseBoundedNumber("1234", 2, 99, value, used));
  EXPECT_EQ(value, 12u);
}
