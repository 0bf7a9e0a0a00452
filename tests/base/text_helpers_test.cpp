/*
 * Checks the matching, comparing, searching and splitting of texts, largely from tables of inputs
 * with expected answers. The wildcard matcher is tested in three ways: by chosen cases, by long
 * patterns full of '*', and by random short inputs whose answers must agree with the recursive
 * Reference. Literals with umlauts are UTF-8, where ä takes two bytes, so lengths and limits count
 * bytes. Folding differs between helpers: the equality functions treat Ä and ä as equal,
 * MatchWildcard does not.
 */
#include "base/text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// The plain recursive matcher ('*' tries every length), the reference for the iterative one on
// short inputs.
bool Reference(const std::string& p, const std::string& t, size_t i, size_t j, bool noCase) {
  // CharEqualNoCase returns a BOOL; the != 0 gives both branches the type bool.
  auto eq = [noCase](char a, char b) { return noCase ? CharEqualNoCase(a, b) != 0 : a == b; };
  while (i < p.size()) {
    if (p[i] == '*') {
      while (i < p.size() && p[i] == '*') ++i;
      // A '*' at the end takes whatever text is left, even none.
      if (i == p.size()) return true;
      // Tries each place where the character after the '*' could match and goes on behind it. For
      // "a*b*c" on "aXbYc" the first '*' settles on b at 2 and the second on c at 4.
      for (size_t k = j; k < t.size(); ++k) {
        if (eq(t[k], p[i]) && Reference(p, t, i + 1, k + 1, noCase)) return true;
      }
      return false;
    }
    if (j >= t.size() || !eq(t[j], p[i])) return false;
    ++i;
    ++j;
  }
  // With the pattern used up, the text must be too: "*x" fails on "xxxy" because of the y after
  // the last x.
  return j >= t.size();
}

}  // namespace

TEST(TextHelpers, MatchWildcard) {
  struct Case { const char* pattern; const char* text; BOOL match; } cases[] = {
      {"*.DAT", "Data.dat", TRUE}, {"a*b*c", "aXbYc", TRUE}, {"a*b*c", "abc", TRUE}, {"a*b", "ab ", FALSE},
      {"*", "", TRUE}, {"", "", TRUE}, {"", "a", FALSE}, {"?", "?", TRUE}, {"?", "a", FALSE},
      {"**", "xyz", TRUE}, {"*x", "xxxy", FALSE}, {"*x*", "abxcd", TRUE}, {"a*a", "a", FALSE},
      {"*.txt", "notes.txt.bak", FALSE}, {"*.t*", "notes.txt.bak", TRUE}, {"ä*", "äbc", TRUE},
      {"Ä*", "äbc", FALSE}, {"*mississippi*", "mississippmississippi", TRUE},
  };
  for (auto c : cases) EXPECT_EQ(MatchWildcard(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
  // The two numbers are start positions in pattern and text, so this matches "*.DAT" against
  // "ort.dat".
  EXPECT_TRUE(MatchWildcard("x*.DAT", "Report.dat", 1, 3));
  EXPECT_FALSE(MatchWildcard("*.DAT", "Report.dat", 0, 99)) << "a start beyond the text counts as its end";
  // Both starts lie beyond their ends, which leaves an empty pattern for an empty text.
  EXPECT_TRUE(MatchWildcard("*.DAT", "Report.dat", 99, 99));
  EXPECT_FALSE(MatchWildcardCase("*.DAT", "Data.dat"));
  EXPECT_TRUE(MatchWildcardCase("*.dat", "Data.dat"));
}

// Patterns with many '*' that a backtracking matcher needs exponential time for.
TEST(TextHelpers, MatchWildcardWithManyStars) {
  // Reference is not used here, as its retries at every '*' would take far too long on these
  // lengths; the answers are written out instead. In the last row, for example, the text has no c
  // at all.
  struct Case { std::string pattern; std::string text; BOOL match; } cases[] = {
      {std::string(40, '*') + "b", std::string(5000, 'a'), FALSE},
      {"a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(3000, 'a'), FALSE},
      {"a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a", std::string(3000, 'a'), TRUE},
      {"*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*", std::string(4000, 'a') + "b", TRUE},
      {"*a*b*a*b*a*b*a*b*a*b*a*b*a*b*a*b*a*b*a*b*c", std::string(2000, 'a') + std::string(2000, 'b'), FALSE},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchWildcard(c.pattern.c_str(), c.text.c_str()), c.match) << c.pattern;
}

TEST(TextHelpers, MatchWildcardAgreesWithTheRecursiveRule) {
  // The seed is fixed, so the 20000 pairs are the same on every run.
  std::mt19937 rng(20261213);
  const char alphabet[] = "aAb*.";
  auto make = [&](size_t maxLength, bool stars) {
    std::string s(rng() % (maxLength + 1), ' ');
    for (char& c : s) c = alphabet[rng() % (stars ? 5 : 4)];
    return s;
  };
  // Patterns have 0 to 7 characters and texts 0 to 8, short enough for Reference. ASSERT stops at
  // the first disagreement and prints the pair.
  for (int n = 0; n < 20000; ++n) {
    const std::string p = make(7, true);
    const std::string t = make(8, false);
    ASSERT_EQ(MatchWildcard(p.c_str(), t.c_str()) != 0, Reference(p, t, 0, 0, true)) << p << " / " << t;
    ASSERT_EQ(MatchWildcardCase(p.c_str(), t.c_str()) != 0, Reference(p, t, 0, 0, false)) << p << " / " << t;
  }
}

TEST(TextHelpers, EqualityFoldsAsciiAndUmlauts) {
  struct Case { const char* a; const char* b; BOOL equal; } cases[] = {
      {"Übersicht", "übersicht", TRUE}, {"ÄÖÜ", "äöü", TRUE}, {"Strasse", "Straße", FALSE},
      {"abc", "ABCD", FALSE}, {"", "", TRUE}, {"ß", "SS", FALSE}, {"é", "É", FALSE},
      {"\xE4", "\xC4", FALSE},  // bytes that are not UTF-8 are compared as they are
      {"x\xE4", "x\xE4", TRUE}, {"C:\\Data\\Report.TXT", "c:\\data\\report.txt", TRUE},
  };
  for (auto c : cases) {
    // Both functions must give the same answer on every row, wherever the comparison starts.
    EXPECT_EQ(IsEqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(IsEqualNoCaseFromEnd(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
  EXPECT_TRUE(CharEqualNoCase('q', 'Q'));
  EXPECT_FALSE(CharEqualNoCase('[', '{'));
  EXPECT_TRUE(StartsWithNoCase("ChronarkData-26-4.dat", "chronarkdata-"));
  EXPECT_TRUE(StartsWithNoCase("abc", ""));
  EXPECT_FALSE(StartsWithNoCase("ab", "abc"));
}

TEST(TextHelpers, StringListContains) {
  CStringList list;
  list.AddTail("*.tmp");
  list.AddTail("Thumbs.db");
  EXPECT_TRUE(StringListContains(list, "THUMBS.DB"));
  // An entry has to be equal as a whole; the beginning of "Thumbs.db" is not enough.
  EXPECT_FALSE(StringListContains(list, "Thumbs"));
  EXPECT_FALSE(StringListContains(CStringList(), ""));
}

TEST(TextHelpers, Comparisons) {
  EXPECT_EQ(CompareN("abc", "abd", 2), 0);
  EXPECT_EQ(CompareN("abc", "abd", 3), -1);
  EXPECT_EQ(CompareN("ab", "ab", 10), 0);
  // A limit beyond both ends is allowed; the text that ends first then sorts first.
  EXPECT_EQ(CompareN("ab", "abc", 10), -1);
  EXPECT_EQ(CompareN("\xC3\xA4", "z", 1), -1) << "bytes from 0x80 up sort before ASCII";
  EXPECT_EQ(CompareNNoCase("[settings]", "[SETTINGS]", 10), 0);
  // The limit of 5 covers the whole word, because ü takes two bytes and "ber" three.
  EXPECT_EQ(CompareNNoCase("über", "ÜBER", 5), 0);
  EXPECT_EQ(CompareNNoCase(MyCString("Apfel"), MyCString("Birne"), 5), -1);
  EXPECT_EQ(CompareNNoCase("b", "A", 1), 1);
  EXPECT_EQ(CompareNNoCase("ö", "Ö", 2), 0);
  EXPECT_EQ(CompareNNoCase("\xBA", "\xC3\x9C", 2), -1) << "a stray byte is no umlaut";
}

// Digits count as a number, so part9 comes before part10 although '9' is greater than '1'. Texts
// that differ outside a number give FALSE, as abc and abd do. Equal texts give TRUE, so this is
// not the strict order that std::sort needs.
TEST(TextHelpers, IsLessNumbered) {
  struct Case { const char* a; const char* b; BOOL less; } cases[] = {
      {"part9", "part10", TRUE}, {"part10", "part9", FALSE}, {"abc", "abd", FALSE}, {"x", "x", TRUE},
      {"part2", "part3", TRUE}, {"part3", "part2", FALSE}, {"part", "part1", FALSE}, {"p05", "p10", TRUE},
      {"p1", "p0", FALSE}, {"p07", "p10", TRUE},
  };
  for (auto c : cases) EXPECT_EQ(IsLessNumbered(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(TextHelpers, Searching) {
  EXPECT_EQ(FindNoCaseText("Report-12.DAT", ".dat"), 9);
  // An empty search text is found at 0 here, whereas FindNoCase and ReverseFindNoCase return -1
  // for it.
  EXPECT_EQ(FindNoCaseText("Report-12.DAT", ""), 0);
  EXPECT_EQ(FindNoCaseText("Report", "x"), -1);
  EXPECT_EQ(FindNoCase("Report-12.DAT", ".dat", 10), -1);
  EXPECT_EQ(FindNoCase("Report-12.DAT", ".dat", 9), 9);
  // A negative start acts like 0.
  EXPECT_EQ(FindNoCase("Report-12.DAT", ".dat", -3), 9);
  EXPECT_EQ(FindNoCase("Report", "", 0), -1);
  EXPECT_EQ(FindNoCase("ab", "abc", 0), -1);
  EXPECT_EQ(ReverseFindNoCase("a.DAT.dat", ".Dat", 100), 5);
  // The text has ".dat" at 1 and 5. A limit of 4 rules out the later one, and a limit of 0 both.
  EXPECT_EQ(ReverseFindNoCase("a.DAT.dat", ".Dat", 4), 1);
  EXPECT_EQ(ReverseFindNoCase("a.DAT.dat", ".Dat", 0), -1);
  EXPECT_EQ(ReverseFindNoCase("a.DAT.dat", "", 3), -1);
  EXPECT_EQ(FindNthCharFromEnd("a\\b\\c\\d", '\\', 2), 3);
  // Counting from the end, 0 acts like 1 and gives the last backslash; FindNthChar returns -1 for
  // 0.
  EXPECT_EQ(FindNthCharFromEnd("a\\b\\c\\d", '\\', 0), 5);
  EXPECT_EQ(FindNthCharFromEnd("a\\b", '\\', 2), -1);
  EXPECT_EQ(FindNthChar("a\\b\\c", '\\', 3), -1);
  EXPECT_EQ(FindNthChar("a\\b\\c", '\\', 2), 3);
  EXPECT_EQ(FindNthChar("a\\b\\c", '\\', 0), -1);
  // The number is the lowest position allowed, not where the backward search begins: the
  // backslashes are at 1 and 3, so 2 still finds 3, while 4 finds none.
  EXPECT_EQ(ReverseFindFrom("a\\b\\c", '\\', 2), 3);
  EXPECT_EQ(ReverseFindFrom("a\\b\\c", '\\', 4), -1);
  EXPECT_EQ(ReverseFindFrom("a\\b\\c", '\\', -5), 3);
}

TEST(TextHelpers, UpperCaseWithUmlauts) {
  // An array and not a pointer to a literal, because the text is changed in place. ß and é stay as
  // they are.
  char text[] = "straße über öl äx é";
  UpperCaseWithUmlauts(text);
  EXPECT_STREQ(text, "STRAßE ÜBER ÖL ÄX é");
  UpperCaseWithUmlauts(nullptr);
}

// Returns what stands before the first blank and leaves the rest, trimmed at both ends, in the
// argument. Blanks inside the rest stay, as in "C:\a b". A leading blank therefore gives an empty
// word, and a single word leaves the argument empty.
TEST(TextHelpers, SplitFirstWord) {
  MyCString text("copy  C:\\a b  ");
  EXPECT_EQ(SplitFirstWord(text), "copy");
  EXPECT_EQ(text, "C:\\a b");
  MyCString single("word");
  EXPECT_EQ(SplitFirstWord(single), "word");
  EXPECT_EQ(single, "");
  MyCString leading(" x");
  EXPECT_EQ(SplitFirstWord(leading), "");
  EXPECT_EQ(leading, "x");
}

// Letters of either case share the slots 0 to 25, and the umlauts follow at 26 to 28 with two
// accepted codes each. Other codes, such as a digit or ß, give -1, so a caller must check before
// using the slot as an index.
TEST(TextHelpers, HotKeys) {
  EXPECT_EQ(GetMnemonicSlot('a'), 0);
  EXPECT_EQ(GetMnemonicSlot('Z'), 25);
  EXPECT_EQ(GetMnemonicSlot(0xE4), 26);  // ä
  EXPECT_EQ(GetMnemonicSlot(0xDE), 26);
  EXPECT_EQ(GetMnemonicSlot(0xF6), 27);  // ö
  EXPECT_EQ(GetMnemonicSlot(0xC0), 27);
  EXPECT_EQ(GetMnemonicSlot(0xFC), 28);  // ü
  EXPECT_EQ(GetMnemonicSlot(0xBA), 28);
  EXPECT_EQ(GetMnemonicSlot('1'), -1);
  EXPECT_EQ(GetMnemonicSlot(0xDF), -1);  // ß
  EXPECT_EQ(GetResourceMnemonic(6317), 'H');
  EXPECT_EQ(GetResourceMnemonic(999999), 10);
}

TEST(TextHelpers, WindowsVersionIsTheNewestKnown) {
  EXPECT_EQ(GetWindowsVersion(), kWinVista);
  EXPECT_EQ(GetWindowsVersionName(GetWindowsVersion()), "WinVista");
  EXPECT_FALSE(IsWindowsServer2003());
  // Numbers without a name, here 0, 9 and -1, give this fallback text.
  EXPECT_EQ(GetWindowsVersionName(0), "Win??");
  EXPECT_EQ(GetWindowsVersionName(7), "Win23S");
  EXPECT_EQ(GetWindowsVersionName(1), "Win95");
  EXPECT_EQ(GetWindowsVersionName(9), "Win??");
  EXPECT_EQ(GetWindowsVersionName(-1), "Win??");
}
