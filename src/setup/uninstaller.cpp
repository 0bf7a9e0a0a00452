/*
 * Recognises setup programs by their names and the files around them, and condenses facts from the
 * store into one number. SearchSetupFiles walks a folder tree and puts each .exe file to
 * IsSetupFile, which may redirect the path to the SETUP.EXE beside it; AddUniquePath then drops
 * repeats. Separately, ReadUsageFacts does all the reading of settings and drives, and
 * UsageProfile only computes from its result.
 */
#include "setup/uninstaller.h"

#include "base/char_tests.h"
#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/program_paths.h"
#include "platform/files/files.h"
#include "platform/volumes/volumes.h"
#include "settings/registry_access.h"

namespace {

const char* const kProgramNames[] = {"SETUP.EXE",         "CHRONOARCHIVE.EXE", "CHRONOCOPY.EXE",   "CHRONORUN.EXE",
                                     "CHRONOLOGVIEW.EXE", "CXDEINSTALLER.EXE", "CHRONODISPLAY.EXE"};
// The letters a release's setup name carries before its language letter.
constexpr const char* kReleaseLetters = "ABFPS";

MyCString Upper(const MyCString& text) {
  MyCString u = text;
  for (char& c : u.str()) c = FoldAscii(c);
  return u;
}

// The table is in capitals, so the name has to go through Upper first.
bool IsProgramName(const MyCString& upperName) {
  for (const char* n : kProgramNames)
    if (upperName == n) return true;
  return false;
}

// Counts program names among the .exe files of `directory`; notes SETUP.EXE.
int CountProgramNames(const MyCString& directory, bool countSetup, bool& sawSetup) {
  int count = 0;
  std::vector<FileStatus> entries;
  FileSystemFor(directory).List(directory + "*.exe", &entries, kAllEntries);
  for (const FileStatus& entry : entries) {
    if (entry.IsFolder()) continue;
    MyCString name = Upper(entry.name);
    if (!IsProgramName(name)) continue;
    if (name == "SETUP.EXE") {
      // sawSetup is only ever set, never cleared, so the caller initialises it and a second call
      // keeps what the first one found.
      sawSetup = true;
      if (!countSetup) continue;
    }
    ++count;
    // Three names are enough, but the listing goes on until SETUP.EXE has been seen too, because
    // callers need both answers.
    if (sawSetup && count >= 3) break;
  }
  return count;
}

// Places the low four bits of c on freely chosen masks: c = 5 gives m1 | m3. Higher bits are
// ignored.
DWORD Spread(unsigned c, DWORD m1, DWORD m2, DWORD m3, DWORD m4) {
  return ((c & 1) ? m1 : 0) | ((c & 2) ? m2 : 0) | ((c & 4) ? m3 : 0) | ((c & 8) ? m4 : 0);
}

}  // namespace

MyCString UninstallScriptPath() {
  MyCString dir = GetWithTrailingBackslash(GetProgramDirectory());
  return dir + "..\\..\\share\\chronoarchive\\uninstall";
}

BOOL AddUniquePath(std::vector<MyCString>& list, const MyCString& path) {
  for (const MyCString& p : list)
    if (p.CompareNoCase(path) == 0) return FALSE;
  list.push_back(path);
  return TRUE;
}

BOOL IsSetupFile(MyCString& path) {
  if (path.IsEmpty()) return FALSE;
  const int slash = path.ReverseFind('\\');
  const MyCString name = Upper(MyCString(path.Mid(slash + 1)));
  const MyCString directory(path.Left(slash + 1));
  const int n = name.GetLength();
  // The name is read from its end: ".EXE", before it the language letter D or E, before that the
  // release letter. "CHRONOARCHIVE_1234AD.EXE" has 24 characters, with A at index 18 and D at 19.
  if (n > 21 && name.Left(14) == "CHRONOARCHIVE_" && IsDigit(name[14]) &&
      MyCString(kReleaseLetters).Find(name[n - 6]) >= 0 && (name[n - 5] == 'D' || name[n - 5] == 'E') &&
      EndsWithNoCase(name, ".EXE") && ExistsOnDisk(path, FALSE))
    return TRUE;
  if (IsProgramName(name)) {
    // The path changes before the folder is checked, so a caller should use it only after TRUE.
    if (name != "SETUP.EXE") path = directory + "SETUP.EXE";
    bool sawSetup = false;
    if (CountProgramNames(directory, true, sawSetup) >= 3 && sawSetup) return TRUE;
    // Second accepted layout: SETUP.EXE here and at least three other program names in DATA, where
    // a further SETUP.EXE is not counted.
    if (sawSetup && CountProgramNames(directory + "DATA\\", false, sawSetup) >= 3) return TRUE;
    return FALSE;
  }
  if (name == "AUTORUN.EXE") {
    for (const char* sub : {"deu\\setup.exe", "eng\\setup.exe", "CD\\setup.exe", "CE\\setup.exe", "SD\\setup.exe",
                            "SE\\setup.exe"}) {
      // Works on a copy, so an accepted AUTORUN.EXE stays the path. The candidates are all named
      // setup.exe, so this recursion goes one level deep.
      MyCString candidate = directory + sub;
      if (IsSetupFile(candidate)) return TRUE;
    }
  }
  return FALSE;
}

void SearchSetupFiles(const MyCString& directory, std::vector<MyCString>& list, int depth) {
  if (directory.IsEmpty()) return;
  std::vector<FileStatus> entries;
  FileSystemFor(directory).List(directory + "*", &entries, kAllEntries);
  for (const FileStatus& entry : entries) {
    const MyCString& name = entry.name;
    if (entry.IsFolder()) {
      if (depth < 10) SearchSetupFiles(directory + name + "\\", list, depth + 1);
      continue;
    }
    if (!EndsWithNoCase(name, ".EXE")) continue;
    MyCString path = directory + name;
    if (!IsSetupFile(path)) continue;
    // Several programs in one folder all turn into the same SETUP.EXE path, which is listed once.
    AddUniquePath(list, path);
    // An accepted AUTORUN.EXE stands for its medium: the entries listed after it in this folder,
    // subfolders included, are not visited.
    if (Upper(name) == "AUTORUN.EXE") break;
  }
}

UsageFacts ReadUsageFacts() {
  UsageFacts facts;
  const MyCString app = "Software\\Talvo\\Chronoarchive\\";
  facts.instInfo = static_cast<DWORD>(GetRegistryInt(HKEY_LOCAL_MACHINE, app + "Settings\\InstInfo", 0));
  facts.windowsVersion = GetWindowsVersion();
  // Counting ends at the first gap: with Path000 and Path002 but no Path001 the count is 1.
  for (int n = 0;; ++n) {
    MyCString section;
    section.Format("Path%03d", n);
    if (GetRegistryString(HKEY_CURRENT_USER, app + section + "\\SourcePath", "").IsEmpty()) break;
    ++facts.jobCount;
  }
  facts.firstJobFlags = GetRegistryInt(HKEY_CURRENT_USER, app + "Path000\\Flags", -1);
  const MyCString dest = GetRegistryString(HKEY_CURRENT_USER, app + "Path000\\DestPath", "");
  if (dest.GetLength() >= 2 && dest.Left(2) == "\\\\") {
    facts.firstDestinationClass = 1;
  } else if (!dest.IsEmpty()) {
    // Only the first character is used, as a drive letter: "D:\Backup" is tested as "D:\".
    const MyCString root = MyCString(dest.Left(1)) + ":\\";
    if (IsNetworkPath(root)) facts.firstDestinationClass = 1;
    else if (IsRemovableDrive(root)) facts.firstDestinationClass = 2;
    else if (IsCdRomPath(root)) facts.firstDestinationClass = 3;
  }
  facts.primaryVolume = static_cast<DWORD>(GetRegistryInt(HKEY_CURRENT_USER, app + "DynData\\PrimaryVolume", 0));
  return facts;
}

DWORD UsageProfile(const UsageFacts& f) {
  DWORD p = f.instInfo | 0x405090;
  p += Spread(static_cast<unsigned>(f.windowsVersion), 0x8, 0x4000000, 0x10000000, 0x80000000);
  // Grades the job count from 0 to 3: none, one, two to four, five or more. Three jobs give grade
  // 2 and so add 0x400.
  const unsigned jobs = (f.jobCount > 0) + (f.jobCount > 1) + (f.jobCount > 4);
  p += Spread(jobs, 0x40, 0x400, 0, 0);
  if (f.firstJobFlags & 0x800) p |= 0x2000000;
  p += Spread(static_cast<unsigned>(f.firstDestinationClass), 0x8000000, 0x20000000, 0, 0);
  const DWORD v = f.primaryVolume;
  // Rounds to the nearest multiple of 1024: 1535 gives 1 and 1536 gives 2.
  const DWORD r = (v + 512) / 1024;
  // Each threshold passed adds one, giving a grade from 0 to 7 that fits three bits. A volume of
  // 20000 has r = 20 and passes three thresholds, so it adds 0x1 and 0x40000.
  const unsigned volume = (v > 0) + (v > 1535) + (r >= 10) + (r >= 50) + (r >= 200) + (r >= 1000) + (r >= 5000);
  p += Spread(volume, 0x1, 0x40000, 0x100, 0);
  return p;
}
