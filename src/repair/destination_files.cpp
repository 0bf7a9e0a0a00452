/*
 * Looks into a backup destination through the file system that serves its path, filtering one
 * shared listing into date directories or plain files. The containment check compares path text
 * only and does not ask the disk.
 */
#include "repair/destination_files.h"

#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "fileio/file_system.h"
#include "platform/files/files.h"
#include "platform/inet/wininet.h"

namespace {

// Every entry matching `pattern` in the directory: its name and whether it is a directory.
std::vector<std::pair<MyCString, bool>> ListEntries(const MyCString& directory, const char* pattern) {
  std::vector<std::pair<MyCString, bool>> out;
  const MyCString search = WithBackslash(directory) + pattern;
  std::vector<FileStatus> entries;
  FileSystemFor(search).List(search, &entries, kAllEntries);
  for (const FileStatus& e : entries) out.emplace_back(e.name, e.IsFolder());
  return out;
}

}  // namespace

MyCString WithBackslash(const MyCString& path) {
  MyCString p = path;
  // An empty path stays empty instead of turning into the root "\".
  if (!p.IsEmpty() && p.Right(1) != "\\" && p.Right(1) != "/") p += "\\";
  return p;
}

std::vector<MyCString> ListDateDirectories(const MyCString& destination) {
  std::vector<MyCString> out;
  for (const auto& [name, directory] : ListEntries(destination, "2*"))
    if (directory && IsDateDirName(name)) out.push_back(name);
  return out;
}

std::vector<MyCString> ListPlainFiles(const MyCString& destination) {
  std::vector<MyCString> out;
  for (const auto& [name, directory] : ListEntries(destination, "*"))
    if (!directory) out.push_back(name);
  return out;
}

bool CanReachDestination(const MyCString& destination) {
  return FileSystemFor(destination).Reach(destination);  // TRUE for a local one; a server is connected
}

bool StaysInside(const MyCString& folder, const MyCString& path) {
  // The closing backslash keeps a sibling out: "D:\Backup2\x" does not begin with "D:\Backup\".
  std::string base = WithBackslash(folder).str();
  std::string p = path.str();
  for (char& c : base)
    if (c == '/') c = '\\';
  for (char& c : p)
    if (c == '/') c = '\\';
  // The comparison is case-sensitive, and the folder itself does not count as inside.
  if (p.size() <= base.size() || p.compare(0, base.size(), base) != 0) return false;
  size_t start = base.size();
  // Running up to and including the size catches a trailing backslash: for "D:\B\x\" below "D:\B"
  // the last part is empty, so the answer is false.
  while (start <= p.size()) {
    size_t end = p.find('\\', start);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

