/*
 * Finds a folder for a new job's backups and checks the one the user enters. ProposeDestination
 * turns the source and each candidate into Linux folders and takes the first usable one, in one
 * pass for places outside the source and a second for places inside it. JobDestination holds
 * references only, so its answers follow the current job and prefix. Its refusals build on each
 * other: Refusal asks InputRefusal, which asks UseRefusal, and the first nonzero message id wins.
 */
#include "wizard/destination_proposal.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/path_strings.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/path_checks.h"
#include "fileio/server_connection_edit.h"
#include "pages/job_settings_rules.h"
#include "platform/volumes/volumes.h"
#include "settings/source_path_record.h"

namespace wizard {

namespace {

enum : UINT {
  kDestinationInUse = 2034,
  kSameAsSource = 2035,
  kDestinationInsideSource = 2037,
  kSourceInsideDestination = 2038,
};

// The Linux folder a stored path leads to, without a trailing slash ("/" stays).
bool LinuxFolderOf(const MyCString& path, std::string* folder) {
  *folder = DesktopPathOf(path).str();
  if (folder->empty() || (*folder)[0] != '/') return false;
  while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
  return true;
}

// True for the folder itself too. The character after the common part must be a slash: "/home/ab"
// starts with "/home/a", but its character 7 is 'b', so it lies outside, while "/home/a/b" lies
// inside. The root is handled first because it already ends in the slash.
bool LiesIn(const std::string& outer, const std::string& inner) {
  if (outer == "/" || inner == outer) return true;
  return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

// The last name of a stored folder ("C:\Chronoarchive\" -> "Chronoarchive").
MyCString LastName(const MyCString& folder) {
  const MyCString trimmed = GetWithoutTrailingBackslash(folder);
  const int slash = trimmed.ReverseFind('\\');
  // A bare drive such as "C:\" has no last name and gives an empty string, which
  // ProposeDestination replaces by a fixed name.
  return slash >= 0 ? trimmed.Mid(slash + 1) : MyCString();
}

MyCString Below(MyCString folder, const MyCString& name) {
  AppendBackslashIfMissing(folder);
  return folder + name;
}

}  // namespace

DestinationProposal ProposeDestination(const MyCString& source, const MyCString& prefix, const MyCString& name) {
  const MyCString proposal = Below(prefix, name);
  std::string sourceFolder, proposalFolder;
  // A path without a Linux folder cannot be compared, so the proposal goes back untested and
  // insideSource stays false.
  if (!LinuxFolderOf(source, &sourceFolder) || !LinuxFolderOf(proposal, &proposalFolder)) return {proposal};

  MyCString folderName = LastName(prefix);
  if (folderName.IsEmpty()) folderName = "Chronoarchive";
  // The places in the order they are wanted; those inside the source come last in any case.
  std::vector<MyCString> places{proposal};
  const DWORD drives = GetLogicalDrivesCached();
  for (char letter = 'D'; letter <= 'Y'; ++letter) {
    const MyCString root = MyCString(letter) + ":\\";
    // Bit 0 of the mask is drive A, so D is tested with 1 << 3. The mask is asked first, and the
    // type only of drives that exist.
    if ((drives & (1u << (letter - 'A'))) && GetDriveTypeCached(root) == DRIVE_REMOVABLE)
      places.push_back(Below(Below(root, folderName), name));
  }
  std::string beside;
  // Cuts off the source's last name: "/home/anna" gives "/home". For "/data" the last slash is at
  // 0, and the minimum length of 1 keeps "/" instead of an empty string.
  if (sourceFolder != "/" &&
      platform::ToWindowsPath(sourceFolder.substr(0, std::max<size_t>(1, sourceFolder.rfind('/'))), &beside))
    places.push_back(Below(Below(beside.c_str(), folderName), name));
  places.push_back(Below(Below("C:\\", folderName), name));  // the home folder

  for (const bool inside : {false, true}) {
    for (const MyCString& place : places) {
      std::string folder;
      if (!LinuxFolderOf(place, &folder) || LiesIn(sourceFolder, folder) != inside) continue;
      // This also drops a place equal to the source, since LiesIn holds for equal folders in both
      // directions.
      if (LiesIn(folder, sourceFolder)) continue;  // the source would lie in its own backups
      // Asked last, so the file system is tried only for places that passed the comparisons.
      if (CanMakeWritableFolder(place)) return {place, inside};
    }
  }
  return {};
}

MyCString JobDestination::Default() const {
  MyCString prefix = prefix_;
  AppendBackslashIfMissing(prefix);
  return prefix + pages::DestinationNameOf(job_.SourcePath);
}

MyCString JobDestination::Proposed() const {
  return ProposeDestination(job_.SourcePath, prefix_, pages::DestinationNameOf(job_.SourcePath)).path;
}

bool JobDestination::IsLeftOut(const MyCString& path) const {
  if (IsFolderExcluded(job_.ExcludeList, path)) return true;
  // The proposal is worked out afresh, so the answer can change with the drives present and the
  // folders that can be written.
  const DestinationProposal proposal =
      ProposeDestination(job_.SourcePath, prefix_, pages::DestinationNameOf(job_.SourcePath));
  return proposal.insideSource && IsSamePath(GetWithoutTrailingBackslash(path), proposal.path);
}

void JobDestination::ExcludeFrom(CStringList& list) const {
  if (job_.DestPath.IsEmpty() || job_.SourcePath.IsEmpty() || ServerConnectionOfPath(job_.DestPath) >= 0) return;
  if (!IsPathInside(job_.SourcePath, job_.DestPath) || IsFolderExcluded(list, job_.DestPath)) return;
  list.AddTail(FolderExclusion(job_.DestPath));
}

UINT JobDestination::UseRefusal(const MyCString& path) const {
  return pages::IsDestinationInUse(path, -1, job_, -1) ? UINT{kDestinationInUse} : 0u;
}

UINT JobDestination::InputRefusal(const MyCString& path) const {
  if (const UINT refusal = UseRefusal(path)) return refusal;
  if (IsSamePath(GetWithoutTrailingBackslash(path), GetWithoutTrailingBackslash(job_.SourcePath))) return kSameAsSource;
  return 0;
}

UINT JobDestination::Refusal(const MyCString& path) const {
  if (const UINT refusal = InputRefusal(path)) return refusal;
  if (ServerConnectionOfPath(path) >= 0) return 0;
  // Without subdirectories a destination inside the source is accepted, because the scan does not
  // go down to it. The opposite case below has no such exception.
  if (job_.WithSubdirectories && IsPathInside(job_.SourcePath, path) && !IsLeftOut(path)) return kDestinationInsideSource;
  if (IsPathInside(path, job_.SourcePath)) return kSourceInsideDestination;
  return 0;
}

}  // namespace wizard
