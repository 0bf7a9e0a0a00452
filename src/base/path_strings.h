#pragma once
// Size texts and the small path-string operations every subsystem uses. Pure text work: nothing
// here touches a file.
#include "base/mycstring.h"

// ---- Size texts ----

void FormatSizeParts(LONGLONG size, MyCString& number, MyCString& unit);
MyCString FormatSizeKB(int kilobytes);
MyCString FormatSizePrecise(LONGLONG size);
MyCString FormatByteSize(LONGLONG size);

// ---- Path and string operations (in place unless they return a new string) ----

void RemoveTrailingChar(MyCString& text, char ch);
void RemoveTrailingLineEnds(MyCString& text);
void RemoveTrailingBackslash(MyCString& text);
void RemoveLeadingChar(MyCString& text, char ch);
void AppendCharIfMissing(MyCString& text, char ch);
void AppendBackslashIfMissing(MyCString& text);
void PrependCharIfMissing(MyCString& text, char ch);
MyCString GetWithoutTrailingBackslash(const MyCString& text);
MyCString GetWithTrailingBackslash(const MyCString& text);
// "X:" gets its backslash.
void AppendBackslashToDrive(MyCString& text);
// Appends "-" unless the text ends with ",", "-", ".", "=" or "_".
void AppendSeparatorDash(MyCString& text);
// Removes "X:\" or "\\server\" and returns the number of characters removed (0: unchanged).
int RemoveRootPath(MyCString& path);
// The same path, where the longer one may continue only with backslashes. File names are
// case-sensitive here: only the drive letter is compared without case.
BOOL IsSamePath(const MyCString& a, const MyCString& b);
// The text ends with `ending`, ASCII letter case ignored; an empty ending is always TRUE.
BOOL EndsWithNoCase(const MyCString& text, const MyCString& ending);
BOOL EndsWithNoCase(const MyCString& text, LPCTSTR ending);
BOOL EndsWithNoCase(LPCTSTR text, LPCTSTR ending);
// Every occurrence, left to right, without overlaps, case counted; an empty search changes nothing.
void ReplaceAll(MyCString& text, const MyCString& search, const MyCString& replacement);
void RemoveCharFromString(MyCString& text, char ch);
// "\r", "\n" and "\t" (backslash and letter) become CR, LF and TAB; the walk goes backwards.
void ConvertEscapeSequences(MyCString& text);
// The text in double quotes, unless it already begins and ends with one.
MyCString QuoteText(const MyCString& text);
// Copies a zero-terminated text, also when source and destination overlap.
void MoveString(char* destination, const char* source);
// Media -> Media01, Media-09 -> Media-10, 9 -> 10.
void IncrementTrailingNumber(MyCString& text);
// Lowers the trailing number by one with borrow; nothing for no digits or only zeros.
void DecrementTrailingNumber(MyCString& text);
