/*
 * Estimates text sizes from a table of character widths and reshapes texts by these estimates.
 * Most functions decode the UTF-8 text into code points, measure or cut there, and encode the
 * result again. Widths are added unscaled and then multiplied by the shared scale factor, which
 * should therefore be set before sizes are asked for. IndentAndFitText builds on FitTextLines,
 * which takes its measuring function from the caller and so also works with a real font. The sort
 * key at the end uses the same decoding but no widths.
 */
#include "base/text_width.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "base/utf8.h"

namespace {

constexpr double kDefaultWidth = 5.8;
constexpr int kLineHeight = 13;
constexpr int kMaxIndent = 50;

std::atomic<double> g_scale{1.0};
// Zero serves as the mark for "not yet taken", which ResetScaleSizeFactor restores.
std::atomic<double> g_keptScale{0.0};  // ScaleSize's factor; 0 until its first call

// The order of the assignments matters: whole ranges are filled first and single characters
// override them, so 'W' ends at 11 and not at the capitals' 7. "Win" measures 11 + 2 + 5.8 = 18.8.
std::array<double, 256> BuildTable() {
  std::array<double, 256> t{};
  t.fill(kDefaultWidth);
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = 7;
  for (int c = '0'; c <= '9'; ++c) t[c] = 6;
  t['\r'] = 0;
  for (unsigned char c : {' ', '.', ',', 'l', ':', ';', '\'', 'j', 'r', '!'}) t[c] = 3;
  t['i'] = 2;
  t['t'] = t['-'] = 4;
  t['/'] = t['\\'] = t['s'] = 5;
  t['c'] = 6;
  t['m'] = t['w'] = t['_'] = t['N'] = 8;
  t['M'] = 9;
  t['W'] = 11;
  return t;
}

std::array<double, 256>& Table() {
  // Built inside the function on first use, so the table is ready even for a call made during
  // static initialisation.
  static std::array<double, 256> table = BuildTable();
  return table;
}

// ---- characters of a UTF-8 text (a stray byte counts as one character of its own value)

using Chars = std::vector<char32_t>;

Chars Decode(const std::string& s) {
  Chars out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (b >= 0x80 && b < 0xC0) extra = 0;
    // The shifted mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
    // three following bytes. C3 A4 gives (3 << 6) | 0x24 = 0xE4.
    char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
    // A sequence that would run past the end is treated as broken before any of its later bytes is
    // read.
    bool ok = i + extra < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      // The lead byte alone becomes a character and the next pass starts at the byte behind it, so
      // a broken sequence costs one byte and the loop still moves on.
      cp = b;
      extra = 0;
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}


std::string Encode(Chars::const_iterator first, Chars::const_iterator last) {
  std::string out;
  for (auto it = first; it != last; ++it) AppendUtf8(out, *it);
  return out;
}
std::string Encode(const Chars& chars) { return Encode(chars.begin(), chars.end()); }

double RawWidth(Chars::const_iterator first, Chars::const_iterator last) {
  double sum = 0;
  for (auto it = first; it != last; ++it) sum += CharacterWidth(*it);
  return sum;
}

// Rounding once, after the sum, keeps errors from adding up: three characters of 5.8 give 17,
// where rounding each would give 18. Adding 0.5 before the cut rounds correctly for values that
// are not negative.
int Scaled(double raw) { return static_cast<int>(raw * g_scale.load() + 0.5); }

// Starts with one line, so an empty text has one empty line and a final line feed adds another.
// Dropping the carriage return before a line feed lets a caller join the lines with CR LF without
// doubling it.
std::vector<Chars> SplitLines(const Chars& chars, bool dropCarriageReturns) {
  std::vector<Chars> lines(1);
  for (size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == U'\n') {
      if (dropCarriageReturns && !lines.back().empty() && lines.back().back() == U'\r') lines.back().pop_back();
      lines.emplace_back();
    } else {
      lines.back().push_back(chars[i]);
    }
  }
  return lines;
}

bool IsBreakCharacter(char32_t c) {
  return c == U' ' || c == U'-' || c == U'/' || c == U'\\' || c == U'\t' || c == U')' || c == U']' || c == U'}';
}

using Measure = std::function<int(const MyCString&)>;

int MeasuredWidth(const Chars& chars, size_t count, const Measure& measure) {
  return measure(MyCString(Encode(chars.begin(), chars.begin() + static_cast<long>(count))));
}

// How many characters of `line` fit `width`, found by halving as the dialogs always did.
size_t FittingCount(const Chars& line, int width, const Measure& measure) {
  long count = static_cast<long>(line.size()) / 2;
  long step = count / 2;
  do {
    step /= 2;
    const bool fits =
        MeasuredWidth(line, static_cast<size_t>(std::clamp(count, 0L, static_cast<long>(line.size()))), measure) <= width;
    count += fits ? step : -step;
  } while (step != 0);
  return static_cast<size_t>(std::clamp(count, 0L, static_cast<long>(line.size())));
}

// Where a too wide line is cut: behind a break character in the last three quarters of what
// fits, else two characters short of it; never before the first character, so each pass
// takes at least one.
size_t CutPosition(const Chars& line, size_t fitting) {
  // The line must not be empty, or size() - 1 would wrap. With "hello world" and fitting 8, the
  // search goes back from index 8 to the blank at 5 and answers 6, so the blank stays at the end
  // of the first part.
  for (size_t pos = std::min(fitting, line.size() - 1); pos > fitting / 4; --pos) {
    if (IsBreakCharacter(line[pos])) return pos + 1;
  }
  const long cut = static_cast<long>(fitting) - 2;
  // The lower bound of 1 matters when fitting is below 3, as the caller's loop would otherwise
  // remove nothing and never end.
  return static_cast<size_t>(std::clamp(cut, 1L, static_cast<long>(line.size())));
}

}  // namespace

// Does not touch the factor ScaleSize has already kept, so after a change GetTextWidth and
// ScaleSize can use different factors until ResetScaleSizeFactor is called.
void SetTextScaleFactor(double factor) { g_scale = factor; }
double TextScaleFactor() { return g_scale; }

void FillTextWidthTable() { Table() = BuildTable(); }

double CharacterWidth(unsigned ch) { return ch < 256 ? Table()[ch] : kDefaultWidth; }

// Takes the text as a single line: a line feed counts with the default width, so texts of several
// lines belong in GetMultiLineTextWidth.
int GetTextWidth(const MyCString& text) {
  const Chars chars = Decode(text.str());
  return Scaled(RawWidth(chars.begin(), chars.end()));
}

int GetMultiLineTextWidth(const MyCString& text) {
  int widest = 0;
  for (const Chars& line : SplitLines(Decode(text.str()), false)) {
    widest = std::max(widest, Scaled(RawWidth(line.begin(), line.end())));
  }
  return widest;
}

int GetMultiLineTextHeight(const MyCString& text) {
  // Counting bytes is enough, since a line feed byte never occurs inside a longer UTF-8 character.
  // Two lines at factor 1.25 give 32.5, rounded to 33.
  const int lines = 1 + static_cast<int>(std::count(text.str().begin(), text.str().end(), '\n'));
  return static_cast<int>(lines * kLineHeight * g_scale.load() + 0.5);
}

int ScaleSize(int size) {
  double factor = g_keptScale.load();
  if (factor == 0.0) {
    factor = g_scale.load();
    g_keptScale = factor;
  }
  return static_cast<int>(size * factor + 0.5);
}

void ResetScaleSizeFactor() { g_keptScale = 0.0; }

MyCString AbbreviateText(const MyCString& text, int width, int keep) {
  if (GetTextWidth(text) <= width) return text;
  const Chars chars = Decode(text.str());
  const size_t head = std::min(chars.size(), static_cast<size_t>(std::max(keep, 0)));
  const std::string front = Encode(chars.begin(), chars.begin() + static_cast<long>(head)) + "...";
  double running = GetTextWidth(MyCString(front));
  size_t pos = chars.size();
  // Takes characters from the end while they fit and stops at the head, so no character appears
  // twice. At factor 1.0, ten 'a' with width 40 and keep 2 start at 21 for "aa..."; three more
  // reach 38.4, a fourth would pass 40, and the result is "aa...aaa".
  while (pos > head) {
    const char32_t ch = chars[pos - 1];
    running += ch > 127 ? 5 : CharacterWidth(ch);
    if (running > width) break;
    --pos;
  }
  return MyCString(front + Encode(chars.begin() + static_cast<long>(pos), chars.end()));
}

void WrapText(MyCString& text, int perLine) {
  Chars chars = Decode(text.str());
  const long n = perLine;
  if (static_cast<long>(chars.size()) <= n) return;
  long column = 0;
  long lastBlank = -1;
  for (long i = 0; i < static_cast<long>(chars.size()); ++i) {
    // Fewer than `perLine` characters follow, so the rest stays unbroken.
    if (static_cast<long>(chars.size()) - i - 1 < n) break;
    const char32_t c = chars[i];
    if (c == U'\n') {
      column = 0;
      continue;
    }
    if (c == U'\r') continue;
    if (c == U' ') {
      lastBlank = i;
      continue;
    }
    // The column counts neither blanks nor carriage returns. With perLine 5, "aaaa bbbb cccc"
    // passes the limit at the third 'b', and the break goes behind the blank at index 4.
    if (column > n && lastBlank != static_cast<long>(chars.size()) - 1) {
      const long at = lastBlank >= 0 ? lastBlank + 1 : i;
      chars.insert(chars.begin() + at, {U'\r', U'\n'});
      column = 0;
      lastBlank = -1;
      i = at + 1;  // the loop steps on to the first character behind the pair
      continue;
    }
    ++column;
  }
  text = MyCString(Encode(chars));
}

void IndentAndFitText(MyCString& text, int width, int indent) {
  const int blanks = indent < 1 ? 0 : std::min(indent, kMaxIndent);
  const MyCString original = text;
  text = MyCString(' ', blanks) + original;
  const int measured = GetMultiLineTextWidth(text);
  if (measured <= width) return;
  if (blanks > 0) {
    // Measuring ten blanks and dividing spreads the rounding of GetTextWidth over ten characters.
    const double blankWidth = GetTextWidth(MyCString(' ', 10)) / 10.0;
    // At factor 1.0, a line of 90 with 8 blanks measures 114; for width 100 the excess of 14 gives
    // 4 + 1 = 5 blanks to remove, leaving 99. A blank width of 0 gives more than there are, which
    // avoids the division and leads to the unindented text below.
    const int remove = blankWidth > 0 ? static_cast<int>((measured - width) / blankWidth) + 1 : blanks + 1;
    if (blanks >= remove) {
      text = MyCString(' ', blanks - remove) + original;
      return;
    }
  }
  text = original;
  FitTextLines(text, width, [](const MyCString& line) { return GetTextWidth(line); });
}

void FitTextLines(MyCString& text, int width, const std::function<int(const MyCString&)>& measure) {
  std::string result;
  const std::vector<Chars> lines = SplitLines(Decode(text.str()), true);
  for (size_t n = 0; n < lines.size(); ++n) {
    // Lines are joined again with CR LF, so a lone line feed in the input becomes CR LF even where
    // nothing is cut.
    if (n > 0) result += "\r\n";
    Chars line = lines[n];
    while (!line.empty() && MeasuredWidth(line, line.size(), measure) > width) {
      const size_t cut = CutPosition(line, FittingCount(line, width, measure));
      if (cut >= line.size()) break;  // the rest is one piece: the last part of the line
      result += Encode(line.begin(), line.begin() + static_cast<long>(cut)) + "\r\n";
      line.erase(line.begin(), line.begin() + static_cast<long>(cut));
    }
    result += Encode(line);
  }
  text = MyCString(result);
}

// Treats the first six characters as digits of a base 40 number. A missing character counts 0, so
// "a" sorts before "ab", whose key is 12 * 102400000 + 13 * 2560000 = 1262080000. Codes must stay
// below 40, or one place would spill into the next; six times 38 gives 3990974358, which still
// fits 32 bits.
std::uint32_t GetStringSortKey(const MyCString& text) {
  std::uint32_t key = 0;
  std::uint32_t weight = 102400000;  // 40 to the power 5: six characters count
  for (char32_t c : Decode(text.str())) {
    // The weight reaches 0 by integer division after the sixth character, which ends the loop for
    // longer texts.
    if (weight == 0) break;
    std::uint32_t code = 38;
    if (c == U' ') {
      code = 1;
    } else if (c >= U'0' && c <= U'9') {
      code = 2 + (c - U'0');
    } else if (c >= U'a' && c <= U'z') {
      code = 12 + (c - U'a');
    } else if (c >= U'A' && c <= U'Z') {
      code = 12 + (c - U'A');
    }
    key += code * weight;
    weight /= 40;
  }
  return key;
}
