/*
 * Judges a typed folder by a chain of checks that ends at the first failure, then switches the
 * program to a folder that passed. The disk is reached through the probes alone during the checks,
 * so substitutes can take their place. UseTempFolder needs the folder returned by `tryFolder`, so
 * it belongs after a verdict of Accepted or LowSpace.
 */
#include "pages/temp_folder_entry.h"

#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "config_io/config_file.h"
#include "fileio/drive_queries.h"
#include "fileio/temp_directory.h"
#include "platform/volumes/volumes.h"
#include "settings/registry_access.h"

namespace pages {

MyCString TempFolderShownText(const MyCString& tempDirectory) {
  // Without this trimming the last backslash would be the trailing one, and the folder itself
  // would come back instead of its parent.
  const MyCString folder = GetWithoutTrailingBackslash(tempDirectory);
  const int slash = folder.ReverseFind('\\');
  return slash >= 0 ? MyCString(folder.Left(slash + 1)) : folder;
}

TempFolderProbes TempFolderProbes::System() {
  TempFolderProbes probes;
  probes.tryFolder = [](const MyCString& base) { return TestTempDirectoryBase(base); };
  probes.driveType = [](const MyCString& root) { return GetDriveTypeCached(root); };
  probes.freeMegabytes = [](const MyCString& path) { return GetFreeMegabytes(path); };
  return probes;
}

TempFolderCheck CheckTempFolderEntry(const MyCString& typed, const MyCString& shown, const TempFolderProbes& probes) {
  TempFolderCheck check;
  check.entry = GetWithTrailingBackslash(typed);
  // The backslash added above lets a typed "C:\Temp" match "\temp\".
  if (FindNoCase(check.entry, "\\temp\\", 0) < 0 && FindNoCase(check.entry, ":\\TMP\\", 0) < 0) {
    check.verdict = TempFolderVerdict::MissingTempWord;
    return check;
  }
  if (check.entry == shown || typed.IsEmpty()) return check;
  check.folder = probes.tryFolder(check.entry);
  if (check.folder.IsEmpty()) {
    check.verdict = TempFolderVerdict::NotWritable;
    return check;
  }
  const MyCString root = MyCString(check.entry.Left(1)) + ":\\";
  const UINT type = probes.driveType(root);
  if (type != DRIVE_FIXED && type != DRIVE_RAMDISK) {
    check.verdict = TempFolderVerdict::NotLocal;
    return check;
  }
  check.freeMegabytes = probes.freeMegabytes(check.entry);
  // Exactly 200 MB is still accepted. `folder` is already set, so the entry stays usable once the
  // user agrees.
  if (check.freeMegabytes < kTempFolderLowMegabytes) {
    check.drive = check.entry.GetAt(0);
    check.verdict = TempFolderVerdict::LowSpace;
    return check;
  }
  check.verdict = TempFolderVerdict::Accepted;
  return check;
}

MyCString UseTempFolder(const TempFolderCheck& check, BOOL changeNotice) {
  // The program keeps working in a private subfolder, as after its start.
  const MyCString own = MakeOwnTempSubfolder(check.folder);
  // If no subfolder was made, the tried folder itself serves. The registry gets its parent, not
  // the private subfolder.
  SetAppTempDir(own.IsEmpty() ? check.folder : own);
  const MyCString shown = TempFolderShownText(check.folder);
  WriteRegistryString(HKEY_CURRENT_USER, MyCString(kConfigMachineSettingsKey) + "TempDirPath", shown, changeNotice);
  return shown;
}

}  // namespace pages
