/*
 * Finds, creates and probes the program's temporary folder, and builds names for temporary and
 * numbered paths. The program, the folder number and the formed path sit in one state shared by
 * all threads behind a mutex. GetTempDirectory tries up to five base folders, adds a subfolder
 * named from that state and returns the first that passes. It does not store its answer:
 * SetAppTempDir does, and ProgramTempDirectory prefers the stored path. Program and number have to
 * be set before a folder is formed, because they are part of its name.
 */
#include "fileio/temp_directory.h"
#include "fileio/drive_queries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/user_folders/user_folders.h"
#include "settings/app_context.h"
#include "fileio/program_paths.h"
#include "settings/registry_access.h"
#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "platform/errors/errors.h"
#include "platform/files/guarded_folders.h"
#include "platform/volumes/volumes.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"

namespace {

constexpr const char* kTempProbeName = "TestFile6845.tmp";

struct TempState {
  std::mutex lock;
  int program = kTempChronoarchive;
  int number = 0;
  MyCString path;
};

// Built on first use, so it is ready even for callers that run during static initialisation.
TempState& Temp() {
  static TempState s;
  return s;
}

// Program 1 with parameter set 2 and number 3 gives "CXC2_3"; with set 0 and number 0 it gives
// "CXC". Program 3 is always "CXR", whatever the other two are, and a program out of range counts
// as 0.
MyCString ProgramPrefix(int program, int parSet, int number) {
  static const char* const kPrefix[] = {"CX", "CXC", "CXM", "CXR"};
  if (program < 0 || program > 3) program = 0;
  MyCString prefix = kPrefix[program];
  if (program == kTempChronoRun) return prefix;
  if (parSet != 0) prefix += MyCString(static_cast<char>('0' + parSet), 1) + "_";
  if (number > 0) {
    MyCString n;
    n.Format("%d", number);
    prefix += n;
  }
  return prefix;
}

// The user's cache folder for the system, in drive form, with a trailing backslash.
MyCString CacheFolder() {
  const std::string base = platform::OwnCacheFolder();
  // An empty answer makes GetTempDirectory pass over this candidate.
  if (base.empty()) return MyCString();
  std::string drive;
  if (!platform::ToWindowsPath(base + "/temp", &drive)) return MyCString();
  MyCString folder = drive;
  AppendBackslashIfMissing(folder);
  return folder;
}

// The folder is the user's own directory (not a link, not someone else's), and a probe file of
// the fixed name can be made, closed and deleted in it.
bool ProbeFolder(const MyCString& folder) {
  std::string linux;
  if (!platform::ToLinuxPath(std::string(folder), &linux)) return false;
  struct stat st {};
  if (::lstat(linux.c_str(), &st) != 0) {
    platform::SetLastErrorFromErrno(errno, linux.c_str());
    return false;
  }
  // lstat does not follow links, so a link to a folder fails S_ISDIR here. The call itself
  // succeeded, so the error code has to be set by hand.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  std::string probe = linux + (linux.empty() || linux.back() != '/' ? "/" : "") + kTempProbeName;
  // O_EXCL makes the open fail with EEXIST instead of reusing a file that is already there, so
  // success proves that a new file can be made.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(probe.c_str(), flags, 0600);
  if (fd < 0 && errno == EEXIST) {
    // A probe left behind by an earlier run; in the user's own folder only they could have
    // put it there. unlink removes a link itself, never its target.
    ::unlink(probe.c_str());
    fd = ::open(probe.c_str(), flags, 0600);
  }
  if (fd < 0) {
    platform::SetLastErrorFromErrno(errno, probe.c_str());
    return false;
  }
  if (::close(fd) != 0) {
    platform::SetLastErrorFromErrno(errno, probe.c_str());
    ::unlink(probe.c_str());
    return false;
  }
  // Deleting is part of the test: a folder in which the probe cannot be removed is refused.
  return DeleteFile_(folder + kTempProbeName, 100) != FALSE;
}

}  // namespace

// ---- Temporary folder ----

void SetTempDirProgram(int program) {
  std::lock_guard<std::mutex> g(Temp().lock);
  Temp().program = program;
}

int GetTempDirProgram() {
  std::lock_guard<std::mutex> g(Temp().lock);
  return Temp().program;
}

int GetTempDirNumber() {
  std::lock_guard<std::mutex> g(Temp().lock);
  return Temp().number;
}

void SetTempDirNumber(int number) {
  std::lock_guard<std::mutex> g(Temp().lock);
  Temp().number = number;
}

MyCString GetAppTempDir() {
  std::lock_guard<std::mutex> g(Temp().lock);
  return Temp().path;
}

void SetAppTempDir(const MyCString& path) {
  std::lock_guard<std::mutex> g(Temp().lock);
  Temp().path = path;
}

MyCString GetTempDirectory(BOOL onlyUserSetting, BOOL noTest) {
  int program, number;
  {
    // Both values are copied under one lock so that they belong together; it is released before
    // the slow registry and disk work.
    std::lock_guard<std::mutex> g(Temp().lock);
    program = Temp().program;
    number = Temp().number;
  }
  MyCString prefix = ProgramPrefix(program, App().parSet, number);
  MyCString settings = "Software\\" + MyCString(App().registryKey) + "\\Chronoarchive\\";
  // The order is the precedence: user setting, machine root setting, local machine setting, cache
  // folder, program folder. A candidate that fails any check below gives way to the next.
  for (int candidate = 1; candidate <= 5; ++candidate) {
    MyCString base;
    switch (candidate) {
      case 1: base = GetRegistryString(HKEY_CURRENT_USER, settings + "Settings\\TempDirPath", ""); break;
      case 2: base = GetRegistryString(App().machineRoot, settings + "Settings\\TempDirPath", ""); break;
      case 3: base = GetRegistryString(HKEY_LOCAL_MACHINE, settings + "TempDirPath", ""); break;
      case 4: base = CacheFolder(); break;
      case 5: base = GetProgramDirectory(); if (!base.IsEmpty()) base += "\\Temp\\"; break;
    }
    // A setting made only of blanks becomes empty here and is skipped like a missing one.
    base.TrimLeft();
    base.TrimRight();
    if (!base.IsEmpty() && FileSystemFor(base).Characteristics().systemPaths) {
      AppendBackslashIfMissing(base);
      MyCString folder = base + prefix + "\\";
      if (noTest) return folder;
      // The folder has to be created first, because the probe starts with an lstat of it.
      if (FileSystemFor(folder).MakeDirectories(folder) > 0 && ProbeFolder(folder)) return folder;
    }
    // Reached only when the first candidate gave no folder, so the user's setting alone decides
    // and the result is empty.
    if (onlyUserSetting) break;
  }
  return MyCString();
}

MyCString ProgramTempDirectory() {
  MyCString temp = GetAppTempDir();
  // The folder found is not stored, so while the stored path is empty each call searches, creates
  // and probes again.
  if (temp.IsEmpty()) temp = GetTempDirectory();
  if (!temp.IsEmpty()) AppendBackslashIfMissing(temp);
  return temp;
}

MyCString PrivateProgramTempDirectory() {
  const MyCString temp = GetWithoutTrailingBackslash(ProgramTempDirectory());
  if (!temp.IsEmpty()) platform::SetOwnerAndModeOf(temp.str(), 0700, -1, -1);
  return temp;
}

MyCString TestTempDirectoryBase(MyCString base) {
  int program, number;
  {
    std::lock_guard<std::mutex> g(Temp().lock);
    program = Temp().program;
    number = Temp().number;
  }
  base.TrimLeft();
  base.TrimRight();
  if (base.IsEmpty() || !FileSystemFor(base).Characteristics().systemPaths) {
    // No file call has run yet to leave a code, so one is set for the caller to report.
    SetLastError(ERROR_BAD_PATHNAME);
    return MyCString();
  }
  AppendBackslashIfMissing(base);
  const MyCString folder = base + ProgramPrefix(program, App().parSet, number) + "\\";
  if (FileSystemFor(folder).MakeDirectories(folder) > 0 && ProbeFolder(folder)) return folder;
  return MyCString();
}

MyCString MakeOwnTempSubfolder(const MyCString& tempDir) {
  std::string linux;
  if (!platform::ToLinuxPath(std::string(tempDir), &linux)) return MyCString();
  while (linux.size() > 1 && linux.back() == '/') linux.pop_back();
  std::string pattern = linux + "/op-XXXXXX";
  // mkdtemp creates the folder and replaces the six X in `pattern` itself, so the final name is
  // read back from there.
  if (!::mkdtemp(pattern.data())) {
    platform::SetLastErrorFromErrno(errno, pattern.c_str());
    return MyCString();
  }
  // The last 9 characters are the new folder's name ("op-" and six more), joined to the drive form
  // of the parent rather than to its Linux path.
  return GetWithTrailingBackslash(tempDir) + pattern.substr(pattern.size() - 9).c_str() + "\\";
}

// ---- Naming helpers ----

MyCString MakeTempSiblingName(const MyCString& path) {
  int dot = path.ReverseFind('.');
  int slash = path.ReverseFind('\\');
  if (slash <= 0) slash = -1;  // a backslash at index 0 counts as none
  // A dot counts only after the last backslash: "C:\a\x.dat" becomes "C:\a\x.tmp", but in
  // "C:\a.b\file" the dot at 4 lies before the backslash at 6, giving "C:\a.b\file.tmp".
  if (dot >= 0 && dot > slash) return path.Left(dot) + ".tmp";
  return path + ".tmp";
}

MyCString MakeNumberedPath(const MyCString& path, int number) {
  // The trailing backslash goes first, or it would hide the digits: "D:\CX12\" with number 3
  // becomes "D:\CX3\", and with 0 "D:\CX\".
  MyCString p = GetWithoutTrailingBackslash(path);
  int end = p.GetLength();
  while (end > 0 && p[end - 1] >= '0' && p[end - 1] <= '9') --end;
  p = p.Left(end);
  if (number > 0) {
    MyCString n;
    n.Format("%d", number);
    p += n;
  }
  return p + "\\";
}

// ---- Drives and volumes ----
