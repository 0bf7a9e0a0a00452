/*
 * Checks the viewer's search on one fixed sample, whose line offsets stand beside it. Each case
 * gives a selection, a direction and the case rule, and expects the position of the match's first
 * unit, or -1. The single character rule and the cut of a long selection have tests of their own.
 * A change to the sample moves the positions expected in the table.
 */
#include <gtest/gtest.h>

#include <string>

#include "logview/text_search.h"

namespace {

// A small log: matches of "error" in both cases, umlauts and accented letters.
const std::u16string kSample =
    u"2026-12-14 Error 5 reading a\n"         // 0
    u"ok\n"                                   // 29
    u"2026-12-14 error 32 in b\n"             // 32
    u"\u00C4rger mit \u00E4pfeln\n"           // 57
    u"\u00C9cole \u00E9t\u00E9\n";            // 74

// Fixes the text to the sample, so that the table needs only the needle, the selection and the two
// switches.
long Find(const char16_t* needle, long start, long end, bool matchCase, bool upwards) {
  return FindInViewerText(kSample, needle, start, end, matchCase, upwards);
}

// Upwards, only the start of a match must lie before the selection: from 12, 12 the search finds
// Error 5 at 11, although it runs on past 12. Downwards, an empty selection at 43 finds the match
// at 43 itself, while the selection 43 to 48 goes on behind it, so that repeated searches move
// forward.
TEST(ViewerSearch, DirectionsCaseAndFolding) {
  const long size = static_cast<long>(kSample.size());
  const struct {
    const char* what;
    const char16_t* needle;
    long start, end;
    bool matchCase, upwards;
    long found;
  } cases[] = {
      {"upwards from the end finds the last match", u"Error", size, size, false, true, 43},
      {"with case the last capital one", u"Error", size, size, true, true, 11},
      {"walking on upwards from the match", u"Error", 43, 48, false, true, 11},
      {"no match before the first", u"Error", 11, 16, false, true, -1},
      {"downwards a match at the caret is found", u"error", 43, 43, false, false, 43},
      {"downwards goes on after the selected match", u"error", 43, 48, false, false, -1},
      {"downwards from the start", u"ERROR", 0, 0, false, false, 11},
      {"a small a with diaeresis finds the capital", u"\u00E4", 0, 0, false, false, 57},
      {"and the small one after it", u"\u00E4", 57, 58, false, false, 67},
      {"the capital finds the small one", u"\u00C4PFEL", 0, 0, false, false, 67},
      {"with case it does not fold", u"\u00E4rger", 0, 0, true, false, -1},
      {"e with acute does not find its capital", u"\u00E9cole", 0, 0, false, false, -1},
      {"but itself", u"\u00E9t\u00E9", 0, 0, false, false, 80},
      {"upwards from position 0 finds nothing", u"2026", 0, 0, false, true, -1},
      {"a match may reach beyond the selection", u"Error 5", 11, 12, false, false, -1},
      {"upwards a match may reach into the selection", u"Error 5", 12, 12, false, true, 11},
      {"never beyond the text", u"\u00E9t\u00E9\nmore", 0, 0, false, false, -1},
      {"an empty search text finds nothing", u"", 0, 0, false, false, -1},
      {"only letters fold: @ is not `", u"@", 0, 0, false, false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Find(c.needle, c.start, c.end, c.matchCase, c.upwards), c.found) << c.what;
  }
}

// Folding cannot simply ignore the bit 0x20. The pairs [ and {, and U+00D7 and U+00F7, differ by
// just that bit, as A and a do, yet must not match. E with acute differs by it too and is still
// kept apart from its capital.
TEST(ViewerSearch, CharacterRule) {
  EXPECT_TRUE(ViewerCharMatches(u'a', u'A', false));
  EXPECT_TRUE(ViewerCharMatches(u'Z', u'z', false));
  EXPECT_TRUE(ViewerCharMatches(u'\u00DC', u'\u00FC', false));
  EXPECT_TRUE(ViewerCharMatches(u'\u00F6', u'\u00D6', false));
  EXPECT_FALSE(ViewerCharMatches(u'a', u'A', true));
  EXPECT_FALSE(ViewerCharMatches(u'\u00E9', u'\u00C9', false));
  EXPECT_FALSE(ViewerCharMatches(u'[', u'{', false));
  EXPECT_FALSE(ViewerCharMatches(u'\u00F7', u'\u00D7', false));  // division and multiplication signs
}

// The end is held to at most 524288 units after the start: 10 to 524299 is one too long and
// becomes 524298, while 5 to 9 stays as it is.
TEST(ViewerSearch, LongSelectionIsCut) {
  EXPECT_EQ(SearchSelectionEnd(0, 600000), 524288);
  EXPECT_EQ(SearchSelectionEnd(10, 10 + 524288), 10 + 524288);
  EXPECT_EQ(SearchSelectionEnd(10, 10 + 524289), 10 + 524288);
  EXPECT_EQ(SearchSelectionEnd(5, 9), 9);
}

}  // namespace
