#include "logview/line_index.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kEachUnit = 0x0001000100010001ULL;

bool IsLineEnd(char16_t c) { return c == u'\n' || c == u'\r'; }
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }

}  // namespace

void ViewerLineIndex::Build(std::u16string_view text) {
  text_ = text;
  starts_.clear();
  starts_.reserve(text.size() / 64 + 1);
  starts_.push_back(0);
  longest_ = 0;
  const char16_t* p = text.data();
  const size_t size = text.size();
  size_t rowStart = 0;
  for (size_t i = 0; i < size; ++i) {
    // Four characters at a time while none of them can end a line (all above CR) and the row
    // stays below its limit.
    while (i + 4 <= size && i + 4 - rowStart < static_cast<size_t>(kMaxRowLength)) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((((word - kEachUnit * (u'\r' + 1)) & ~word) & (kEachUnit * 0x8000)) != 0) break;
      i += 4;
    }
    if (i >= size) break;
    const char16_t c = p[i];
    if (c <= u'\r' && IsLineEnd(c)) {
      longest_ = std::max(longest_, static_cast<long>(i - rowStart));
      rowStart = i + 1;
      starts_.push_back(static_cast<uint32_t>(rowStart));
    } else if (i + 1 - rowStart == static_cast<size_t>(kMaxRowLength) && i + 1 < size && !IsLineEnd(p[i + 1])) {
      // A row at its limit with more of the line to come: the rest goes on in the next row,
      // a surrogate pair kept together.
      const size_t cut = IsHighSurrogate(c) ? i : i + 1;
      longest_ = std::max(longest_, static_cast<long>(cut - rowStart));
      rowStart = cut;
      starts_.push_back(static_cast<uint32_t>(rowStart));
      i = cut - 1;
    }
  }
  longest_ = std::max(longest_, static_cast<long>(size - rowStart));
}

long ViewerLineIndex::RowEnd(long row) const {
  if (row + 1 >= RowCount()) return static_cast<long>(text_.size());
  const long next = RowStart(row + 1);
  return IsLineEnd(text_[static_cast<size_t>(next - 1)]) ? next - 1 : next;
}

long ViewerLineIndex::RowOf(long position) const {
  if (position <= 0) return 0;
  // The last row whose start is at or before the position.
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), static_cast<uint64_t>(position),
                                      [](uint64_t p, uint32_t start) { return p < start; });
  return static_cast<long>(after - starts_.begin()) - 1;
}
