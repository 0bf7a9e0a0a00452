#include "catalog/destination_files.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "catalog/database_names.h"
#include "fileio/file_system.h"
#include "fileio/text_files.h"
#include "platform/errors/errors.h"

namespace {

bool IsArchiveFileName(const char* n) {
  return std::strcmp(n, kArchivedFilesName) == 0 || std::strcmp(n, kArchivedMarkerName) == 0;
}

}  // namespace

BOOL ExistsAnythingButArchiveFiles(const MyCString& directory) {
  return AnyEntry(GetWithTrailingBackslash(directory) + "*", [](const FileStatus& e) { return !IsArchiveFileName(e.name); });
}

BOOL ExistsDataBaseFile(const MyCString& directory) {
  if (directory.IsEmpty()) return FALSE;
  BOOL found = AnyEntry(GetWithTrailingBackslash(directory) + kDataBaseFilePrefix + "*",
                        [](const FileStatus& e) { return EndsWithNoCase(e.name, kDataBaseFileExtension); });
  DWORD error = GetLastError();
  SetLastError(found ? 0 : (error ? error : static_cast<DWORD>(ERROR_FILE_NOT_FOUND)));
  return found;
}

BOOL WriteArchivedMarker(const MyCString& directory) {
  MyCString path = GetWithTrailingBackslash(directory) + kArchivedMarkerName;
  COutFile file;
  if (!file.Init(path, FALSE, 0, FALSE)) return FALSE;
  if (!file.WriteLine(kArchivedMarkerText)) {
    LastErrorKeeper keep;
    file.Abort();
    return FALSE;
  }
  return file.Close();
}

int MakeOwnFileCopyName(MyCString& path) {
  static const char kPrefix[] = "CX_Copy of ";
  int p = path.ReverseFind('\\') + 1;
  MyCString name = path.Mid(p);
  if (name.CompareNoCase(kControlFileName) == 0) {
    path.Insert(p, kPrefix);
    return kOwnFileControl;
  }
  const int prefixLength = static_cast<int>(std::strlen(kDataBaseFilePrefix));
  if (name.Left(prefixLength).CompareNoCase(kDataBaseFilePrefix) == 0) {
    // ChronarkData-YY-Q.dat
    bool part = name.GetLength() == prefixLength + 8 && isdigit(static_cast<unsigned char>(name[prefixLength])) &&
                isdigit(static_cast<unsigned char>(name[prefixLength + 1])) && name[prefixLength + 2] == '-' &&
                isdigit(static_cast<unsigned char>(name[prefixLength + 3])) &&
                name.Mid(prefixLength + 4).CompareNoCase(kDataBaseFileExtension) == 0;
    if (part) path.Insert(p, kPrefix);
    return kOwnFileDatabase;
  }
  return kOwnFileNone;
}
