#include "toolkit/layout_row.h"

#include "base/numbers.h"

namespace {

// Position just behind the next `c` at or after `from` (the end when there is none).
size_t Behind(const std::string& text, size_t from, char c) {
  const size_t at = text.find(c, from);
  return at == std::string::npos ? text.size() : at + 1;
}

int NumberAt(const std::string& text, size_t at) { return ParseInt(text.c_str() + at); }

// Reads x,y,w,h from `at`; answers where the rest of the row starts (behind the next '|').
size_t ReadEntry(const std::string& text, size_t at, LayoutEntry* entry) {
  entry->x = NumberAt(text, at);
  at = Behind(text, at, ',');
  entry->y = NumberAt(text, at);
  at = Behind(text, at, ',');
  entry->w = NumberAt(text, at);
  at = Behind(text, at, ',');
  entry->h = NumberAt(text, at);
  return Behind(text, at, '|');
}

}  // namespace

LayoutRow ParseLayoutRow(const std::string& row) {
  LayoutRow out;
  size_t at = ReadEntry(row, 0, &out.dialog);
  while (at < row.size()) {
    LayoutEntry entry;
    entry.id = NumberAt(row, at);
    const size_t colon = row.find(':', at);
    if (colon != std::string::npos) at = colon + 1;
    at = ReadEntry(row, at, &entry);
    out.controls.push_back(entry);
  }
  return out;
}
