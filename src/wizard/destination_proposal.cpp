#include "wizard/destination_proposal.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/path_strings.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "platform/volumes/volumes.h"

namespace wizard {

namespace {

// The Linux folder a stored path leads to, without a trailing slash ("/" stays).
bool LinuxFolderOf(const MyCString& path, std::string* folder) {
  *folder = DesktopPathOf(path).str();
  if (folder->empty() || (*folder)[0] != '/') return false;
  while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
  return true;
}

bool LiesIn(const std::string& outer, const std::string& inner) {
  if (outer == "/" || inner == outer) return true;
  return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

// The last name of a stored folder ("C:\Chronoarchive\" -> "Chronoarchive").
MyCString LastName(const MyCString& folder) {
  const MyCString trimmed = GetWithoutTrailingBackslash(folder);
  const int slash = trimmed.ReverseFind('\\');
  return slash >= 0 ? trimmed.Mid(slash + 1) : MyCString();
}

}  // namespace

MyCString DestinationOutsideSource(const MyCString& source, const MyCString& prefix, const MyCString& name) {
  MyCString base = prefix;
  AppendBackslashIfMissing(base);
  const MyCString proposal = base + name;
  std::string sourceFolder, proposalFolder;
  if (!LinuxFolderOf(source, &sourceFolder) || !LinuxFolderOf(proposal, &proposalFolder)) return proposal;
  if (!LiesIn(sourceFolder, proposalFolder) || sourceFolder == "/") return proposal;

  MyCString folderName = LastName(base);
  if (folderName.IsEmpty()) folderName = "Chronoarchive";
  std::vector<MyCString> places;
  std::string beside;
  if (platform::ToWindowsPath(sourceFolder.substr(0, std::max<size_t>(1, sourceFolder.rfind('/'))), &beside))
    places.push_back(beside.c_str());
  const DWORD drives = GetLogicalDrivesCached();
  for (char letter = 'D'; letter <= 'Y'; ++letter) {
    const MyCString root = MyCString(letter) + ":\\";
    if ((drives & (1u << (letter - 'A'))) && GetDriveTypeCached(root) == DRIVE_REMOVABLE) places.push_back(root);
  }
  MyCString first;
  for (MyCString place : places) {
    AppendBackslashIfMissing(place);
    const MyCString folder = place + folderName;
    std::string placeFolder;
    if (!LinuxFolderOf(folder, &placeFolder) || LiesIn(sourceFolder, placeFolder)) continue;
    if (first.IsEmpty()) first = folder;
    const WriteFolderState state = QueryWriteFolder(folder);
    if (state == WriteFolderState::New || state == WriteFolderState::Empty || state == WriteFolderState::Taken)
      return folder + "\\" + name;
  }
  return first.IsEmpty() ? proposal : first + "\\" + name;
}

}  // namespace wizard
