#pragma once
// Where the rows of the viewer's text begin, found in one pass over the text, so that a window
// lays out only the rows it shows. A row is a line without its line end (LF, or a lone CR); a
// line longer than kMaxRowLength characters is cut into rows of that length (never inside a
// surrogate pair), so no single row has to be laid out whole. Positions are UTF-16 units of
// the text, as the search counts them.
#include <cstdint>
#include <string_view>
#include <vector>

class ViewerLineIndex {
 public:
  static constexpr long kMaxRowLength = 4096;

  // Indexes `text`, which must stay unchanged while the index is used.
  void Build(std::u16string_view text);

  long RowCount() const { return static_cast<long>(starts_.size()); }
  long RowStart(long row) const { return starts_[static_cast<size_t>(row)]; }
  // The end of the row's characters, before its line end.
  long RowEnd(long row) const;
  // The row that holds `position` (a position at a line end belongs to that line's row; the
  // end of the text to the last row).
  long RowOf(long position) const;
  // The most characters a row holds.
  long LongestRow() const { return longest_; }

 private:
  std::u16string_view text_;
  std::vector<uint32_t> starts_{0};
  long longest_ = 0;
};
