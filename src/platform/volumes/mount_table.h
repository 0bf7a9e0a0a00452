#pragma once
// Reading the mounts: /proc/self/mountinfo, or the mount table a test gives its programs.
#include <mutex>
#include <string>

#include "platform/errors/wintypes.h"

namespace platform::volumes {

// True for the kinds of drive that get a letter of their own when mounted: removable, optical
// and network ones.
bool GetsLetter(UINT type);

// The \ooo escapes of mountinfo's and fstab's fields (blanks, tabs, newlines, backslashes).
std::string Unescape(const std::string& s);

// The mount table a test gives its child programs: TALVO_MOUNTS_FILE names a file read in place
// of /proc/self/mountinfo, one mount a line, tab-separated: mount point, source, file-system
// type, drive type ("removable", "cdrom", "remote" or "fixed"), UUID (may be empty), label.
// Null when none is given.
const char* MountsFile();

// The file's stamp when the mounts were last read from it.
struct MountsFileStamp {
  std::mutex mu;
  bool read = false;
  long long stamp[3] = {0, 0, 0};
};

// The readers' stamp; the waiting thread keeps its own.
MountsFileStamp& FileStamp();
// True when the file changed since `s` was last taken (and takes it).
bool MountsFileChanged(const char* file, MountsFileStamp& s = FileStamp());

}  // namespace platform::volumes
