/*
 * Formats sizes as short texts and edits paths and other strings, mostly at their ends. The size
 * formatters count negative sizes as 0 and pick unit and decimals from a ladder of limits, where
 * each test relies on the ones before it. The backslash helpers are thin layers over the
 * single-character ones, which therefore decide what happens with empty text. The trailing-number
 * helpers work on digit characters instead of integers, so a long number cannot overflow.
 */
#include "base/path_strings.h"

#include <cstring>

#include "base/char_tests.h"
#include "base/numbers.h"
#include "base/text_helpers.h"

namespace {
constexpr ULONGLONG kKB = 1024ULL;
constexpr ULONGLONG kMB = 1048576ULL;
constexpr ULONGLONG kGB = 1073741824ULL;

MyCString Grouped(double value, int decimals) { return DoubleToStringGrouped(value, decimals, " "); }

MyCString WithBackslash(const MyCString& path) {
  MyCString p = path;
  AppendBackslashIfMissing(p);
  return p;
}
}  // namespace

// ---- Size texts ----

void FormatSizeParts(LONGLONG size, MyCString& number, MyCString& unit) {
  ULONGLONG s = size < 0 ? 0 : static_cast<ULONGLONG>(size);
  double v = static_cast<double>(s);
  number.Empty();
  unit.Empty();
  // Zero leaves both texts empty, while the other formatters write a 0 with its unit.
  if (s == 0) return;
  if (s < kKB) {
    number = IntToString(static_cast<int>(s));
    unit = "B";
  } else if (s < 10 * kKB) {
    // Decimals shrink as the number grows: 1536 bytes become 1.5 with two decimals, 20480 become
    // 20 with one, 204800 become 200 with none.
    number = Grouped(v / kKB, 2), unit = "kB";
  } else if (s < 100 * kKB) {
    number = Grouped(v / kKB, 1), unit = "kB";
  } else if (s < kMB) {
    number = Grouped(v / kKB, 0), unit = "kB";
  } else if (s < 10 * kMB) {
    number = Grouped(v / kMB, 2), unit = "MB";
  } else if (s < 100 * kMB) {
    number = Grouped(v / kMB, 1), unit = "MB";
  } else if (s < kGB) {
    number = Grouped(v / kMB, 0), unit = "MB";
  } else if (s < 10 * kGB) {
    number = Grouped(v / kGB, 2), unit = "GB";
  } else if (s < 100 * kGB) {
    number = Grouped(v / kGB, 1), unit = "GB";
  } else {
    number = Grouped(v / kGB, 0), unit = "GB";
  }
}

// The input is already in kilobytes, so the limits are 1024 times smaller than for bytes: 10240
// stands for 10 MB, 1048576 for 1 GB.
MyCString FormatSizeKB(int kilobytes) {
  LONGLONG k = kilobytes < 0 ? 0 : kilobytes;
  double v = static_cast<double>(k);
  if (k == 0) return Grouped(0, 1) + " kB";
  if (k < 1024) return IntToString(static_cast<int>(k)) + " kB";
  if (k < 10240) return Grouped(v / 1024, 2) + " MB";
  if (k < 102400) return Grouped(v / 1024, 1) + " MB";
  if (k < 1048576) return Grouped(v / 1024, 0) + " MB";
  if (k < 104857600) return Grouped(v / 1048576, 2) + " GB";
  return Grouped(v / 1048576, 1) + " GB";
}

// Shows one decimal more than FormatSizeParts between 1 kB and 100 GB, and two decimals above
// that.
MyCString FormatSizePrecise(LONGLONG size) {
  ULONGLONG s = size < 0 ? 0 : static_cast<ULONGLONG>(size);
  double v = static_cast<double>(s);
  if (s < kKB) return IntToString(static_cast<int>(s)) + " Bytes";
  if (s < 10 * kKB) return Grouped(v / kKB, 3) + " kB";
  if (s < 100 * kKB) return Grouped(v / kKB, 2) + " kB";
  if (s < kMB) return Grouped(v / kKB, 1) + " kB";
  if (s < 10 * kMB) return Grouped(v / kMB, 3) + " MB";
  if (s < 100 * kMB) return Grouped(v / kMB, 2) + " MB";
  if (s < kGB) return Grouped(v / kMB, 1) + " MB";
  if (s < 10 * kGB) return Grouped(v / kGB, 3) + " GB";
  return Grouped(v / kGB, 2) + " GB";
}

// Moves to the next unit late: kBytes last until 10 MB and MBytes until 10 GB, so 5242880 bytes
// are written as 5120 kBytes with one decimal.
MyCString FormatByteSize(LONGLONG size) {
  ULONGLONG s = size < 0 ? 0 : static_cast<ULONGLONG>(size);
  double v = static_cast<double>(s);
  if (s < kKB) return IntToString(static_cast<int>(s)) + " Bytes";
  if (s < 102400) return DoubleToString(v / kKB, 3) + " kBytes";
  if (s < 1024000) return DoubleToString(v / kKB, 2) + " kBytes";
  if (s < 10 * kMB) return DoubleToString(v / kKB, 1) + " kBytes";
  if (s < 100 * kMB) return DoubleToString(v / kMB, 3) + " MBytes";
  if (s < 1000 * kMB) return DoubleToString(v / kMB, 2) + " MBytes";
  if (s < 10 * kGB) return DoubleToString(v / kMB, 1) + " MBytes";
  if (s < 100 * kGB) return DoubleToString(v / kGB, 3) + " GBytes";
  return DoubleToString(v / kGB, 2) + " GBytes";
}

// ---- Path and string operations ----

void RemoveTrailingChar(MyCString& text, char ch) {
  int n = text.GetLength();
  // Takes off a single character: of two trailing backslashes one stays.
  if (n > 0 && text[n - 1] == ch) text = text.Left(n - 1);
}

void RemoveTrailingLineEnds(MyCString& text) { text.TrimRight("\r\n"); }

void RemoveTrailingBackslash(MyCString& text) { RemoveTrailingChar(text, '\\'); }

void RemoveLeadingChar(MyCString& text, char ch) {
  if (!text.IsEmpty() && text[0] == ch) text = text.Mid(1);
}

// Empty text gets the character too, so AppendBackslashIfMissing turns an empty path into a lone
// backslash.
void AppendCharIfMissing(MyCString& text, char ch) {
  if (text.IsEmpty() || text[text.GetLength() - 1] != ch) text += ch;
}

void AppendBackslashIfMissing(MyCString& text) { AppendCharIfMissing(text, '\\'); }

void PrependCharIfMissing(MyCString& text, char ch) {
  if (text.IsEmpty() || text[0] != ch) text = MyCString(ch, 1) + text;
}

MyCString GetWithoutTrailingBackslash(const MyCString& text) {
  MyCString t = text;
  RemoveTrailingBackslash(t);
  return t;
}

MyCString GetWithTrailingBackslash(const MyCString& text) { return WithBackslash(text); }

void AppendBackslashToDrive(MyCString& text) {
  if (text.GetLength() == 2 && text[1] == ':') text += "\\";
}

void AppendSeparatorDash(MyCString& text) {
  if (!text.IsEmpty() && std::strchr(",-.=_", text[text.GetLength() - 1]) != nullptr) return;
  text += "-";
}

int RemoveRootPath(MyCString& path) {
  if (path.GetLength() < 3) return 0;
  if (path[1] == ':' && path[2] == '\\') {
    path = path.Mid(3);
    return 3;
  }
  if (path[0] != '\\' || path[1] != '\\') return 0;
  // The search starts behind the two leading backslashes. For \\srv\share\x it finds index 5, so 6
  // characters go and share\x remains; without a further backslash the path stays whole.
  int slash = path.Find('\\', 2);
  if (slash < 0) return 0;
  int r = slash + 1;
  path = path.Mid(r);
  return r;
}

BOOL IsSamePath(const MyCString& a, const MyCString& b) {
  int na = a.GetLength(), nb = b.GetLength();
  // Case is dropped for the first character only when both paths have a colon in second place.
  bool drive = na >= 2 && nb >= 2 && a[1] == ':' && b[1] == ':';
  int i = 0;
  for (; i < na && i < nb; ++i) {
    char x = a[i], y = b[i];
    if (i == 0 && drive) {
      x = FoldAscii(x);
      y = FoldAscii(y);
    }
    if (x != y) return FALSE;
  }
  const MyCString& longer = na > nb ? a : b;
  // i still stands where the shorter path ended, so just the surplus is tested: c:\a equals C:\a\,
  // and an empty path equals one made of backslashes.
  for (; i < longer.GetLength(); ++i)
    if (longer[i] != '\\') return FALSE;
  return TRUE;
}

BOOL EndsWithNoCase(LPCTSTR text, LPCTSTR ending) {
  // Tested before the null check of the text, so a null or empty ending matches even a null text.
  if (!ending || !*ending) return TRUE;
  if (!text) return FALSE;
  std::size_t n = std::strlen(text), m = std::strlen(ending);
  // Must come before the loop: n - m is unsigned and would wrap for an ending longer than the
  // text.
  if (m > n) return FALSE;
  for (std::size_t i = 0; i < m; ++i)
    if (FoldAscii(text[n - m + i]) != FoldAscii(ending[i])) return FALSE;
  return TRUE;
}

BOOL EndsWithNoCase(const MyCString& text, const MyCString& ending) {
  return EndsWithNoCase(static_cast<LPCTSTR>(text), static_cast<LPCTSTR>(ending));
}

BOOL EndsWithNoCase(const MyCString& text, LPCTSTR ending) {
  return EndsWithNoCase(static_cast<LPCTSTR>(text), ending);
}

void ReplaceAll(MyCString& text, const MyCString& search, const MyCString& replacement) {
  if (search.IsEmpty()) return;
  const std::string& s = text.str();
  const std::string& f = search.str();
  // The result grows in a separate string and text is assigned last, so search and replacement may
  // be the same object as text. Inserted text is not searched again: replacing a by aa ends, and
  // aaa with aa replaced by b gives ba.
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = s.find(f); at != std::string::npos; at = s.find(f, from)) {
    out.append(s, from, at - from);
    out += replacement.str();
    from = at + f.size();
  }
  out.append(s, from, std::string::npos);
  text = MyCString(out);
}

void RemoveCharFromString(MyCString& text, char ch) { text.Remove(ch); }

void ConvertEscapeSequences(MyCString& text) {
  std::string& s = text.str();
  // Starting at the last but one character keeps s[i + 1] inside the string, and going backwards
  // means a shortened tail does not shift the places still to visit. A backslash does not protect
  // another one: two backslashes and n become a backslash and LF.
  for (int i = static_cast<int>(s.size()) - 2; i >= 0; --i) {
    if (s[i] != '\\') continue;
    char c = s[i + 1];
    char r = c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : 0;
    if (r) s.replace(static_cast<std::size_t>(i), 2, 1, r);
  }
}

MyCString QuoteText(const MyCString& text) {
  int n = text.GetLength();
  if (n >= 2 && text[0] == '"' && text[n - 1] == '"') return text;
  // A lone quote would otherwise be wrapped into three; it counts as an opening quote and gets its
  // partner.
  if (n == 1 && text[0] == '"') return "\"\"";
  return "\"" + text + "\"";
}

void MoveString(char* destination, const char* source) {
  std::memmove(destination, source, std::strlen(source) + 1);
}

void IncrementTrailingNumber(MyCString& text) {
  std::string& s = text.str();
  int end = static_cast<int>(s.size());
  int first = end;
  while (first > 0 && IsDigit(s[first - 1])) --first;
  if (first == end) {
    s += "01";
    return;
  }
  // Carries from the right: in 09 the 9 becomes 0 and the 0 becomes 1, giving 10.
  for (int i = end - 1; i >= first; --i) {
    if (s[i] != '9') {
      ++s[i];
      return;
    }
    s[i] = '0';
  }
  // Reached only when all digits were 9: 99 has become 00, and the 1 put in front makes 100.
  s.insert(static_cast<std::size_t>(first), 1, '1');
}

void DecrementTrailingNumber(MyCString& text) {
  std::string& s = text.str();
  int end = static_cast<int>(s.size());
  int first = end;
  bool nonZero = false;
  while (first > 0 && IsDigit(s[first - 1])) {
    --first;
    if (s[first] != '0') nonZero = true;
  }
  // A digit other than 0 guarantees that the borrow below finds a place to end.
  if (!nonZero) return;
  // The number keeps its width: 100 becomes 099.
  for (int i = end - 1; i >= first; --i) {
    if (s[i] != '0') {
      --s[i];
      return;
    }
    s[i] = '9';
  }
}
