/*
 * Matches, compares, searches and splits UTF-8 texts byte by byte, and folds hot-key characters.
 * Two foldings run side by side: CharEqualNoCase folds ASCII letters for the wildcard, prefix and
 * search functions, while FoldedAt also folds ä ö ü for the equality, ordering and upper-casing
 * functions. Both swap one byte for one byte, so lengths and indices stay valid across a folding,
 * and positions taken or answered are byte positions. No mutable state is shared; the two
 * splitting functions shorten the caller's string, so repeated calls walk along a line.
 */
#include "base/text_helpers.h"

#include <cstring>
#include <string>
#include <string_view>

#include "base/numbers.h"

namespace {

using Byte = unsigned char;

// Plain arithmetic on the codes instead of toupper keeps the result independent of the locale and
// leaves bytes from 0x80 up unchanged.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// In UTF-8, ä ö ü are C3 A4, C3 B6, C3 BC and Ä Ö Ü are C3 84, C3 96, C3 9C: same lead byte, the
// second byte 0x20 apart. 0xC3 is never a continuation byte, so the byte before tells it apart.
bool IsSmallUmlautTail(Byte b) { return b == 0xA4 || b == 0xB6 || b == 0xBC; }

// The byte at `i` of `s` with ASCII letters and the umlauts' second bytes folded to capitals.
Byte FoldedAt(const char* s, size_t i) {
  // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and would
  // never equal 0xC3 or the umlaut bytes.
  const Byte b = static_cast<Byte>(s[i]);
  if (b >= 'a' && b <= 'z') return static_cast<Byte>(b - 32);
  // The byte before decides: in C3 B6 (ö) the second byte becomes 96 (Ö), while B6 behind another
  // lead byte stays. The test of i keeps the look back inside the text.
  if (i > 0 && static_cast<Byte>(s[i - 1]) == 0xC3 && IsSmallUmlautTail(b)) return static_cast<Byte>(b - 0x20);
  return b;
}

// Equality of position i of two texts of the same length, ASCII letters and umlauts folded.
bool EqualFoldedAt(const char* a, const char* b, size_t i) {
  return a[i] == b[i] || FoldedAt(a, i) == FoldedAt(b, i);
}


// Iterative wildcard match: on a mismatch only the most recent '*' takes one more character, which
// finds a match whenever one exists, in at most (pattern length x text length) steps.
template <typename Eq>
BOOL Match(LPCTSTR pattern, LPCTSTR text, int patternStart, int textStart, Eq eq) {
  // Null counts as an empty text here, and the two clamps below turn a start behind the end into
  // an empty rest, so the positions i and j never pass their text.
  const std::string_view p(pattern ? pattern : "");
  const std::string_view t(text ? text : "");
  size_t i = patternStart > 0 ? static_cast<size_t>(patternStart) : 0;
  size_t j = textStart > 0 ? static_cast<size_t>(textStart) : 0;
  if (i > p.size()) i = p.size();
  if (j > t.size()) j = t.size();
  size_t starPattern = std::string_view::npos;  // pattern position after the last '*'
  size_t starText = 0;                          // text position that '*' has taken up to
  for (;;) {
    if (i < p.size() && p[i] == '*') {
      while (i < p.size() && p[i] == '*') ++i;
      if (i == p.size()) return TRUE;
      // After the last '*' the rest is plain text, which can only be the text's end ("*.tmp"):
      // one comparison instead of trying every place (the exclusion patterns, for every file).
      if (p.find('*', i) == std::string_view::npos) {
        const size_t rest = p.size() - i;
        // The tail must not reuse text already matched: for "ab*b" against "ab", j is 2, nothing
        // is left for the final "b", and the answer is FALSE.
        if (t.size() - j < rest) return FALSE;
        for (size_t k = 0, at = t.size() - rest; k < rest; ++k)
          if (!eq(p[i + k], t[at + k])) return FALSE;
        return TRUE;
      }
      // Another '*' follows, so the place is remembered: this one takes nothing at first and one
      // more character after each later mismatch.
      starPattern = i;
      starText = j;
      continue;
    }
    if (i < p.size()) {
      if (j < t.size() && eq(p[i], t[j])) {
        ++i;
        ++j;
        continue;
      }
    } else if (j == t.size()) {
      return TRUE;
    }
    // Without an earlier '*' a mismatch is final; with one, the match fails once that '*' has
    // taken up to the end of the text.
    if (starPattern == std::string_view::npos || starText >= t.size()) return FALSE;
    i = starPattern;
    // The pattern resumes behind the '*' one character further on. For "*bc*" against "abbc", 'b'
    // fits at 1 but 'c' fails at 2, so the next try starts at 2 and succeeds.
    j = ++starText;
  }
}

}  // namespace

BOOL CharEqualNoCase(char a, char b) { return a == b || AsciiUpper(a) == AsciiUpper(b); }

BOOL MatchWildcard(LPCTSTR pattern, LPCTSTR text, int patternStart, int textStart) {
  return Match(pattern, text, patternStart, textStart, [](char a, char b) { return CharEqualNoCase(a, b) != 0; });
}

BOOL MatchWildcardCase(LPCTSTR pattern, LPCTSTR text, int patternStart, int textStart) {
  return Match(pattern, text, patternStart, textStart, [](char a, char b) { return a == b; });
}

BOOL IsEqualNoCase(LPCTSTR a, LPCTSTR b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  const size_t n = std::strlen(a);
  // Comparing byte lengths first is valid because folding never changes them, and it lets the loop
  // index both texts without watching for their ends.
  if (n != std::strlen(b)) return FALSE;
  for (size_t i = 0; i < n; ++i) {
    if (!EqualFoldedAt(a, b, i)) return FALSE;
  }
  return TRUE;
}

BOOL IsEqualNoCaseFromEnd(const MyCString& a, const MyCString& b) {
  if (a.GetLength() != b.GetLength()) return FALSE;
  const char* pa = a;
  const char* pb = b;
  // The test comes before the decrement, so index 0 is still visited and the unsigned counter is
  // not used after it wraps. FoldedAt looks at the byte before, which makes it independent of the
  // direction.
  for (size_t i = static_cast<size_t>(a.GetLength()); i-- > 0;) {
    if (!EqualFoldedAt(pa, pb, i)) return FALSE;
  }
  return TRUE;
}

// The prefix is tested first, so an empty or null prefix answers TRUE even for a null text.
// Umlauts are compared byte for byte here, unlike in IsEqualNoCase.
BOOL StartsWithNoCase(LPCTSTR text, LPCTSTR prefix) {
  if (prefix == nullptr || *prefix == '\0') return TRUE;
  if (text == nullptr) return FALSE;
  for (; *prefix; ++prefix, ++text) {
    if (*text == '\0' || !CharEqualNoCase(*text, *prefix)) return FALSE;
  }
  return TRUE;
}

BOOL StringListContains(const CStringList& list, LPCTSTR text) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    if (list.GetNext(pos).CompareNoCase(text) == 0) return TRUE;
  }
  return FALSE;
}

int CompareN(LPCTSTR a, LPCTSTR b, int n) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  for (int i = 0; i < n; ++i) {
    // As a signed value the lead byte 0xC3 is -61, below 'A' (65) and also below the terminating
    // 0, so at the place of difference an umlaut sorts before the end of the other text.
    const auto x = static_cast<signed char>(a[i]);
    const auto y = static_cast<signed char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
    // Both bytes are equal here, so a zero means both texts ended together; stopping keeps a large
    // n from reading behind them.
    if (x == 0) return 0;
  }
  return 0;
}

int CompareNNoCase(LPCTSTR a, LPCTSTR b, int n) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<size_t>(i);
    // Folding happens byte by byte before the signed comparison, so ä and Ä rank alike. An n that
    // ends inside a character compares just its first byte.
    const auto x = static_cast<signed char>(FoldedAt(a, k));
    const auto y = static_cast<signed char>(FoldedAt(b, k));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

int CompareNNoCase(const MyCString& a, const MyCString& b, int n) {
  return CompareNNoCase(static_cast<LPCTSTR>(a), static_cast<LPCTSTR>(b), n);
}

// Walks to the first differing byte and lets the numbers beginning there decide. "part9" and
// "part10" differ at index 4, where 9 is less than 10, so the answer is TRUE; a difference at a
// non-digit of `a` answers FALSE.
BOOL IsLessNumbered(const MyCString& a, const MyCString& b) {
  if (b.GetLength() < a.GetLength()) return FALSE;
  const char* pa = a;
  const char* pb = b;
  for (int i = 0;; ++i) {
    if (i == b.GetLength()) return TRUE;
    const char x = pa[i];
    const char y = pb[i];
    if (x == y) continue;
    if (x < '0' || x > '9') return FALSE;
    if (x == '0' || y != '0') return ParseInt(pa + i) < ParseInt(pb + i);
    return FALSE;
  }
}

int FindNoCase(const MyCString& text, const MyCString& search, int start) {
  if (search.IsEmpty()) return -1;
  if (start < 0) start = 0;
  // A search text longer than the text makes this negative, so the loop does not run and the
  // answer is -1. The bound also keeps i + k inside the text.
  const int last = text.GetLength() - search.GetLength();
  const char* t = text;
  const char* s = search;
  for (int i = start; i <= last; ++i) {
    int k = 0;
    while (k < search.GetLength() && CharEqualNoCase(t[i + k], s[k])) ++k;
    if (k == search.GetLength()) return i;
  }
  return -1;
}

int FindNoCaseText(LPCTSTR text, LPCTSTR search) {
  if (search == nullptr || *search == '\0') return 0;
  return FindNoCase(MyCString(text), MyCString(search), 0);
}

void UpperCaseWithUmlauts(char* text) {
  if (text == nullptr) return;
  // Going from left to right in place works because FoldedAt looks back at the lead byte 0xC3,
  // which folding leaves as it is.
  for (size_t i = 0; text[i]; ++i) text[i] = static_cast<char>(FoldedAt(text, i));
}

int ReverseFindNoCase(const MyCString& text, const MyCString& search, int start) {
  if (search.IsEmpty()) return -1;
  const int last = text.GetLength() - search.GetLength();
  // A start too near the end is drawn back to the last place where the whole search text fits, so
  // a large start means "from the end".
  if (start > last) start = last;
  const char* t = text;
  const char* s = search;
  for (int i = start; i >= 0; --i) {
    int k = 0;
    while (k < search.GetLength() && CharEqualNoCase(t[i + k], s[k])) ++k;
    if (k == search.GetLength()) return i;
  }
  return -1;
}

int FindNthChar(const MyCString& text, char ch, int n) {
  if (n < 1) return -1;
  for (int i = 0; i < text.GetLength(); ++i) {
    // The && counts n down on a hit alone, so it reaches 0 exactly at the n-th one.
    if (text.str()[static_cast<size_t>(i)] == ch && --n == 0) return i;
  }
  return -1;
}

int FindNthCharFromEnd(const MyCString& text, char ch, int n) {
  if (n < 1) n = 1;
  for (int i = text.GetLength(); i-- > 0;) {
    if (text.str()[static_cast<size_t>(i)] == ch && --n == 0) return i;
  }
  return -1;
}

int ReverseFindFrom(const MyCString& text, char ch, int lowest) {
  if (lowest < 0) lowest = 0;
  // The test sees i before the decrement, so the index `lowest` itself is still examined.
  for (int i = text.GetLength(); i-- > lowest;) {
    if (text.str()[static_cast<size_t>(i)] == ch) return i;
  }
  return -1;
}

MyCString SplitFirstWord(MyCString& text) {
  const int blank = text.Find(' ');
  MyCString word;
  if (blank < 0) {
    word = text;
    text.Empty();
  } else {
    // The word is copied before `text` is overwritten. "copy a b" gives "copy" and leaves "a b"; a
    // text beginning with a blank gives an empty word.
    word = text.Left(blank);
    text = text.Mid(blank);
    text.TrimLeft();
    text.TrimRight();
  }
  return word;
}

int HotkeyToUpper(int c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c == 0xE4 || c == 0xDE) return 0xC4;
  if (c == 0xF6) return 0xD6;
  if (c == 0xFC || c == 0xBA) return 0xDC;
  return c;
}

int DecodeUtf8(const char* p) {
  const Byte b0 = static_cast<Byte>(p[0]);
  // A terminating zero is not a continuation byte, so the chained tests below stop at the end of a
  // text cut off inside a character.
  auto cont = [&](int k) { return (static_cast<Byte>(p[k]) & 0xC0) == 0x80; };
  if (b0 < 0x80) return b0;
  // For Ö, C3 96 gives (3 << 6) | 0x16 = 0xD6. Lead bytes C0 and C1 are left out because they
  // could only encode ASCII in an overlong form.
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) return ((b0 & 0x1F) << 6) | (p[1] & 0x3F);
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
    const int c = ((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    // Overlong forms and surrogates are refused and fall through to the lead byte's own value.
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) return c;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    const int c = ((b0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    if (c >= 0x10000 && c <= 0x10FFFF) return c;
  }
  return b0;
}

int GetMnemonicSlot(int ch) {
  // Upper-casing first lets both cases share a slot: ö (0xF6) becomes 0xD6 and gets slot 27.
  ch = HotkeyToUpper(ch);
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch == 0xC4 || ch == 0xDE) return 26;
  if (ch == 0xD6 || ch == 0xC0) return 27;
  if (ch == 0xDC || ch == 0xBA) return 28;
  return -1;
}

int GetResourceMnemonic(UINT id) {
  const MyCString text = LoadStr(id);
  const int amp = text.Find('&');
  if (amp < 0 || amp + 1 >= text.GetLength()) return 10;
  // Decoding the whole character matters for umlauts, since their first byte alone would be 0xC3.
  // The byte index from Find fits the pointer arithmetic.
  return HotkeyToUpper(DecodeUtf8(static_cast<LPCTSTR>(text) + amp + 1));
}

int GetWindowsVersion() {
  // No Windows underneath: the system behaves as on the newest version it knows.
  return kWinVista;
}

BOOL IsWindowsServer2003() { return GetWindowsVersion() == kWinServer2003; }

MyCString GetWindowsVersionName(int code) {
  // Indexed by the kWin codes, so the order must follow that enum, and a new code needs its name
  // here as well as a new upper limit below.
  static const char* const kNames[] = {"Win??", "Win95", "Win98", "WinME", "WinNT", "Win2k", "WinXP", "Win23S", "WinVista"};
  if (code < 1 || code > kWinVista) code = 0;
  return MyCString(kNames[code]);
}

// For "a b" in quotes followed by c, the closing quote is at 4, the token is a b and the line
// keeps the blank and c. A missing closing quote gives the whole rest. An empty pair of quotes
// yields an empty token just as a used-up line does.
MyCString ExtractFirstToken(MyCString& line) {
  line.TrimLeft();
  if (line.IsEmpty()) return MyCString();
  MyCString token;
  if (line.GetAt(0) == '"') {
    int close = line.Find('"', 1);
    if (close < 0) {
      token = line.Mid(1);
      line.Empty();
    } else {
      token = line.Mid(1, close - 1);
      line = line.Mid(close + 1);
    }
    return token;
  }
  int end = line.FindOneOf(" \t");
  if (end < 0) {
    token = line;
    line.Empty();
  } else {
    token = line.Left(end);
    line = line.Mid(end);
  }
  return token;
}

int CountCharacter(const MyCString& text, TCHAR ch) {
  int count = 0;
  for (char c : text.str()) {
    if (c == ch) ++count;
  }
  return count;
}

MyCString WrapText(const MyCString& text, int width) {
  std::string out = text.str();
  size_t lineStart = 0;
  size_t lastBlank = std::string::npos;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\n') {
      lineStart = i + 1;
      lastBlank = std::string::npos;
      continue;
    }
    if (out[i] == ' ') lastBlank = i;
    if (i - lineStart >= static_cast<size_t>(width) && lastBlank != std::string::npos && lastBlank >= lineStart) {
      // With width 5, "aa bb cc" reaches i = 5 on the second blank, which becomes CR LF and leaves
      // a line of exactly 5. A blank at the width itself still serves because it is replaced.
      out.replace(lastBlank, 1, "\r\n");
      lineStart = lastBlank + 2;
      // Steps back to the inserted line feed, so the loop goes on at the new line's first
      // character and measures the moved word again.
      i = lastBlank + 1;
      lastBlank = std::string::npos;
    }
  }
  return MyCString(out.c_str());
}
