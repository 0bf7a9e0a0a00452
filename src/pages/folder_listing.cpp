/*
 * Puts folder names into the dialogs' order and collects the subfolders of a folder in it.
 * ListSubfolders takes the names from the file system, drops the hidden ones and hands the rest to
 * SortedNames. Both insert methods order by CompareFolderNames and keep the list free of
 * duplicates, which the binary search of InsertSorted relies on.
 */
#include "pages/folder_listing.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "fileio/file_system.h"
#include "platform/errors/errors.h"

namespace pages {

int CompareFolderNames(const MyCString& a, const MyCString& b) {
  const std::string& x = a.str();
  const std::string& y = b.str();
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    // tolower is undefined for negative values, which a plain char can give for bytes above 127;
    // hence the cast.
    const int cx = std::tolower(static_cast<unsigned char>(x[i]));
    const int cy = std::tolower(static_cast<unsigned char>(y[i]));
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  // Reached when the common part is equal but for case: "data" comes before "Data1", and at equal
  // length "Data" before "data", as capitals have the lower byte values.
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return x.compare(y) < 0 ? -1 : x.compare(y) > 0 ? 1 : 0;
}

bool SortedNames::InsertSorted(const MyCString& name) {
  auto at = std::lower_bound(names_.begin(), names_.end(), name,
                             [](const MyCString& a, const MyCString& b) { return CompareFolderNames(a, b) < 0; });
  // lower_bound stops at the first name not below the new one, so an equal name can only stand
  // right there.
  if (at != names_.end() && CompareFolderNames(*at, name) == 0) return false;
  names_.insert(at, name);
  return true;
}

void SortedNames::InsertAll(std::vector<MyCString> names) {
  names.insert(names.end(), std::make_move_iterator(names_.begin()), std::make_move_iterator(names_.end()));
  auto less = [](const MyCString& a, const MyCString& b) { return CompareFolderNames(a, b) < 0; };
  std::sort(names.begin(), names.end(), less);
  // unique removes only neighbours, so the sort has to come first.
  names.erase(std::unique(names.begin(), names.end(),
                          [](const MyCString& a, const MyCString& b) { return CompareFolderNames(a, b) == 0; }),
              names.end());
  names_ = std::move(names);
}

bool IsListedFolderName(const MyCString& name) {
  const std::string& s = name.str();
  // "a.b" is left out and "ab.c" is listed; the size test lets one-letter names through.
  return !s.empty() && s[0] != '.' && !(s.size() > 1 && s[1] == '.');
}

MyCString WithBackslash(const MyCString& path) {
  if (path.IsEmpty() || path.str().back() == '\\') return path;
  return path + "\\";
}

BOOL ListSubfolders(const MyCString& folder, SortedNames* names) {
  std::vector<MyCString> folders;
  // On failure `names` stays untouched; on success the folders join the names already in it.
  if (!FileSystemFor(WithBackslash(folder) + "*").ListFolders(folder, &folders)) return FALSE;
  std::erase_if(folders, [](const MyCString& name) { return !IsListedFolderName(name); });
  names->InsertAll(std::move(folders));
  return TRUE;
}

}  // namespace pages
