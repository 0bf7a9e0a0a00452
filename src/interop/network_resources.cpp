/*
 * Translates mount sources and the drive table into "\\server\share" names, and tells whether a
 * drive letter can be used. ShareOfSource is the common base: listing and naming take their text
 * from it, and IsNetworkVolumeKey treats a source as a network one exactly when it yields a share
 * name. ConnectNetworkDrive gives its reason through the last error, which
 * ConnectNetworkDriveWithRetry preserves across its waits.
 */
#include "interop/network_resources.h"

#include <algorithm>
#include <set>
#include <string>

#include "fileio/file_system.h"
#include "interop/window_messages.h"
#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"

namespace {

constexpr int kRetryWaitMs = 2000;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "\\server\share" of a network mount source, "" for other sources.
std::string ShareOfSource(const std::string& source) {
  // The CIFS form: "//srv/data/sub" becomes "\\srv\data", since folders below the share are not
  // part of its name.
  if (source.compare(0, 2, "//") == 0) {
    std::string rest = source.substr(2);
    auto slash = rest.find('/');
    if (slash == std::string::npos || slash == 0) return std::string();
    std::string server = rest.substr(0, slash);
    std::string share = rest.substr(slash + 1);
    auto end = share.find('/');
    if (end != std::string::npos) share.resize(end);
    if (share.empty()) return std::string();
    return "\\\\" + server + "\\" + share;
  }
  auto colon = source.find(':');
  // The NFS form needs a host before the colon. A slash ahead of the colon makes it a local path
  // such as "/mnt/a:b", which gives "".
  if (colon == std::string::npos || colon == 0 || source.find('/') < colon) return std::string();
  std::string exportPath = source.substr(colon + 1);
  while (exportPath.size() > 1 && exportPath.back() == '/') exportPath.pop_back();
  // The last folder of the export serves as the share name: "nas:/export/home/" gives
  // "\\nas\home". Without a slash rfind returns npos, and npos + 1 wraps to 0, which takes the
  // whole text. An export of "/" leaves no name and gives "".
  std::string share = exportPath.substr(exportPath.rfind('/') + 1);
  if (share.empty()) return std::string();
  return "\\\\" + source.substr(0, colon) + "\\" + share;
}

bool IsNetworkVolumeKey(const std::string& key) {
  if (key.compare(0, 4, "src:") != 0) return false;
  return !ShareOfSource(key.substr(4)).empty();
}

}  // namespace

void ListNetworkShares(LPCTSTR container, CStringList& list) {
  std::string server;
  if (container && *container) {
    server = Lower(container);
    while (!server.empty() && server.back() == '\\') server.pop_back();
    if (server.compare(0, 2, "\\\\") != 0) return;
    // The closing backslash makes the prefix end at the server name; otherwise "\\srv" would also
    // match "\\srv2\data".
    server += "\\";
  }
  platform::VolumeSource source;
  std::set<std::string> seen;
  std::vector<std::string> shares;
  auto add = [&](const std::string& share) {
    // Names that differ only in case are one share, and the first spelling wins. Mounts are added
    // before table rows, so the mounted spelling is the one shown.
    if (share.empty() || !seen.insert(Lower(share)).second) return;
    if (!server.empty() && Lower(share).compare(0, server.size(), server) != 0) return;
    shares.push_back(share);
  };
  for (const auto& mount : source.Mounts()) {
    if (mount.driveType == DRIVE_REMOTE) add(ShareOfSource(mount.source));
  }
  platform::DriveTable table;
  if (source.LoadTable(&table)) {
    for (const auto& row : table.shares) add(row.first);
  }
  std::sort(shares.begin(), shares.end(), [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  int listed = 0;
  for (const auto& share : shares) {
    // Tested before adding, so the marker appears only when a 101st share exists; exactly 100
    // shares are listed without it.
    if (listed == kMaxListedShares) {
      MyCString marker = "__ ";
      marker += LoadStr(3914);
      marker += " __";
      list.AddTail(marker);
      return;
    }
    list.AddTail(share.c_str());
    ++listed;
  }
}

MyCString NetworkDriveRemoteName(char letter) {
  const std::string root = std::string(1, letter) + ":\\";
  if (GetDriveTypeA(root.c_str()) != DRIVE_REMOTE) return MyCString();
  return ShareOfSource(platform::MountSourceOf(root.c_str())).c_str();
}

BOOL ConnectNetworkDrive(const MyCString& path) {
  // The length test comes first because the tests after it look at the first characters.
  if (path.GetLength() < 2 || path.Left(2) == "\\\\" || path.GetAt(0) == '-' || !FileSystemFor(path).Characteristics().systemPaths) return TRUE;
  MyCString upper = path;
  upper.MakeUpper();
  TCHAR letter = upper.GetAt(0);
  if (letter < 'A' || letter > 'Z' || upper.GetAt(1) != ':') {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  std::string root = std::string(1, letter) + ":\\";
  UINT type = GetDriveTypeA(root.c_str());
  // Any other type, a local disk included, means that the letter is in use and nothing has to be
  // reconnected.
  if (type != DRIVE_UNKNOWN && type != DRIVE_NO_ROOT_DIR) return TRUE;
  // Look again at what is mounted now: a share mounted meanwhile counts as reconnected.
  platform::RefreshVolumes();
  type = GetDriveTypeA(root.c_str());
  if (type != DRIVE_UNKNOWN && type != DRIVE_NO_ROOT_DIR) return TRUE;
  platform::VolumeSource source;
  platform::DriveTable table;
  source.LoadTable(&table);
  auto remembered = table.autoVolumes.find(letter);
  // Only the error differs from here on: a letter remembered for a network source is reported as
  // an unreachable path, any other as an invalid drive.
  if (remembered == table.autoVolumes.end() || !IsNetworkVolumeKey(remembered->second)) {
    SetLastError(ERROR_INVALID_DRIVE);
    return FALSE;
  }
  SetLastError(ERROR_BAD_NETPATH);
  return FALSE;
}

BOOL ConnectNetworkDriveWithRetry(const MyCString& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (ConnectNetworkDrive(path)) return TRUE;
    // Kept over the wait, which may change the last error; the caller sees the reason of the
    // second try. A path that fails twice blocks for about 4 seconds.
    DWORD error = GetLastError();
    WaitMilliseconds(kRetryWaitMs);
    SetLastError(error);
  }
  return FALSE;
}
