/*
 * Handles the command that accepts a replaced backup disk: the arguments are checked, the platform
 * layer takes the disk, and the outcome becomes a message and an exit status.
 */
#include "shell/replaced_disk_command.h"

#include "base/error_texts.h"
#include "fileio/drive_queries.h"
#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"

bool IsTakeDiskCommand(const std::vector<std::string>& arguments) {
  // The emptiness test must come first, as indexing an empty vector is undefined.
  return !arguments.empty() && arguments[0] == kTakeDiskOption;
}

int RunTakeDiskCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  if (arguments.size() != 2 || arguments[1].empty()) {
    std::fprintf(err, "Chronoarchive: %s needs the folder a backup disk is mounted on: %s %s <folder>\n",
                 kTakeDiskOption, kTakeDiskProgram, kTakeDiskOption);
    return 2;
  }
  const std::string& path = arguments[1];
  std::string folder;
  if (platform::TakeDiskMountedFor(path, &folder)) {
    std::fprintf(out, "The disk now mounted on %s takes the backups of the jobs whose destination lies on it.\n",
                 folder.c_str());
    return 0;
  }
  // No other call may come between the failed one and this read, or the error code could be
  // overwritten.
  switch (GetLastError()) {
    case ERROR_PATH_NOT_FOUND:
      // This message names the argument as typed, the next one the folder filled in by
      // TakeDiskMountedFor.
      std::fprintf(err, "Chronoarchive: no backup disk is remembered for %s; a run takes the disk mounted there.\n",
                   path.c_str());
      break;
    case ERROR_NOT_READY:
      std::fprintf(err, "Chronoarchive: nothing is mounted on %s; mount the new disk there first.\n", folder.c_str());
      break;
    default:
      std::fprintf(err, "Chronoarchive: the disk was not taken: %s\n", GetErrorText(GetLastError()).str().c_str());
      break;
  }
  return 1;
}
