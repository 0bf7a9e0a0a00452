/*
 * Checks how ViewerLineIndex cuts a UTF-16 text into rows and finds the row of a position. Row
 * ends are exclusive and leave out the line end, so after a line end the next row starts one unit
 * later. Where an overlong line is cut, the next row starts exactly where the last one ended.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logview/line_index.h"

namespace {

struct Row {
  long start, end;
  bool operator==(const Row&) const = default;
};

// Collects the bounds of every row, so that one comparison checks both their number and their
// places.
std::vector<Row> RowsOf(const ViewerLineIndex& index) {
  std::vector<Row> rows;
  for (long r = 0; r < index.RowCount(); ++r) rows.push_back({index.RowStart(r), index.RowEnd(r)});
  return rows;
}

TEST(ViewerLineIndex, RowsOfLines) {
  const struct {
    const char* what;
    std::u16string text;
    std::vector<Row> rows;
    long longest;
  } cases[] = {
      {"empty text: one empty row", u"", {{0, 0}}, 0},
      {"no line end", u"abc", {{0, 3}}, 3},
      {"a last line end gives an empty last row", u"ab\ncde\n", {{0, 2}, {3, 6}, {7, 7}}, 3},
      {"a lone CR ends a line too", u"a\rb", {{0, 1}, {2, 3}}, 1},
      {"empty lines", u"\n\n", {{0, 0}, {1, 1}, {2, 2}}, 0},
  };
  for (const auto& c : cases) {
    ViewerLineIndex index;
    index.Build(c.text);
    EXPECT_EQ(RowsOf(index), c.rows) << c.what;
    EXPECT_EQ(index.LongestRow(), c.longest) << c.what;
  }
}

TEST(ViewerLineIndex, PositionsFindTheirRow) {
  const std::u16string text = u"ab\ncde\n";
  ViewerLineIndex index;
  index.Build(text);
  // Position 2 is the line feed after ab and still belongs to row 0. Position 7 lies just past the
  // text and belongs to the empty last row.
  const long expected[] = {0, 0, 0, 1, 1, 1, 1, 2};  // positions 0..7
  for (long p = 0; p <= 7; ++p) EXPECT_EQ(index.RowOf(p), expected[p]) << "position " << p;
}

TEST(ViewerLineIndex, AnOverlongLineIsCutIntoRowsNeverInsideASurrogatePair) {
  const long limit = ViewerLineIndex::kMaxRowLength;
  std::u16string text(static_cast<size_t>(2 * limit + 5), u'x');
  text += u"\nend";
  ViewerLineIndex index;
  index.Build(text);
  EXPECT_EQ(RowsOf(index), (std::vector<Row>{{0, limit}, {limit, 2 * limit}, {2 * limit, 2 * limit + 5},
                                             {2 * limit + 6, 2 * limit + 9}}));
  EXPECT_EQ(index.LongestRow(), limit);
  EXPECT_EQ(index.RowOf(limit), 1) << "the cut belongs to the row it starts";

  // A pair across the limit moves whole into the next row.
  std::u16string paired(static_cast<size_t>(limit - 1), u'x');
  // The emoji takes two units, at limit - 1 and limit, so a cut at limit would split it. The
  // second row holds the pair, y and z, four units from limit - 1 to limit + 3.
  paired += u"\U0001F600yz";
  index.Build(paired);
  EXPECT_EQ(RowsOf(index), (std::vector<Row>{{0, limit - 1}, {limit - 1, limit + 3}}));

  // A line of exactly the limit is one row, its line end after it.
  const std::u16string exact = std::u16string(static_cast<size_t>(limit), u'x') + u"\n";
  index.Build(exact);
  EXPECT_EQ(RowsOf(index), (std::vector<Row>{{0, limit}, {limit + 1, limit + 1}}));
}

}  // namespace
