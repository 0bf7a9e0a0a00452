/*
 * Collects the destination and database folders of jobs that lie below a source. BackupFoldersIn
 * passes each folder through BelowSource, which first compares the given names and, when these do
 * not match, the system paths behind them. A folder that fails a step comes back empty and is left
 * out, while one named by two jobs is listed twice.
 */
#include "pipeline/backup_folders.h"

#include <string>

#include "base/path_strings.h"
#include "fileio/path_checks.h"
#include "fileio/server_connection_edit.h"
#include "fileio/system_paths.h"
#include "settings/source_path_record.h"

namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// `folder` in the form of `source` when it lies strictly below it; empty otherwise.
MyCString BelowSource(const MyCString& source, const MyCString& folder) {
  const MyCString outer = GetWithoutTrailingBackslash(source);
  const MyCString inner = GetWithoutTrailingBackslash(folder);
  if (inner.IsEmpty() || ServerConnectionOfPath(inner) >= 0) return MyCString();
  // The source itself may count as inside, so the greater length is what proves that the folder
  // lies strictly below.
  if (IsPathInside(outer, inner)) return inner.GetLength() > outer.GetLength() ? inner : MyCString();
  // Another letter or name for the same place: compared where the system keeps them.
  std::string sourceAt, folderAt;
  if (!SystemPathOf(source, &sourceAt) || !SystemPathOf(folder, &folderAt)) return MyCString();
  sourceAt = WithoutTrailingSlash(sourceAt);
  folderAt = WithoutTrailingSlash(folderAt);
  // The rest begins after the separator: at 10 for "/home/ann", so "/home/ann/Backups" gives
  // "Backups", but at 1 for "/", which is its own separator.
  const size_t start = sourceAt == "/" ? 1 : sourceAt.size() + 1;
  // The prefix alone would let "/home/annex" pass as a folder below "/home/ann", so the character
  // after it must be a slash.
  if (folderAt.size() <= start || folderAt.compare(0, sourceAt.size(), sourceAt) != 0 ||
      (sourceAt != "/" && folderAt[sourceAt.size()] != '/'))
    return MyCString();
  std::string rest = folderAt.substr(start);
  for (char& c : rest)
    if (c == '/') c = '\\';
  MyCString below = outer;
  AppendBackslashIfMissing(below);
  return below + rest.c_str();
}

}  // namespace

std::vector<MyCString> BackupFoldersIn(const MyCString& source, const std::vector<const SourcePathRecord*>& jobs) {
  std::vector<MyCString> folders;
  if (source.IsEmpty()) return folders;
  for (const SourcePathRecord* job : jobs) {
    if (!job) continue;
    for (const MyCString* folder : {&job->DestPath, &job->LocalDBPath}) {
      const MyCString below = BelowSource(source, *folder);
      if (!below.IsEmpty()) folders.push_back(below);
    }
  }
  return folders;
}
