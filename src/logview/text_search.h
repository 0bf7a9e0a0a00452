#pragma once
// The viewer's search over the characters of its text (UTF-16 units, as the edit view holds
// them). Without case the ASCII letters and the German a, o and u with diaeresis match their
// capitals; no other character is folded (e with acute does not find its capital).
#include <string_view>

// Whether text character `t` matches search character `s`.
bool ViewerCharMatches(char16_t t, char16_t s, bool matchCase);

// The position of the next match of `needle` in `text`, or -1. Upwards the scan starts one
// before `selStart` and goes to 0; downwards it starts at `selEnd` (so a match that begins at
// the caret is found) and goes to the end. A match may reach beyond the old selection, never
// beyond the text. An empty needle finds nothing.
long FindInViewerText(std::u16string_view text, std::u16string_view needle, long selStart, long selEnd, bool matchCase,
                      bool upwards);

// The longest search text a selection gives: a longer one is cut to its first 524288 characters.
inline constexpr long kMaxSearchTextLength = 524288;
// The end of the part of the selection [start, end) that becomes the search text.
inline long SearchSelectionEnd(long start, long end) {
  return end - start > kMaxSearchTextLength ? start + kMaxSearchTextLength : end;
}
