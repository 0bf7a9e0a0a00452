#pragma once
// Text search and comparison helpers for file names, path lists, type rules, list sorting and hot
// keys. They never fail: every search answers an index or -1. Texts are UTF-8; "case ignored" folds
// the ASCII letters only, and the comparisons that also fold umlauts fold ä ö ü (U+00E4, U+00F6,
// U+00FC) to Ä Ö Ü (U+00C4, U+00D6, U+00DC) as characters, whatever bytes encode them.
#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"

// ---- Matching and equality ----

// Equal, or an ASCII capital and its small letter.
BOOL CharEqualNoCase(char a, char b);
// Whole-text match of `pattern` from `patternStart` against `text` from `textStart`. Only '*' is
// special (any run of characters, also none); letters compared with CharEqualNoCase. Runs in
// O(pattern length x text length) at worst, whatever the number of '*'.
BOOL MatchWildcard(LPCTSTR pattern, LPCTSTR text, int patternStart = 0, int textStart = 0);
// The same with exact character equality.
BOOL MatchWildcardCase(LPCTSTR pattern, LPCTSTR text, int patternStart = 0, int textStart = 0);
// Same length, and equal characters position by position with ASCII letters and ä ö ü folded.
BOOL IsEqualNoCase(LPCTSTR a, LPCTSTR b);
// IsEqualNoCase comparing from the end (long shared beginnings differ sooner there).
BOOL IsEqualNoCaseFromEnd(const MyCString& a, const MyCString& b);
// The text begins with `prefix`, case ignored; an empty prefix gives TRUE.
BOOL StartsWithNoCase(LPCTSTR text, LPCTSTR prefix);
// An element equals `text` by CString::CompareNoCase.
BOOL StringListContains(const CStringList& list, LPCTSTR text);
// At most n bytes compared as signed bytes (bytes from 0x80 up sort before ASCII): -1, 0, 1.
int CompareN(LPCTSTR a, LPCTSTR b, int n);
// CompareN with ASCII letters and ä ö ü folded to capitals first.
int CompareNNoCase(LPCTSTR a, LPCTSTR b, int n);
int CompareNNoCase(const MyCString& a, const MyCString& b, int n);
// Order of names that differ in a number: "part9" before "part10". FALSE when b is shorter than a.
BOOL IsLessNumbered(const MyCString& a, const MyCString& b);

// ---- Searching ----

// First occurrence at or after `start`, case ignored; -1 for an empty search text.
int FindNoCase(const MyCString& text, const MyCString& search, int start);
// First occurrence from position 0, case ignored; 0 for an empty search text.
int FindNoCaseText(LPCTSTR text, LPCTSTR search);
// a-z to A-Z and ä ö ü to Ä Ö Ü, in place (the UTF-8 length does not change).
void UpperCaseWithUmlauts(char* text);
// Last occurrence beginning at or before `start`, case ignored; -1 for an empty search text.
int ReverseFindNoCase(const MyCString& text, const MyCString& search, int start);
// Index of the n-th occurrence from the left; -1 when n < 1 or there are fewer.
int FindNthChar(const MyCString& text, char ch, int n);
// The last occurrence for n <= 1, else the n-th from the right; -1 when there are fewer.
int FindNthCharFromEnd(const MyCString& text, char ch, int n);
// The last occurrence at an index not below `lowest`.
int ReverseFindFrom(const MyCString& text, char ch, int lowest);
// The text up to its first blank; `text` keeps the rest from that blank on, trimmed.
MyCString SplitFirstWord(MyCString& text);
// Takes the first token (double quotes group, and are dropped) off the line; the line keeps the
// rest, beginning with the separating blank.
MyCString ExtractFirstToken(MyCString& line);
int CountCharacter(const MyCString& text, TCHAR ch);
// Breaks every line longer than `width` characters with CR LF at the last blank that keeps the
// line within the width (the blank is replaced); a line without such a blank stays long.
MyCString WrapText(const MyCString& text, int width);

// ---- Hot keys ----

// A hot-key letter upper-cased: a-z, ä ö ü (code points) and the German keys' codes 0xDE (Ä) and
// 0xBA (Ü) fold; everything else stays.
int HotkeyToUpper(int c);
// The code point at the start of UTF-8 text `p` (a lone invalid byte stands for itself).
int DecodeUtf8(const char* p);

// Hot-key slot of a character (a Unicode code point) or key code: 0..25 'A'..'Z', 26 Ä (and the
// key code 0xDE), 27 Ö (and 0xC0), 28 Ü (and 0xBA); -1 for anything else.
int GetMnemonicSlot(int ch);
// The upper-cased character (code point) after the first '&' of string-table row `id`; 10 when the
// row is missing or has no '&' before its last character.
int GetResourceMnemonic(UINT id);

// ---- Windows version ----

// Codes of the Windows versions the system tells apart; the system runs as the newest of them.
enum : int {
  kWinOther = 0, kWin95 = 1, kWin98 = 2, kWinME = 3, kWinNT4 = 4, kWin2000 = 5, kWinXP = 6,
  kWinServer2003 = 7, kWinVista = 8,
};
int GetWindowsVersion();
BOOL IsWindowsServer2003();
// "Win95" ... "WinVista"; "Win??" for any other code.
MyCString GetWindowsVersionName(int code);
