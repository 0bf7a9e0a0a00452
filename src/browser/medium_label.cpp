/*
 * Reads the label file of an archive medium line by line and fills the medium record from it. Time
 * and Comment are stored as they are met, while the MediaID is held back until the end, since one
 * bad line makes the whole label invalid and stops the reading.
 */
#include "browser/medium_label.h"

#include "base/date_texts.h"
#include "base/numbers.h"
#include "fileio/text_files.h"

namespace {

MyCString CleanComment(const MyCString& text) {
  std::string s = text.str();
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  if (s.size() > static_cast<size_t>(kMaxLabelComment)) {
    // Up to four bytes more can go: a multi-byte character at the cut is dropped whole, even if it
    // ended exactly at byte 250.
    s.resize(kMaxLabelComment);
    // Never cut a UTF-8 sequence in two.
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
    if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
  }
  return MyCString(s);
}

}  // namespace

bool ReadMediumLabel(const MyCString& scanPath, ArchiveMediumRecord& medium) {
  medium.MediaID = 0;
  MyCString path = scanPath;
  if (path.IsEmpty() || path[path.GetLength() - 1] != '\\') path += "\\";
  CInFile in;
  if (!in.Init(path + kMediumLabelName)) return false;
  MyCString line;
  bool valid = false;
  if (!in.m_bEOF) {
    in.ReadLine(line);
    valid = line == kMediumLabelHeading;
  }
  UINT id = 0;
  while (valid && !in.m_bEOF) {
    in.ReadLine(line);
    const int blank = line.Find(' ');
    const MyCString key = blank < 0 ? line : line.Left(blank);
    MyCString value = blank < 0 ? MyCString() : line.Mid(blank + 1);
    value.TrimLeft();
    value.TrimRight();
    if (key == "MediaID:") {
      // The limit keeps the later cast to int from turning negative.
      valid = ParseUnsignedExact(value, id) && id <= 0x7fffffffu;
    } else if (key == "Time:") {
      medium.Time = ParseDateTime(value);
      if (medium.Time == MinimumTime) valid = false;
    } else if (key == "Comment:") {
      medium.Comment = CleanComment(value);
    }
  }
  in.Close();
  if (valid) medium.MediaID = static_cast<int>(id);
  return valid;
}
