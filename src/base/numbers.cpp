/*
 * Converts numbers to text and back, in decimal, hexadecimal and byte dumps. The lenient parsers
 * gather digits in unsigned arithmetic and stop at the first other character. ParseIntChecked
 * instead trims, has CheckIntText prove the form of the whole text and leaves the range to
 * ParseBoundedNumber; ParseDouble uses the same form check on each side of the point. Most decimal
 * formatters start from a plain number text and then insert padding or separators, and the
 * hexadecimal ones share HexDigitChar and HexDigitValue. No state is kept between calls.
 */
#include "base/numbers.h"
#include "base/char_tests.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace {


// ParseInt over [p, end): blanks, '-', blanks, digits. Wraps modulo 2^32.
int ParseIntRange(const char* p, const char* end) {
  while (p < end && *p == ' ') ++p;
  bool negative = false;
  if (p < end && *p == '-') {
    negative = true;
    ++p;
    while (p < end && *p == ' ') ++p;
  }
  // Unsigned, because overflow of a signed int would be undefined: "4294967297" wraps to 1.
  std::uint32_t v = 0;
  while (p < end && IsDigit(*p)) v = v * 10u + static_cast<std::uint32_t>(*p++ - '0');
  // Negating while still unsigned also covers the lowest int: 2147483648 maps to itself and
  // becomes -2147483648.
  if (negative) v = 0u - v;
  return static_cast<int>(v);
}

// Only character 32 goes; a tab stays and makes the checked parsers refuse the text.
void TrimBlanks(MyCString& s) {
  s.TrimLeft(' ');
  s.TrimRight(' ');
}

// The checks of ParseIntChecked on an already trimmed text: sets `error` and answers false when the
// text is not "[-][blanks]digits"; otherwise `negative` and the position of the digits.
bool CheckIntText(const std::string& s, bool& negative, size_t& digits) {
  if (s.empty()) return false;
  size_t i = 0;
  negative = false;
  if (s[0] == '-') {
    negative = true;
    i = 1;
    while (i < s.size() && s[i] == ' ') ++i;
  }
  // For a lone '-' this equals the size of the text: the form is accepted with no digits behind
  // it, and callers must allow for that.
  digits = i;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
  }
  return true;
}

// `format` must consume exactly one long long, as "%lld" does.
MyCString Printf(const char* format, long long value) {
  MyCString s;
  s.Format(format, value);
  return s;
}

// "%lld" without a format call: database lines hold several numbers each.
MyCString DecimalText(long long value) {
  // The longest value, -9223372036854775808, takes 20 characters. to_chars writes no NUL, so the
  // length comes from its end pointer.
  char text[24];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  return MyCString(text, static_cast<int>(r.ptr - text));
}

}  // namespace

int ParseInt(LPCTSTR text) {
  if (text == nullptr) return 0;
  return ParseIntRange(text, text + std::strlen(text));
}

int ParseIntN(LPCTSTR text, int n) {
  if (text == nullptr || n <= 0) return 0;
  // strnlen looks at no more than n bytes, so the text needs no NUL within them; "12345" with n =
  // 3 gives 123.
  return ParseIntRange(text, text + strnlen(text, static_cast<size_t>(n)));
}

int ParseIntStr(const MyCString& text) {
  const char* p = text;
  return ParseIntRange(p, p + text.GetLength());
}

int ParseIntStrAt(const MyCString& text, int start) {
  if (start < 0 || start >= text.GetLength()) return 0;
  const char* p = text;
  return ParseIntRange(p + start, p + text.GetLength());
}

int ParseDigitsAt(const MyCString& text, int index) {
  if (index < 0 || index >= text.GetLength()) return -1;
  const char* p = static_cast<LPCTSTR>(text) + index;
  if (!IsDigit(*p)) return -1;
  // No end check is needed, since the NUL behind the text is not a digit. "a12b" at index 1 gives
  // 12, at index 2 gives 2.
  std::uint32_t v = 0;
  while (IsDigit(*p)) v = v * 10u + static_cast<std::uint32_t>(*p++ - '0');
  return static_cast<int>(v);
}

BOOL ParseUnsignedExact(const MyCString& text, UINT& value) {
  if (text.IsEmpty()) return FALSE;
  std::uint32_t v = 0;
  for (char c : text.str()) {
    if (!IsDigit(c)) return FALSE;
    v = v * 10u + static_cast<std::uint32_t>(c - '0');
  }
  // Stored only once every character has passed, so a refused text leaves the caller's number
  // alone.
  value = v;
  return TRUE;
}

int ParseIntChecked(BOOL& errorFlag, MyCString text) {
  TrimBlanks(text);
  bool negative = false;
  size_t digits = 0;
  if (!CheckIntText(text.str(), negative, digits)) {
    errorFlag = 1;
    return 0;
  }
  // A number beyond the range of an int is an error, never a wrapped value.
  const std::string& s = text.str();
  ULONGLONG magnitude = 0;
  size_t used = 0;
  // The magnitude is checked without its sign, and the negative side of an int reaches one further
  // than the positive side.
  const ULONGLONG limit = negative ? 2147483648ull : 2147483647ull;
  // The first test lets a lone '-' through as 0, because ParseBoundedNumber fails when it finds no
  // digit. `used` can be ignored: CheckIntText has shown that only digits follow.
  if (digits < s.size() && !ParseBoundedNumber(s.data() + digits, s.size() - digits, limit, magnitude, used)) {
    errorFlag = 1;
    return 0;
  }
  // Negated as a long long, since 2147483648 does not fit an int until it has its minus sign.
  return static_cast<int>(negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude));
}

ULONGLONG ParseInt64(LPCTSTR text) {
  if (text == nullptr) return 0;
  while (*text == ' ') ++text;
  ULONGLONG v = 0;
  while (IsDigit(*text)) v = v * 10u + static_cast<ULONGLONG>(*text++ - '0');
  return v;
}

BOOL ParseBoundedNumber(const char* text, size_t length, ULONGLONG maximum, ULONGLONG& value, size_t& used,
                        int base) {
  value = 0;
  used = 0;
  if (text == nullptr) return FALSE;
  const auto radix = static_cast<ULONGLONG>(base == 16 ? 16 : 10);
  int digit = 0;
  // In base 16 the test itself stores the digit through HexDigitValue; in decimal the next line
  // does. Any base other than 16 is read as decimal.
  while (used < length && (base == 16 ? HexDigitValue(digit, text[used]) : IsDigit(text[used]))) {
    if (base != 16) digit = text[used] - '0';
    const auto d = static_cast<ULONGLONG>(digit);
    // Tested before multiplying, so nothing can overflow; d > maximum comes first because maximum
    // - d would wrap below zero. With maximum 255 and value 25, digit 5 passes (250 / 10 = 25) and
    // digit 6 fails (249 / 10 = 24).
    if (d > maximum || value > (maximum - d) / radix) return FALSE;  // value * radix + d > maximum
    value = value * radix + d;
    ++used;
  }
  return used > 0;
}

int ParseHex(LPCTSTR text) {
  if (text == nullptr) return 0;
  while (*text == ' ') ++text;
  // All 32 bits may be used, so "FFFFFFFF" gives -1.
  std::uint32_t v = 0;
  int digit;
  while (HexDigitValue(digit, *text)) {
    v = v * 16u + static_cast<std::uint32_t>(digit);
    ++text;
  }
  return static_cast<int>(v);
}

double ParseDouble(BOOL& errorFlag, MyCString text) {
  TrimBlanks(text);
  if (text.IsEmpty()) {
    errorFlag = 1;
    return 0;
  }
  // The sign is set aside and applied to the finished sum. For "-0.5" the whole part is 0, which
  // could not carry the minus over to the fraction.
  bool negative = false;
  if (text.GetAt(0) == '-') {
    negative = true;
    text.Delete(0);
  }
  const int dot = text.Find('.');
  const std::string whole = (dot < 0 ? text : text.Left(dot)).str();

  // The parts are checked as ParseIntChecked checks them, but their digits are read into a double,
  // so that a long integer part or fraction does not wrap around.
  std::string part = whole;
  while (!part.empty() && part.front() == ' ') part.erase(0, 1);
  while (!part.empty() && part.back() == ' ') part.pop_back();
  bool wholeNegative = false;
  size_t digits = 0;
  // An empty part fails this check, so ".5" is an error, and so is "5." at the same check of the
  // fraction.
  if (!CheckIntText(part, wholeNegative, digits)) {
    errorFlag = 1;
    return 0;
  }
  double value = 0;
  for (size_t i = digits; i < part.size(); ++i) value = value * 10 + (part[i] - '0');
  if (wholeNegative) value = -value;

  if (dot >= 0) {
    const std::string fraction = text.Mid(dot + 1).str();
    std::string f = fraction;
    while (!f.empty() && f.front() == ' ') f.erase(0, 1);
    while (!f.empty() && f.back() == ' ') f.pop_back();
    bool fractionNegative = false;
    const bool nonZero = f.find_first_of("123456789") != std::string::npos;
    if (!CheckIntText(f, fractionNegative, digits) || (fractionNegative && nonZero)) {
      errorFlag = 1;
      return 0;
    }
    // Divided by ten once per character of the fraction text (blanks included), right to left.
    double fractionValue = 0;
    if (fraction.size() <= 9) {
      // The integer value divided step by step, as it always was for fractions that fit an int.
      BOOL unused = 0;
      // Nine digits always fit an int, so this parse cannot go out of range. "05" gives 5, and two
      // divisions make it 0.05, so leading zeros count.
      fractionValue = ParseIntChecked(unused, MyCString(fraction));
      for (size_t i = 0; i < fraction.size(); ++i) fractionValue /= 10;
    } else {
      for (size_t i = fraction.size(); i-- > 0;) {
        const char c = fraction[i];
        // Each step puts a digit in front of what is already there: for the digits 2 and 5, (0 +
        // 5) / 10 = 0.5 and then (0.5 + 2) / 10 = 0.25.
        fractionValue = (fractionValue + (IsDigit(c) ? c - '0' : 0)) / 10;
      }
    }
    value += fractionValue;
  }
  return negative ? -value : value;
}

MyCString IntToString(int value) { return DecimalText(value); }

MyCString UIntToString(unsigned int value) {
  MyCString s;
  s.Format("%u", value);
  return s;
}

MyCString Int64ToString(LONGLONG value) { return DecimalText(value); }

MyCString FormatHex8(int value) {
  // "%08x", written straight.
  static constexpr char kDigits[] = "0123456789abcdef";
  char text[9];
  // Shifting the unsigned bits takes the highest four first (by 28) and the lowest last (by 0); 26
  // gives "0000001a" and -1 gives "ffffffff".
  const auto bits = static_cast<unsigned int>(value);
  for (int i = 0; i < 8; ++i) text[i] = kDigits[(bits >> (28 - 4 * i)) & 0xF];
  text[8] = 0;
  return MyCString(text);
}

MyCString IntToStringZeroPad(const int* value, int width) {
  if (value == nullptr) return MyCString();
  MyCString s = IntToString(*value);
  const int missing = width - s.GetLength();
  // The sign counts towards the width: -5 at width 4 lacks two characters, and inserting them at
  // index 1 gives "-005". A longer text is not cut.
  if (missing > 0) s.Insert(*value < 0 ? 1 : 0, MyCString('0', missing));
  return s;
}

MyCString IntToStringRightAligned(const int* value, int width) {
  if (value == nullptr) return MyCString();
  MyCString s = IntToString(*value);
  if (width > 118) width = 118;
  const int missing = width - s.GetLength();
  if (missing > 0) s.Insert(0, MyCString(' ', missing));
  return s;
}

MyCString IntToStringBlankAligned(const int* value, int width) {
  if (value == nullptr) return MyCString();
  MyCString s = IntToString(*value);
  // A blank counts as half a digit here, so each missing character needs two. For -5 at width 4
  // that is 2 * (4 - 2) + 1 = 5 blanks.
  const int pad = 2 * (width - s.GetLength()) + (*value < 0 ? 1 : 0);
  if (pad > 0) s.Insert(0, MyCString(' ', pad));
  return s;
}

MyCString IntToStringGroupedAligned(const int* value, int width) {
  if (value == nullptr) return MyCString();
  MyCString s = IntToString(*value);
  const int length = s.GetLength();
  // Room for the separators is added to the width, and each one inserted below takes a blank from
  // the padding. At width 7, 5 gets 2 * (7 + 1 - 1) = 14 blanks; 1234567 starts with 2 and spends
  // both on its separators, so the two line up.
  int pad = 2 * (width + (width + 2) / 6 - length) + (*value < 0 ? 1 : 0);
  // The digit test keeps a separator from landing right behind the '-', as it would in -123.
  for (int pos = length - 3; pos > 0 && IsDigit(s.GetAt(pos - 1)); pos -= 3) {
    s.Insert(pos, ' ');
    --pad;
  }
  if (pad > 0) s.Insert(0, MyCString(' ', pad));
  return s;
}

MyCString FormatIntHtmlGrouped(int value) {
  if (value == 0) return MyCString("0");
  // Widened before negating, because the lowest int has no positive counterpart.
  long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
  MyCString digits = Printf("%lld", magnitude);
  MyCString out;
  const int n = digits.GetLength();
  for (int i = 0; i < n; ++i) {
    // Counts the digits still to come: with 1234567 the separators fall before index 1 (6 left)
    // and index 4 (3 left).
    if (i > 0 && (n - i) % 3 == 0) out += "&nbsp;";
    out += digits.GetAt(i);
  }
  return value < 0 ? MyCString("-") + out : out;
}

void AppendIntDigits(int value, char* buffer, int& position) {
  if (buffer == nullptr) return;
  MyCString s = IntToString(value);
  // Copies the NUL too, so the buffer needs up to 12 bytes from `position` on. `position` then
  // rests on that NUL, and the next call writes over it.
  std::memcpy(buffer + position, static_cast<LPCTSTR>(s), static_cast<size_t>(s.GetLength()) + 1);
  position += s.GetLength();
}

MyCString DoubleToString(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  double r = 0.5;
  for (int i = 0; i < decimals; ++i) r /= 10;
  // Half a unit of the last kept digit is added away from zero, so that cutting the text later
  // amounts to rounding: 1.25 with one decimal becomes 1.3, and -1.25 becomes -1.3.
  value = value >= 0 ? value + r : value - r;
  MyCString printed;
  printed.Format("%0.10f", value);
  const int dot = printed.Find('.');
  if (dot < 0) return printed;  // inf, nan
  if (decimals == 0) return printed.Left(dot);
  return printed.Left(dot + 1 + (decimals < 10 ? decimals : 10));
}

MyCString DoubleToStringGrouped(double value, int decimals, LPCTSTR separator) {
  MyCString s = DoubleToString(value, decimals);
  if (separator == nullptr || *separator == '\0') return s;
  const int dot = s.Find('.');
  const int end = dot < 0 ? s.GetLength() : dot;
  // Works from the right, so an insertion does not shift the positions still to come. 1234567.89
  // gets separators at 4 and then 1.
  for (int pos = end - 3; pos > 0 && IsDigit(s.GetAt(pos - 1)); pos -= 3) s.Insert(pos, separator);
  return s;
}

char HexDigitChar(int value) {
  // The mask lets callers pass a whole byte for its low digit: 0x1A gives 'A'.
  value &= 0xF;
  return static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10);
}

BOOL HexDigitValue(int& value, char ch) {
  if (ch >= '0' && ch <= '9') value = ch - '0';
  else if (ch >= 'A' && ch <= 'F') value = ch - 'A' + 10;
  else if (ch >= 'a' && ch <= 'f') value = ch - 'a' + 10;
  else return FALSE;
  return TRUE;
}

MyCString FormatHexString(LPCTSTR bytes) {
  MyCString out;
  if (bytes == nullptr) return out;
  for (const char* p = bytes; *p; ++p) {
    if (p != bytes) out += ' ';
    const auto b = static_cast<unsigned char>(*p);
    out += HexDigitChar(b >> 4);
    out += HexDigitChar(b);
  }
  return out;
}

MyCString FormatHexDump(const BYTE* bytes, int length, BOOL noLineBreak, BOOL noBlank) {
  MyCString out;
  if (bytes == nullptr) return out;
  for (int i = 1; i <= length; ++i) {
    out += HexDigitChar(bytes[i - 1] >> 4);
    out += HexDigitChar(bytes[i - 1]);
    if (!noLineBreak) {
      // Counting from 1 puts the break behind bytes 16, 32 and so on, so a dump of exactly 16
      // bytes ends with CR LF. The blank below is left out after the last byte.
      if (i % 16 == 0) out += "\r\n";
    } else if (!noBlank && i < length) {
      out += ' ';
    }
  }
  return out;
}

BOOL ParseHexDump(BYTE* buffer, MyCString text, int maximum) {
  if (buffer == nullptr) return FALSE;
  buffer[0] = 0;
  TrimBlanks(text);
  const std::string& s = text.str();
  size_t i = 0;
  int written = 0;
  while (i < s.size()) {
    if (written >= maximum) return FALSE;
    // One blank at most is skipped before a pair: "0A1B" and "0A 1B" both pass, while two blanks
    // or a single last digit are refused.
    if (s[i] == ' ') ++i;
    int high, low;
    if (i + 1 >= s.size() || !HexDigitValue(high, s[i]) || !HexDigitValue(low, s[i + 1])) return FALSE;
    buffer[written++] = static_cast<BYTE>(high * 16 + low);
    // Ends the data after each byte, so a refusal further on leaves the bytes read so far, closed
    // by a 0.
    buffer[written] = 0;
    i += 2;
  }
  return TRUE;
}

BOOL StringToCountedWide(BYTE* buffer, int size, LPCTSTR text) {
  if (buffer == nullptr || size < 2) return FALSE;
  if (text == nullptr) text = "";
  // One unit is taken by the count. A size of 10 leaves room for 4, so "abcde" is stored as count
  // 4 and "abcd", and the result is FALSE.
  const int room = size / 2 - 1;
  const int length = static_cast<int>(std::strlen(text));
  const int n = length < room ? length : room;
  buffer[0] = static_cast<BYTE>(n & 0xFF);
  buffer[1] = static_cast<BYTE>((n >> 8) & 0xFF);
  for (int i = 0; i < n; ++i) {
    // Each byte becomes the low half of a unit with 0 above it; no character set conversion takes
    // place and no terminator is written.
    buffer[2 + 2 * i] = static_cast<BYTE>(text[i]);
    buffer[3 + 2 * i] = 0;
  }
  return n == length;
}
