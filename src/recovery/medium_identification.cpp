/*
 * Checks whether an archive medium lies under its recorded path and, where it does not, goes round
 * with the user until it is found or given up. IdentifyMedium runs that loop: IsMediumPresent
 * tests the path, FindRemovableMediumDrive proposes a drive letter, and the path from the user's
 * answer goes back into the same test. A new path reaches the registry through StoreMediumLocation
 * once that test has passed.
 */
#include "recovery/medium_identification.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "settings/program_settings.h"
#include "base/date_directories.h"
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/text_files.h"
#include "platform/files/files.h"
#include "platform/volumes/volumes.h"
#include "settings/registry_access.h"

namespace {

constexpr const char* kLabelHeader = "#0 Chronoarchive Archive Media";

// Number 0 gives ArchMark.dat and 7 gives ArchMark007.dat, so several labels can lie in one
// folder.
MyCString LabelFileName(int number) {
  if (number == 0) return "ArchMark.dat";
  MyCString name;
  name.Format("ArchMark%03d.dat", number);
  return name;
}

// 1: the label names this medium; 0: another one or unreadable; -1: no such label file.
int ReadLabel(const MyCString& path, int mediaId) {
  if (!ExistsOnDisk(path, FALSE)) return -1;
  CInFile in;
  if (!in.Init(path)) return -1;
  MyCString first, second;
  in.ReadLine(first);
  in.ReadLine(second);
  in.Close();
  if (first != kLabelHeader) return 0;
  // For "MediaID: 12" the blank is at position 8, Left(8) is the tag with its colon and Mid(9)
  // leaves 12.
  const int blank = second.Find(' ');
  if (blank < 0 || second.Left(blank) != "MediaID:") return 0;
  MyCString number = second.Mid(blank + 1);
  number.TrimLeft();
  number.TrimRight();
  // atoi turns text without a number into 0, so the first character must be a digit.
  if (number.IsEmpty() || !isdigit(static_cast<unsigned char>(number[0]))) return 0;
  return atoi(number.str().c_str()) == mediaId ? 1 : 0;
}

std::vector<MyCString> SubFolders(const MyCString& dir) {
  std::vector<MyCString> out;
  const MyCString pattern = GetWithTrailingBackslash(dir) + "*";
  std::vector<FileStatus> entries;
  FileSystemFor(pattern).List(pattern, &entries, kAllEntries);
  for (const FileStatus& e : entries)
    if (e.IsFolder()) out.push_back(GetWithTrailingBackslash(dir) + e.name);
  return out;
}

// A date directory in the folder or in one of its subfolders (the jobs' folders on a medium).
bool HoldsDateDirectory(const MyCString& dir) {
  if (ExistsDateDirectory(dir)) return true;
  for (const MyCString& sub : SubFolders(dir))
    if (ExistsDateDirectory(sub)) return true;
  return false;
}


// Where this system mounts the media a user plugs in (the first folder of these that exists),
// in drive form; the home drive when there is none. No drive letter is guessed: a letter that
// names no drive here would be shown and scanned as it stands.
MyCString MediaMountFolder() {
  const struct passwd* user = ::getpwuid(::geteuid());
  const std::string name = user && user->pw_name ? user->pw_name : "";
  std::vector<std::string> folders;
  // The user's own folders go before /media, which would otherwise win whenever it exists.
  if (!name.empty()) folders = {"/run/media/" + name, "/media/" + name};
  folders.push_back("/media");
  for (const std::string& folder : folders) {
    std::string drive;
    FileStatus status;
    if (platform::ToWindowsPath(folder, &drive) && FileSystemFor(MyCString(drive)).Stat(MyCString(drive), &status) &&
        status.IsFolder())
      return GetWithoutTrailingBackslash(MyCString(drive));
  }
  return "C:";
}

}  // namespace

bool IsMediumPresent(const ArchiveMediumRecord& medium, bool& wrongLabel) {
  const MyCString base = GetWithoutTrailingBackslash(medium.DatPath);
  if (base.IsEmpty()) return false;
  if (medium.MediaID == 0) {
    int samples = 0;
    // With MediaID 0 there is no label to compare: one recorded directory without its info file is
    // enough to reject the path.
    for (POSITION p = medium.SampleDirs.GetHeadPosition(); p;) {
      const MyCString name = medium.SampleDirs.GetNext(p);
      if (GetDateDirInfoFile(base + "\\" + name).IsEmpty()) return false;
      ++samples;
    }
    return samples > 0 || HoldsDateDirectory(base);
  }
  // The first missing number ends the search, so labels must be numbered without a gap. If
  // ArchMark.dat names another medium and ArchMark001.dat this one, the result is true with
  // wrongLabel set. The flag is not cleared here; the caller starts it at false.
  for (int number = 0; number < 1000; ++number) {
    const int label = ReadLabel(base + "\\" + LabelFileName(number), medium.MediaID);
    if (label < 0) return false;
    if (label > 0) return true;
    wrongLabel = true;
  }
  return false;
}

bool IdentifyMedium(ArchiveMediumRecord& medium, int& ask, bool hint, RecoveryUi& ui, const MediaMap& media) {
  if (medium.Index == 0) return true;
  // ask is saved and cleared first, so past this point 1 comes back only after a Skip.
  const int asking = ask;
  ask = 0;
  medium.DatPath = GetWithoutTrailingBackslash(medium.DatPath);
  const MyCString original = medium.DatPath;
  bool moved = false;
  for (;;) {
    bool wrongLabel = false;
    if (IsMediumPresent(medium, wrongLabel)) {
      if (moved) StoreMediumLocation(medium);
      return true;
    }
    hint |= wrongLabel;
    if (asking == 0) return false;
    const char letter = hint ? FindRemovableMediumDrive(&medium, media) : ' ';
    const RecoveryUi::MediumAnswer answer = ui.RequestMedium(medium, hint, letter);
    if (answer != RecoveryUi::kMediumOk) {
      // Giving up puts the recorded path back, so a path that failed the test does not stay in the
      // record.
      if (moved) medium.DatPath = original;
      if (answer == RecoveryUi::kMediumSkip) ask = 1;
      return false;
    }
    medium.DatPath = GetWithoutTrailingBackslash(medium.DatPath);
    // Confirming the same path again turns the hint on for the next round; a new path turns it off
    // unless a wrong label is met there.
    moved = !IsSamePath(medium.DatPath, original);
    hint = !moved;
  }
}

char FindRemovableMediumDrive(const ArchiveMediumRecord* medium, const MediaMap& media) {
  std::vector<MyCString> candidates;
  std::set<std::string> seen;
  auto add = [&](const ArchiveMediumRecord* m) {
    if (!m || m->Index == 0 || m->DatPath.GetLength() <= 2 || m->DatPath[0] == '\\') return;
    const MyCString path = GetWithTrailingBackslash(m->DatPath);
    if (seen.insert(path.str()).second) candidates.push_back(path);
  };
  // The wanted medium goes first, so its drive is preferred to those of the other media.
  add(medium);
  for (const auto& [index, record] : media) add(record);
  for (const MyCString& candidate : candidates) {
    MyCString root = candidate.Left(3);
    root.MakeUpper();
    const UINT type = GetDriveTypeA(root.str().c_str());
    if (type != DRIVE_REMOVABLE && type != DRIVE_CDROM) continue;
    for (const MyCString& sub : SubFolders(candidate)) {
      // The pattern only narrows the listing to names starting with 2; IsDateDirName decides, and
      // the directory counts only with a control file or a database copy in it.
      const bool found = AnyEntry(sub + "\\2*", [&sub](const FileStatus& e) {
        if (!e.IsFolder() || !IsDateDirName(e.name)) return false;
        const MyCString dir = sub + "\\" + e.name + "\\";
        return ExistsOnDisk(dir + kControlFileName, FALSE) || ExistsOnDisk(dir + kZipDataBaseCopyName, FALSE);
      });
      if (found) return root[0];
    }
  }
  return ' ';
}

MyCString GetExternMediaPath() {
  const MyCString path = ReadProgramSetting(&ProgramSettings::externMediaPath);
  if (!path.IsEmpty()) return GetWithoutTrailingBackslash(path);
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    const std::string root = std::string(1, letter) + ":\\";
    const UINT type = GetDriveTypeA(root.c_str());
    if (type == DRIVE_REMOVABLE || type == DRIVE_CDROM) return MyCString(root.substr(0, 2));
  }
  return MediaMountFolder();
}

void StoreMediumLocation(const ArchiveMediumRecord& medium) {
  // The first key without an Index ends the walk. A match does not, so each entry reached with
  // this Index gets the path.
  for (int k = 0; k <= 9999; ++k) {
    MyCString key;
    key.Format("Media\\M%03d", k);
    const int index = GetAppRegistryInt(key, "Index", -1);
    if (index < 0) break;
    if (index == medium.Index) WriteAppProfileString(key, "DatPath", medium.DatPath, TRUE);
  }
  WriteProgramSetting(&ProgramSettings::externMediaPath, medium.DatPath, TRUE);
}
