#pragma once
// The file lines of a control file (kControlFileName): "X 2024-05-01 10:15  Z003  C:\dir\file",
// a mark, the file's date and time, in a ZIP job the ZIP part field (blanks where the version
// lies in no part), and the path.
#include <cstddef>
#include <string>

namespace controlfile {

// Where the text after a file line's date and time begins.
inline constexpr size_t kTailColumn = 19;
// The highest ZIP part number a line may name.
inline constexpr int kHighestZipPart = 32767;

// A file line's text after its date and time.
struct FileLineTail {
  int zipPart = -1;      // the part the line names; -1: none
  bool damaged = false;  // the line names a part beyond kHighestZipPart
  std::string path;      // from its first non-blank character to the line's end
};
// Reads the tail from `from` on: blanks, then a ZIP part field ("Z" or "z" and digits, ended by a
// blank) when there is one, blanks, the path. A "Z" not followed by digits and a blank belongs to
// the path.
FileLineTail ParseFileLineTail(const std::string& line, size_t from = kTailColumn);

}  // namespace controlfile
