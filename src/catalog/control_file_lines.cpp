/*
 * Splits the end of a control file line into an optional ZIP part and the path, in one scan that
 * accepts the part only once its closing blank is found.
 */
#include "catalog/control_file_lines.h"

#include "base/char_tests.h"
#include "base/numbers.h"

namespace controlfile {

FileLineTail ParseFileLineTail(const std::string& line, size_t from) {
  FileLineTail tail;
  const size_t size = line.size();
  size_t i = from;
  while (i < size && line[i] == ' ') ++i;
  if (i < size && (line[i] == 'Z' || line[i] == 'z')) {
    size_t end = i + 1;
    while (end < size && IsDigit(line[end])) ++end;
    // In "Zebra\x" no digit follows, so i still stands on the Z.
    if (end > i + 1 && end < size && line[end] == ' ') {
      ULONGLONG value = 0;
      size_t used = 0;
      if (ParseBoundedNumber(line.data() + i + 1, end - i - 1, kHighestZipPart, value, used))
        tail.zipPart = static_cast<int>(value);
      else
        tail.damaged = true;
      i = end;
      while (i < size && line[i] == ' ') ++i;
    }
  }
  if (i < size) tail.path = line.substr(i);
  return tail;
}

}  // namespace controlfile
