#pragma once
// The one editor of a database entry line: every program that rewrites entry lines (maintenance,
// archiving marks) takes a line apart here once, edits its versions and presence history, and
// builds it again, so each rewrite sees the same fields, drops the same damage and keeps what a
// reader keeps.
//
//   "<level>name||<crc>,<size>|<version>|<version>...?<range>?<range>..."
//
// Pieces the editor does not change are written back as they were read; a damaged piece (a
// version without its form or with a number beyond its range, a CRC or size beyond its range, a
// piece of the presence history that is no whole range) is left out alone and listed in Damage().
// What Build() gives reads back as the same name, fields, versions and history.
#include <cstddef>
#include <string>
#include <vector>

#include "base/day_numbers.h"
#include "catalog/database_format.h"

namespace dbformat {

// The damage rule of a line as a whole: an entry line is whole when it holds a version piece of
// its file and, from format 2 on, its name is followed by the two bars that open its fields
// ("name||crc,size|version..."). A line that is not (its bars, CRC and size overwritten, say) is
// no entry to keep: a reader leaves it out with a format error, as a line without its level, so
// that a copy of the part can give the entry back; a version piece that does not parse costs
// that version alone. (The editor builds a line without versions only for a caller that leaves
// it out.) `versionPiece`: the line has text in its version field (EntryFields).
bool IsWholeEntryLine(const std::string& line, int format, bool versionPiece);

class EntryLine {
 public:
  // Takes `line` apart for a part of `format`. FALSE (and nothing kept) when the line is no
  // entry: no level prefix, or a root ("*") or section ("#") line.
  bool Parse(const std::string& line, int format);

  int Level() const { return level_; }
  // The name between the level prefix and the first '|' (or '?').
  const std::string& Name() const { return name_; }
  // A new level prefix and name (`prefixed` holds both); the fields stay.
  void SetPrefixedName(const std::string& prefixed);

  bool HasCrc() const { return hasCrc_; }
  DWORD Crc() const { return crc_; }
  ULONGLONG Size() const { return size_; }

  const std::vector<VersionStamp>& Versions() const { return versions_; }
  // Removes every version for which `drop(version)` is true, in order from the first; the
  // number removed.
  template <class Drop>
  size_t RemoveVersions(Drop drop) {
    size_t kept = 0;
    for (size_t i = 0; i < versions_.size(); ++i) {
      if (drop(static_cast<const VersionStamp&>(versions_[i]))) continue;
      if (kept != i) {
        versions_[kept] = versions_[i];
        texts_[kept] = std::move(texts_[i]);
      }
      ++kept;
    }
    const size_t removed = versions_.size() - kept;
    versions_.resize(kept);
    texts_.resize(kept);
    if (removed) edited_ = true;
    return removed;
  }
  void RemoveVersion(size_t index);
  // Gives version `index` another state (kVersionStored, kVersionReference, ...).
  void SetMark(size_t index, int state);

  // The presence history's ranges, as every reader takes them.
  std::vector<DayRange> History() const;
  void SetHistory(const std::vector<DayRange>& ranges);

  // What was left out of the line as read.
  const std::vector<EntryDamage>& Damage() const { return damage_; }
  // TRUE when Build() gives another text than the line read (an edit or damage left out).
  bool Changed() const { return edited_ || !damage_.empty(); }
  std::string Build() const;

 private:
  int format_ = kFormatNumber;
  int level_ = -1;
  std::string prefixed_;  // level prefix and name
  char nameEnd_ = 0;      // what ended the name as read: '|', '?' (no '|' in the line) or nothing
  bool versionField_ = false;  // a '|' began the versions as read (even with none after it)
  std::string name_;
  std::string between_;   // from the name's end to the fields (format 2: the first '|')
  std::string fields_;    // "|crc,size" as read; empty for format 0
  bool hasCrc_ = false;
  DWORD crc_ = 0;
  ULONGLONG size_ = 0;
  std::vector<VersionStamp> versions_;
  std::vector<std::string> texts_;  // each version as read; empty once edited
  std::string history_;
  std::vector<EntryDamage> damage_;
  bool edited_ = false;
};

}  // namespace dbformat
