/*
 * Searches by trying one start position after another, testing the first character before
 * comparing the rest. Both directions share that test and differ only in where they start and
 * which way they step.
 */
#include "logview/text_search.h"

namespace {

bool IsSmallLetter(char16_t t) { return (t >= u'a' && t <= u'z') || t == u'\u00E4' || t == u'\u00F6' || t == u'\u00FC'; }
bool IsCapitalLetter(char16_t t) { return (t >= u'A' && t <= u'Z') || t == u'\u00C4' || t == u'\u00D6' || t == u'\u00DC'; }

// Needs p <= text.size(), or the subtraction wraps. The loop begins at 1 because the caller has
// already matched the first character.
bool MatchesAt(std::u16string_view text, size_t p, std::u16string_view needle, bool matchCase) {
  if (needle.size() > text.size() - p) return false;
  for (size_t i = 1; i < needle.size(); ++i) {
    if (!ViewerCharMatches(text[p + i], needle[i], matchCase)) return false;
  }
  return true;
}

}  // namespace

bool ViewerCharMatches(char16_t t, char16_t s, bool matchCase) {
  if (t == s) return true;
  if (matchCase) return false;
  // The letter test matters: '{' (0x7B) and '[' (0x5B) also lie 32 apart but must not match.
  if (t == s + 32 && IsSmallLetter(t)) return true;
  return t + 32 == s && IsCapitalLetter(t);
}

long FindInViewerText(std::u16string_view text, std::u16string_view needle, long selStart, long selEnd, bool matchCase,
                      bool upwards) {
  if (needle.empty()) return -1;
  const long size = static_cast<long>(text.size());
  const char16_t first = needle[0];
  // The first character's other case, for a quick scan.
  char16_t other = first;
  if (!matchCase) {
    if (IsSmallLetter(first)) other = static_cast<char16_t>(first - 32);
    else if (IsCapitalLetter(first)) other = static_cast<char16_t>(first + 32);
  }
  auto candidate = [&](long p) {
    const char16_t t = text[static_cast<size_t>(p)];
    return (t == first || t == other) && MatchesAt(text, static_cast<size_t>(p), needle, matchCase);
  };
  if (upwards) {
    // A start beyond the text is pulled back to its end; selStart 0 begins at -1 and finds
    // nothing.
    for (long p = (selStart > size ? size : selStart) - 1; p >= 0; --p) {
      if (candidate(p)) return p;
    }
  } else {
    for (long p = selEnd < 0 ? 0 : selEnd; p < size; ++p) {
      if (candidate(p)) return p;
    }
  }
  return -1;
}
