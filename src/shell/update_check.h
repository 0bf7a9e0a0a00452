#pragma once
// The online update check without windows: the release list is fetched over HTTPS and believed
// only with a valid Ed25519 signature of the key compiled into the program; the installation
// file is downloaded into a fresh private folder, kept only when its size and its SHA-256 are
// the ones the list gives, and then moved, never over an existing file, into the user's download
// folder. Nothing downloaded is ever started.
#include <atomic>
#include <cstdint>
#include <string>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"
#include "shell/update_list.h"

namespace shell {

inline constexpr const char* kDefaultUpdateServer = "https://www.talvo.example/";
inline constexpr const char* kUpdateRequestPath = "talvo/download/";
inline constexpr uint64_t kMaxUpdateListBytes = 1 << 20;
inline constexpr uint64_t kMaxSignatureBytes = 1024;
inline constexpr uint64_t kMaxInstallationFileBytes = 1ull << 30;
inline constexpr uint64_t kMinInstallationFileBytes = 100000;

// The update server: the machine-wide setting Settings\UpdateServer, else the maker's address;
// always ending with "/".
std::string UpdateServerAddress();
// The 32 bytes of the public key the release list must be signed with; empty when this build
// carries none (every list is then refused).
std::string UpdateListPublicKey();

enum class CheckResult {
  kOk,
  kNoConnection,  // string 3010: no server, an untrusted certificate, not https, a redirect elsewhere
  kBadList,       // string 3011: no or a wrong signature, too long, not a release list
};
struct CheckOutcome {
  CheckResult result = CheckResult::kBadList;
  UpdateList list;
  bool stopped = false;  // the list ended at a release not newer than the installed one
  DWORD error = 0;       // why, as a Win32 or Internet code
};
CheckOutcome FetchUpdateList(const std::string& server, const std::string& publicKey,
                             const std::string& installedVersion = kInstalledVersion);

enum class DownloadResult {
  kNone = -1,       // not run yet: nothing to report
  kKept = 0,        // verified and moved into the download folder
  kCancelled = 1,   // 3030
  kStoreError = 2,  // 3031
  kError = 3,       // 3033
  kWrongSize = 4,   // 3032
  kTooSmall = 5,    // 3038
  kNoConnection,    // 3010
  kCannotOpen,      // 3028
  kBadSum,          // 3053
  kUnsafeName,      // 3054: no plain file name, no sum or an implausible size in the list
  kStalled,         // 3051
  kExists,          // 3052
};

// Shared between the download thread and the window that watches it.
struct DownloadControl {
  std::atomic<bool> cancel{false};
  std::atomic<double> fraction{0.0};
};

struct DownloadOutcome {
  DownloadResult result = DownloadResult::kNone;
  std::string name;       // the installation file's name
  MyCString folder;       // the download folder (drive form, with a trailing backslash)
  uint64_t received = 0;
  uint64_t expected = 0;
  DWORD error = 0;
};

// `downloadFolder`: drive form with a trailing backslash (GetUserDownloadFolder, fileio).
DownloadOutcome DownloadInstallationFile(const std::string& server, const UpdateList& list,
                                         const MyCString& downloadFolder, DownloadControl& control);

// What the user is told about a download; `isError` chooses the stop icon.
MyCString DownloadMessage(const DownloadOutcome& outcome, bool* isError);

}  // namespace shell
