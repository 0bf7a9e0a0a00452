/*
 * Turns the names of the ZIP parts in a directory into a table of marks indexed by part number.
 */
#include "copyrun/zip_part_scan.h"

#include <cstring>

#include "base/numbers.h"
#include "fileio/file_system.h"

IntArray* ListZipPartNumbers(const MyCString& directory) {
  static constexpr const char* kPrefix = "ChronoarchiveData_";
  auto* parts = new IntArray();
  parts->SetAt(0, 0);
  MyCString pattern = directory;
  // The empty test must come first, as back() on an empty string is undefined.
  if (pattern.IsEmpty() || pattern.str().back() != '\\') pattern += "\\";
  pattern += kPrefix;
  pattern += "*.Zip";
  std::vector<FileStatus> entries;
  FileSystemFor(pattern).List(pattern, &entries, kAllEntries);
  for (const FileStatus& e : entries) {
    if (e.IsFolder()) continue;
    // Read just behind the prefix: "ChronoarchiveData_012.Zip" marks slot 12.
    int number = ParseIntStrAt(e.name, static_cast<int>(std::strlen(kPrefix)));
    if (number >= 0) parts->SetAt(number, 1);
  }
  return parts;
}
