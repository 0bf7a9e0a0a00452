/*
 * Tells from a folder's own name and its entries whether it belongs to a backup, and looks after
 * the system's own files there. One scan boils a listing down to four flags, and one rule judges
 * them together with the folder's name. HoldsBackups takes a listing its caller already has, while
 * DestinationHoldsBackups makes the listing itself and accepts weaker signs.
 */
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

bool StartsWithNoCase(const MyCString& name, const char* prefix) {
  const int length = static_cast<int>(std::strlen(prefix));
  return name.GetLength() >= length && name.Left(length).CompareNoCase(prefix) == 0;
}

// Which of the system's own kinds of entries a folder holds.
struct OwnEntries {
  bool controlFile = false, databasePart = false, zipPart = false, dateDirectory = false;
};

// The three-letter test folds case by setting bit 0x20: 'C' is 0x43 and becomes 0x63, 'c'. Its
// length check has to come first, since the characters are read by index.
OwnEntries OwnEntriesOf(const std::vector<FileStatus>& entries) {
  OwnEntries own;
  for (const FileStatus& e : entries) {
    if (e.IsFolder()) {
      // A link is no date directory of this folder's (it is never followed).
      if ((e.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && IsDateDirName(e.name)) own.dateDirectory = true;
      continue;
    }
    // Every name of the system's own begins with "Chr": the scan meets every file here.
    if (e.name.GetLength() < 3 || (e.name[0] | 0x20) != 'c' || (e.name[1] | 0x20) != 'h' || (e.name[2] | 0x20) != 'r')
      continue;
    // "Chronoarchive.txt", or the same with "2" when the earlier one could not be deleted.
    if (StartsWithNoCase(e.name, kControlFileName)) own.controlFile = true;
    if (StartsWithNoCase(e.name, kDataBaseFilePrefix) && EndsWithNoCase(e.name, kDataBaseFileExtension))
      own.databasePart = true;
    if (StartsWithNoCase(e.name, kZipPartPrefix) && EndsWithNoCase(e.name, kZipPartExtension)) own.zipPart = true;
  }
  return own;
}

// Two signs must agree, so a lone control file in a folder with an ordinary name gives false. A
// ZIP part counts only under a date directory's name.
bool HoldsBackupsOf(const MyCString& folderName, const OwnEntries& own) {
  if ((own.controlFile || own.databasePart) && own.dateDirectory) return true;
  if (own.databasePart && own.controlFile) return true;
  return IsDateDirName(folderName) && (own.controlFile || own.databasePart || own.zipPart);
}

}  // namespace

bool HoldsBackups(const MyCString& folderName, const std::vector<FileStatus>& entries) {
  return HoldsBackupsOf(folderName, OwnEntriesOf(entries));
}

bool DestinationHoldsBackups(const MyCString& folder) {
  const MyCString path = GetWithoutTrailingBackslash(folder);
  if (path.IsEmpty()) return false;
  FileSystem& fs = FileSystemFor(path);
  if (!fs.Characteristics().systemPaths) return false;
  std::vector<FileStatus> entries;
  if (!fs.List(path + fs.Separator() + "*", &entries, kAllEntries)) return false;
  const OwnEntries own = OwnEntriesOf(entries);
  const int slash = path.ReverseFind('\\');
  // One control file or database part is enough here, where HoldsBackups wants a second sign. The
  // folder name is the last path element, "Week" for "D:\Store\Week"; a path without a backslash
  // is taken whole.
  return own.controlFile || own.databasePart || HoldsBackupsOf(slash >= 0 ? MyCString(path.Mid(slash + 1)) : path, own);
}

BOOL ExistsAnythingButArchiveFiles(const MyCString& directory) {
  return AnyEntry(GetWithTrailingBackslash(directory) + "*", [](const FileStatus& e) { return !IsArchiveFileName(e.name); });
}

BOOL ExistsDataBaseFile(const MyCString& directory) {
  if (directory.IsEmpty()) return FALSE;
  BOOL found = AnyEntry(GetWithTrailingBackslash(directory) + kDataBaseFilePrefix + "*",
                        [](const FileStatus& e) { return EndsWithNoCase(e.name, kDataBaseFileExtension); });
  // Read at once, before another call can change it. A search that found nothing and left 0 is
  // reported as ERROR_FILE_NOT_FOUND, so that 0 stands for a hit.
  DWORD error = GetLastError();
  SetLastError(found ? 0 : (error ? error : static_cast<DWORD>(ERROR_FILE_NOT_FOUND)));
  return found;
}

BOOL WriteArchivedMarker(const MyCString& directory) {
  MyCString path = GetWithTrailingBackslash(directory) + kArchivedMarkerName;
  COutFile file;
  if (!file.Init(path, FALSE, 0, FALSE)) return FALSE;
  if (!file.WriteLine(kArchivedMarkerText)) {
    // Stands before Abort() so that the caller sees the failed write's error and not one from the
    // clean-up.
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
    // Only a full part name is changed: "ChronarkData-24-3.dat" is the prefix's 13 characters and
    // 8 more. Another name with this prefix keeps its path but still returns kOwnFileDatabase, so
    // the code alone does not tell that the path was changed.
    if (part) path.Insert(p, kPrefix);
    return kOwnFileDatabase;
  }
  return kOwnFileNone;
}
