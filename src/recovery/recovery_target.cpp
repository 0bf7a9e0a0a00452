/*
 * Turns a source path into a path below the destination, checking the folder first, then adjusting
 * the file name, and leaving the final check of the names to SplitRelative.
 */
#include "recovery/recovery_target.h"

#include "platform/errors/errors.h"
#include "fileio/destination_folder.h"

BOOL MakeRecoveryTarget(const std::string& folder, const std::string& dirPath, const std::string& name,
                        const std::string& dateText, RecoveryTarget& t) {
  t = RecoveryTarget();
  t.Full = dirPath + name;
  // The backslash test keeps "C:\Database\" from passing as part of "C:\Data".
  if (dirPath.size() <= folder.size() || dirPath.compare(0, folder.size(), folder) != 0 ||
      dirPath[folder.size()] != '\\') {
    SetLastError(kErrorOutsideFolder);
    return FALSE;
  }
  size_t base = folder.size();
  if (name.empty()) {
    // The source path is a file: it comes back under its own name.
    t.Full.pop_back();
    base = t.Full.rfind('\\');
  }
  t.Relative = t.Full.substr(base + 1);
  // Without a backslash rfind gives npos, and adding 1 wraps to 0, the start of the name.
  const size_t nameAt = t.Relative.rfind('\\') + 1;
  std::string file = t.Relative.substr(nameAt);
  if (!dateText.empty()) {
    const size_t dot = file.rfind('.');
    file.insert(dot == std::string::npos ? file.size() : dot, "_" + dateText);
  }
  if (file.size() > 11 && MyCString(file.substr(0, 11).c_str()).CompareNoCase("CX_Copy of ") == 0) file.erase(0, 11);
  t.Relative = t.Relative.substr(0, nameAt) + file;
  return DestinationFolder::SplitRelative(t.Relative, t.Names);
}
