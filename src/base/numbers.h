#pragma once
// Number parsing and formatting. The parsers never fail loudly: they stop at the first character
// they do not expect and answer what they have (or set an error flag). Integer digits beyond the
// range of the result wrap around modulo 2^32 (2^64 for ParseInt64), except in the checked
// parsers (ParseIntChecked, ParseBoundedNumber), for which they are an error. A blank is
// character 32 only.
// Every formatter writes in the C locale: a decimal point, never a comma.
#include "base/mycstring.h"

// ---- Parsers ----

// Blanks, an optional '-', blanks, decimal digits up to the first other character. No digit gives 0;
// '+' is not accepted.
int ParseInt(LPCTSTR text);
// ParseInt inside the first n characters of the text.
int ParseIntN(LPCTSTR text, int n);
int ParseIntStr(const MyCString& text);
// ParseIntStr from `start`; 0 when start lies outside the text.
int ParseIntStrAt(const MyCString& text, int start);
// -1 when `index` lies outside the text or holds no digit; else the value of the digits there.
int ParseDigitsAt(const MyCString& text, int index);
// FALSE for an empty text or any character that is not a digit.
BOOL ParseUnsignedExact(const MyCString& text, UINT& value);
// The whole text (trimmed of blanks) must be a number of an int's range (-2147483648 to
// 2147483647); otherwise `errorFlag` becomes 1 and the result 0. The flag is never cleared. A
// lone '-' gives 0 without an error.
int ParseIntChecked(BOOL& errorFlag, MyCString text);
// Blanks, then decimal digits; no sign.
ULONGLONG ParseInt64(LPCTSTR text);
// Blanks, then hexadecimal digits; no "0x" prefix.
int ParseHex(LPCTSTR text);
// The checked parser for every number read from a file: the digits (decimal, or hexadecimal with
// `base` 16) at text[0, length) up to the first other character. FALSE when there is no digit
// or the value exceeds `maximum`: nothing wraps. `used` gets the number of digits taken.
BOOL ParseBoundedNumber(const char* text, size_t length, ULONGLONG maximum, ULONGLONG& value, size_t& used,
                        int base = 10);
// "[-]digits[.digits]" trimmed of blanks; otherwise `errorFlag` becomes 1 and the result 0.
double ParseDouble(BOOL& errorFlag, MyCString text);

// ---- Decimal texts ----

MyCString IntToString(int value);
MyCString UIntToString(unsigned int value);
MyCString Int64ToString(LONGLONG value);
MyCString FormatHex8(int value);  // "%08x"
// '0'-padded to `width`; a '-' stays in front of the zeros. Null gives an empty text.
MyCString IntToStringZeroPad(const int* value, int width);
// Blanks in front up to `width` (at most 118 characters).
MyCString IntToStringRightAligned(const int* value, int width);
// 2 x (width - length) blanks in front, one more for a negative number.
MyCString IntToStringBlankAligned(const int* value, int width);
// Groups of three digits separated by a blank, aligned for list columns.
MyCString IntToStringGroupedAligned(const int* value, int width);
// Groups of three digits separated by "&nbsp;", for HTML reports.
MyCString FormatIntHtmlGrouped(int value);
// Writes the value's digits (and '-') at buffer[position], moves `position` past them and puts a
// NUL behind them.
void AppendIntDigits(int value, char* buffer, int& position);
// Fixed point with `decimals` (0..10) digits, rounded half away from zero.
MyCString DoubleToString(double value, int decimals);
// DoubleToString with `separator` between groups of three digits of the integer part.
MyCString DoubleToStringGrouped(double value, int decimals, LPCTSTR separator);

// ---- Hexadecimal and byte texts ----

// '0'..'9', 'A'..'F' for 0..15 (the low four bits of `value`).
char HexDigitChar(int value);
// The value of '0'..'9', 'A'..'F', 'a'..'f'; FALSE for any other character.
BOOL HexDigitValue(int& value, char ch);
// "0A 1B 2C": two upper-case digits per byte of a NUL-terminated text.
MyCString FormatHexString(LPCTSTR bytes);
// Two upper-case digits per byte; CR LF after every 16th byte unless `noLineBreak`; otherwise a
// blank between pairs unless `noBlank`.
MyCString FormatHexDump(const BYTE* bytes, int length, BOOL noLineBreak, BOOL noBlank);
// Reads "0A 1B ..." into `buffer` (maximum + 1 bytes, a 0 byte after the last one read).
BOOL ParseHexDump(BYTE* buffer, MyCString text, int maximum);
// A 16-bit count and then 16-bit units, low byte first; TRUE when the whole text fitted.
BOOL StringToCountedWide(BYTE* buffer, int size, LPCTSTR text);
