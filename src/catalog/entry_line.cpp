#include "catalog/entry_line.h"

#include <utility>

#include "catalog/database_lines.h"

namespace dbformat {

bool IsWholeEntryLine(const std::string& line, int format, bool versionPiece) {
  if (!versionPiece) return false;
  if (format < 2) return true;
  const size_t first = line.find('|');
  return first != std::string::npos && first + 1 < line.size() && line[first + 1] == '|';
}

bool EntryLine::Parse(const std::string& line, int format) {
  *this = EntryLine();
  format_ = format;
  if (line.empty() || line[0] == '*' || line[0] == '#') return false;
  int used = 0;
  const int level = ParseLevelPrefix(line.c_str(), used);
  if (level < 0) return false;
  level_ = level;
  // The name ends where the line reader ends it: at the first '|' (or '?' without one); the
  // fields begin at the second '|' in format 2.
  size_t first = line.find('|');
  size_t bound = format >= 2 && first != std::string::npos ? line.find('|', first + 1) : first;
  nameEnd_ = '|';
  if (first == std::string::npos) {
    first = line.find('?');
    nameEnd_ = '?';
  }
  if (bound == std::string::npos || (first != std::string::npos && bound < first)) bound = first;
  if (bound == std::string::npos) {
    prefixed_ = line;  // no fields: the reader takes the name as empty
    nameEnd_ = 0;
    return true;
  }
  const size_t nameStart = static_cast<size_t>(used);
  prefixed_ = line.substr(0, first);
  name_ = line.substr(nameStart, first - nameStart);
  between_ = line.substr(first, bound - first);
  const EntryFields f = ParseEntryFields(line, bound, format, &damage_);
  hasCrc_ = f.hasCrc;
  crc_ = f.crc;
  size_ = f.size;
  if (format != 0 && f.versionStart > bound) {
    fields_ = line.substr(bound, f.versionStart - bound);
    // A CRC or size beyond its range is left out of its field; the field's other number stays.
    const size_t comma = fields_.find(',');
    if (f.sizeDamaged && comma != std::string::npos) fields_.erase(comma + 1);
    // Without its CRC the field keeps its comma: an empty field before a '|' or '?' reads as a
    // CRC of 0.
    if (f.crcDamaged) fields_ = fields_.substr(0, 1) + (comma == std::string::npos ? std::string(",") : fields_.substr(comma));
  }
  versionField_ = f.versionStart < line.size() && line[f.versionStart] == '|';
  std::vector<std::pair<size_t, size_t>> pieces;
  SplitVersionPieces(line, f.versionStart, f.versionEnd, pieces);
  for (const auto& piece : pieces) {
    if (piece.second - piece.first < 2) continue;
    VersionStamp v;
    const char* what = nullptr;
    if (ParseVersionPiece(line, piece.first, piece.second, v, what)) {
      versions_.push_back(v);
      texts_.push_back(line.substr(piece.first, piece.second - piece.first));
    } else {
      damage_.push_back({line.substr(piece.first, piece.second - piece.first), what});
    }
  }
  // Only whole ranges stay: a history holding a '|' would be read as fields or versions once the
  // pieces before it are left out.
  if (f.historyStart != std::string::npos) history_ = WholePresenceRanges(line, f.historyStart, &damage_);
  return true;
}

void EntryLine::SetPrefixedName(const std::string& prefixed) {
  if (prefixed_ == prefixed) return;
  prefixed_ = prefixed;
  int used = 0;
  level_ = ParseLevelPrefix(prefixed_.c_str(), used);
  name_ = prefixed_.substr(level_ < 0 ? 0 : static_cast<size_t>(used));
  edited_ = true;
}

void EntryLine::RemoveVersion(size_t index) {
  if (index >= versions_.size()) return;
  versions_.erase(versions_.begin() + static_cast<std::ptrdiff_t>(index));
  texts_.erase(texts_.begin() + static_cast<std::ptrdiff_t>(index));
  edited_ = true;
}

void EntryLine::SetMark(size_t index, int state) {
  if (index >= versions_.size() || versions_[index].state == state) return;
  versions_[index].state = state;
  texts_[index].clear();
  edited_ = true;
}

std::vector<DayRange> EntryLine::History() const {
  std::vector<DayRange> ranges;
  ParsePresenceDays(history_, 0, false, ranges);
  return ranges;
}

void EntryLine::SetHistory(const std::vector<DayRange>& ranges) {
  std::string history;
  for (const DayRange& r : ranges) AppendPresenceDays(history, r.first, r.last);
  if (history == history_) return;
  history_ = std::move(history);
  edited_ = true;
}

std::string EntryLine::Build() const {
  std::string line = prefixed_ + between_ + fields_;
  for (size_t i = 0; i < versions_.size(); ++i) {
    if (!texts_[i].empty())
      line += texts_[i];
    else
      AppendVersionStamp(line, versions_[i], versions_[i].state == kVersionReference);
  }
  // Without a version the line keeps its version field, empty, where a reader needs it to find
  // the same pieces: in format 0 the name ends at it (a name that ended at the history's '?'
  // gets one when the history is left out: a line without '|' or '?' has no name); later formats
  // end the fields at it, else they would run on into the history, and an empty CRC field reads
  // as a CRC of 0 only before it.
  if (versions_.empty()) {
    const bool needed = format_ == 0 ? nameEnd_ == '|' || (nameEnd_ == '?' && history_.empty())
                                     : versionField_ && (!history_.empty() || fields_.size() == 1);
    if (needed) line += '|';
  }
  line += history_;
  return line;
}

}  // namespace dbformat
