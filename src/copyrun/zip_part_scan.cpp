#include "copyrun/zip_part_scan.h"

#include <cstring>

#include "base/numbers.h"
#include "platform/files/files.h"

IntArray* ListZipPartNumbers(const MyCString& directory) {
  static constexpr const char* kPrefix = "ChronoarchiveData_";
  auto* parts = new IntArray();
  parts->SetAt(0, 0);
  MyCString pattern = directory;
  if (pattern.IsEmpty() || pattern.str().back() != '\\') pattern += "\\";
  pattern += kPrefix;
  pattern += "*.Zip";
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return parts;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    int number = ParseIntStrAt(MyCString(data.cFileName), static_cast<int>(std::strlen(kPrefix)));
    if (number >= 0) parts->SetAt(number, 1);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return parts;
}
