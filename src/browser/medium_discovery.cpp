/*
 * Walks down from a scan path, looking for folders named by a date, and gathers the files from
 * which each one's backups can be read. Walker carries the result through the recursion: a date
 * folder that yields a file ends its branch, while one that yields nothing is searched further
 * like an ordinary folder. The latest day and the medium's part window are updated on the way,
 * even by date folders that yield no file.
 */
#include "browser/medium_discovery.h"

#include <algorithm>

#include "base/char_tests.h"
#include "browser/reader_support.h"
#include "catalog/database_names.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/server_paths.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"

namespace {

// Subfolders of a local or FTP folder, in listing order; FALSE when it could not be listed.
bool ListSubfolders(const MyCString& dir, std::vector<MyCString>& out) {
  std::vector<FileStatus> entries;
  if (!FileSystemFor(dir).List(dir + "\\*", &entries, kAllEntries)) return false;
  // An empty listing counts as a failure only when the last error says that the path does not
  // exist; otherwise an empty folder is a success.
  if (entries.empty() && (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)) return false;
  for (const FileStatus& e : entries)
    if (e.IsFolder()) out.push_back(dir + "\\" + e.name);
  return true;
}

class Walker {
 public:
  Walker(ArchiveMediumRecord* medium, MediumFiles& out) : medium_(medium), out_(out) {}

  void Walk(const MyCString& dir, int depth) {
    bool found = false;
    const MyCString name = dir.Mid(dir.ReverseFind('\\') + 1);
    if (IsDateDirName(name)) found = DateDirectory(dir, name);
    // The depth is tested after the name, so folders at depth -1 are still checked for a date but
    // no longer listed.
    if (found || depth < 0) return;
    std::vector<MyCString> subfolders;
    if (ListSubfolders(dir, subfolders)) out_.FilesFound = true;
    for (const MyCString& sub : subfolders) Walk(sub, depth - 1);
  }

 private:
  bool Has(const MyCString& dir, const char* name) { return ExistsOnDisk(dir + "\\" + name, FALSE); }

  void Add(const MyCString& dir, const MyCString& name) {
    out_.Files.push_back(dir + "\\" + name);
    out_.FilesFound = true;
  }

  bool DateDirectory(const MyCString& dir, const MyCString& name) {
    const DayNumber day = ParseIsoDay(name.str().c_str());
    if (day < 0) return false;
    out_.Latest = std::max(out_.Latest, day);
    int part = PartOfDay(day);
    if (medium_ && part >= 0) {
      medium_->FirstPart = std::min(medium_->FirstPart, part);
      medium_->LastPart = std::max(medium_->LastPart, part);
    }
    // The ZIP copy wins: when it is there, the parts are not looked at.
    if (Has(dir, kZipDataBaseCopyName)) {
      Add(dir, kZipDataBaseCopyName);
      return true;
    }
    if (Has(dir, MakeDataBaseFileName(part))) {
      Add(dir, MakeDataBaseFileName(part));
      // Older parts close behind: the walk gives up after five parts in a row are missing.
      for (int misses = 0; part > 0 && misses <= 4;) {
        --part;
        if (Has(dir, MakeDataBaseFileName(part))) {
          Add(dir, MakeDataBaseFileName(part));
          misses = 0;
        }
        if (part == 0) break;
        ++misses;
      }
      return true;
    }
    const MyCString info = GetDateDirInfoFile(dir);
    if (info.IsEmpty()) return false;
    Add(dir, info);
    return true;
  }

  ArchiveMediumRecord* medium_;
  MediumFiles& out_;
};

}  // namespace

MediumFiles CollectMediumFiles(const MyCString& scanPathIn, ArchiveMediumRecord* medium) {
  MediumFiles out;
  MyCString scanPath = scanPathIn;
  // The second character is read below, so two are needed.
  if (scanPath.GetLength() < 2) return out;
  NamePathToFTPPath(scanPath);
  const bool drive = scanPath[1] == ':';
  const bool share = scanPath.GetLength() > 2 && scanPath[0] == '\\' && scanPath[1] == '\\';
  if (!drive && !share && FileSystemFor(scanPath).Characteristics().systemPaths) return out;
  while (scanPath.GetLength() > 2 && scanPath[scanPath.GetLength() - 1] == '\\') scanPath = scanPath.Left(scanPath.GetLength() - 1);
  // Depth 2 reaches three levels down: D: has 2, D:\a has 1, D:\a\b has 0, and D:\a\b\2024-01-05
  // has -1, where only the folder itself is checked.
  Walker(medium, out).Walk(scanPath, 2);
  std::sort(out.Files.begin(), out.Files.end(), [](const MyCString& a, const MyCString& b) { return a.str() < b.str(); });
  return out;
}
