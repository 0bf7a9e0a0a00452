#include "platform/ipc/ipc.h"

#include <fcntl.h>
#include <pwd.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/errors/errors.h"
#include "platform/user_folders/user_folders.h"

namespace platform::ipc {
namespace {

constexpr std::uint32_t kMagic = 0x544C564Du;
constexpr std::uint32_t kKindSend = 1;
constexpr std::uint32_t kKindPost = 2;
constexpr int kPeerReadMs = 1000;  // a peer that connects must send its request at once

struct Request {
  std::uint32_t magic;
  std::uint32_t kind;
  std::uint32_t msg;
  std::uint32_t reserved;
  std::uint64_t wParam;
  std::int64_t lParam;
};
struct Reply {
  std::uint32_t magic;
  std::uint32_t reserved;
  std::int64_t result;
};

using Clock = std::chrono::steady_clock;

// The folder must be ours alone: a real folder, owned by us, no access for others.
bool CheckPrivateFolder(const std::string& dir, bool create) {
  if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastErrorFromErrno(errno, dir.c_str());
    return false;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno, dir.c_str());
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    SetLastErrorFromErrno(errno, dir.c_str());
    return false;
  }
  return true;
}

std::string EncodeTitle(const std::string& title) {
  std::string out;
  for (size_t i = 0; i < title.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(title[i]);
    if (c < 0x20 || c == 0x7f || c == '/' || c == '%' || (i == 0 && c == '.')) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (out.empty()) out = "%00";
  return out;
}

std::string HashName(const std::string& title) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : title) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "%%H%016llx", static_cast<unsigned long long>(h));
  return buf;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr->sun_path) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  std::memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

int RemainingMs(Clock::time_point deadline, bool infinite) {
  if (infinite) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Connects without blocking; a full backlog (a receiver that stopped answering) is retried
// until the deadline. -1 with the last error set when it fails.
int Connect(const std::string& path, Clock::time_point deadline, bool infinite) {
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return -1;
  while (true) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      SetLastErrorFromErrno(errno);
      return -1;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    int err = errno;
    ::close(fd);
    if (err == EAGAIN || err == EINPROGRESS) {
      if (RemainingMs(deadline, infinite) == 0) {
        SetLastError(ERROR_TIMEOUT);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (err == EACCES || err == EPERM) {
      SetLastError(ERROR_ACCESS_DENIED);
    } else {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return -1;
  }
}

bool WriteAll(int fd, const void* data, size_t len, Clock::time_point deadline, bool infinite) {
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      len -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{fd, POLLOUT, 0};
      int ms = RemainingMs(deadline, infinite);
      if (ms == 0 || ::poll(&pfd, 1, ms) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Reads exactly len bytes; 1 done, 0 peer closed or broken, -1 time-out.
int ReadAll(int fd, void* data, size_t len, Clock::time_point deadline, bool infinite) {
  char* p = static_cast<char*>(data);
  while (len > 0) {
    pollfd pfd{fd, POLLIN, 0};
    int ms = RemainingMs(deadline, infinite);
    int r = ::poll(&pfd, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return -1;
    if (r < 0) return 0;
    ssize_t n = ::recv(fd, p, len, 0);
    if (n > 0) {
      p += n;
      len -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return 0;
  }
  return 1;
}

class RemoteWindow : public Window {
 public:
  RemoteWindow(std::string path, std::string title) : path_(std::move(path)), title_(std::move(title)) {}

  std::string Title() const override { return title_; }

  BOOL IsWindow() const override {
    int fd = Connect(path_, Clock::now(), false);
    if (fd < 0) {
      // A receiver whose queue is full is busy, not gone.
      return GetLastError() == ERROR_TIMEOUT ? TRUE : FALSE;
    }
    ::close(fd);
    return TRUE;
  }

  BOOL Send(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* reply, DWORD timeoutMs) override {
    return Transfer(kKindSend, msg, wParam, lParam, reply, timeoutMs);
  }

  BOOL Post(UINT msg, WPARAM wParam, LPARAM lParam) override {
    return Transfer(kKindPost, msg, wParam, lParam, nullptr, 2000);
  }

 private:
  BOOL Transfer(std::uint32_t kind, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* reply, DWORD timeoutMs) {
    bool infinite = timeoutMs == kInfinite;
    auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    // A receiver takes a connection whose request does not come at once for a probe and closes
    // it unread: this sender held up between its connect and its write (a busy machine) learns
    // so from the write (EPIPE) or from the read of the answer (ECONNRESET, the request left
    // unread), and sends again. A receiver that read the request and ended without answering
    // closes without that mark: the request may have been handled and is not sent twice.
    while (true) {
      int fd = Connect(path_, deadline, infinite);
      if (fd < 0) return FALSE;
      long uid = PeerUid(fd);
      if (uid < 0 || static_cast<uid_t>(uid) != ::geteuid()) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
      }
      Request req{kMagic, kind, static_cast<std::uint32_t>(msg), 0, static_cast<std::uint64_t>(wParam),
                  static_cast<std::int64_t>(lParam)};
      errno = 0;
      if (!WriteAll(fd, &req, sizeof req, deadline, infinite)) {
        const bool closedUnread = errno == EPIPE || errno == ECONNRESET;
        ::close(fd);
        if (closedUnread && RemainingMs(deadline, infinite) != 0) continue;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
      }
      if (kind == kKindPost) {
        ::close(fd);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
      }
      Reply rep{};
      errno = 0;
      int r = ReadAll(fd, &rep, sizeof rep, deadline, infinite);
      const bool closedUnread = r == 0 && errno == ECONNRESET;
      ::close(fd);
      if (closedUnread && RemainingMs(deadline, infinite) != 0) continue;
      if (r < 0) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
      }
      if (r == 0 || rep.magic != kMagic) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
      }
      if (reply) *reply = static_cast<LRESULT>(rep.result);
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
  }

  std::string path_;
  std::string title_;
};

}  // namespace

long PeerUid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return -1;
  return static_cast<long>(cred.uid);
}

// Without XDG_RUNTIME_DIR (cron, su): a folder in the user's own cache folder, which no other
// user can create first (a shared folder like /tmp would let anyone take the name).
static std::string FallbackRuntimeBase() {
  std::string cache = UserCacheHome();
  if (cache.empty()) {
    // No home in the environment: the account's own.
    const passwd* pw = ::getpwuid(::geteuid());
    if (!pw || !pw->pw_dir || pw->pw_dir[0] != '/') {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return std::string();
    }
    cache = std::string(pw->pw_dir) + "/.cache";
  }
  // The cache folder itself may be missing (a fresh account); it is the user's, created 0700.
  if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastErrorFromErrno(errno, cache.c_str());
    return std::string();
  }
  return cache + "/" + kOwnFallbackRuntimeName;
}

std::string EndpointFolder() {
  std::string base = UserRuntimeFolder();
  const bool own = base.empty();
  if (own) {
    base = FallbackRuntimeBase();
    if (base.empty()) return std::string();
  }
  if (!CheckPrivateFolder(base, own)) return std::string();
  std::string dir = base + "/" + kOwnFolderName;
  if (!CheckPrivateFolder(dir, true)) return std::string();
  return dir;
}

std::string EndpointPathFor(const std::string& title) {
  std::string dir = EndpointFolder();
  if (dir.empty()) return std::string();
  std::string path = dir + "/" + EncodeTitle(title);
  if (path.size() >= sizeof(sockaddr_un::sun_path)) path = dir + "/" + HashName(title);
  return path;
}

WindowPtr WindowAtPath(const std::string& path, const std::string& title) {
  return std::make_shared<RemoteWindow>(path, title);
}

WindowPtr FindWindow(const std::string& title) {
  std::string path = EndpointPathFor(title);
  if (path.empty()) return nullptr;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto window = WindowAtPath(path, title);
  if (!window->IsWindow()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return window;
}

Endpoint::~Endpoint() { Close(); }

BOOL Endpoint::Create(const std::string& title, Handler handler) {
  std::string path = EndpointPathFor(title);
  if (path.empty()) return FALSE;
  return CreateAt(path, std::move(handler));
}

BOOL Endpoint::CreateAt(const std::string& path, Handler handler) {
  Close();
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return FALSE;
  // Bound and listening under a private name first, then linked to the title's name, so a
  // sender never meets a half-made endpoint and two creators never both win.
  static std::atomic<unsigned> counter{0};
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  std::string tmp = dir + "/.new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  sockaddr_un tmpAddr;
  if (!FillAddress(tmp, &tmpAddr)) return FALSE;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  ::unlink(tmp.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&tmpAddr), sizeof tmpAddr) != 0 || ::listen(fd, 64) != 0) {
    SetLastErrorFromErrno(errno, tmp.c_str());
    ::close(fd);
    ::unlink(tmp.c_str());
    return FALSE;
  }
  ::chmod(tmp.c_str(), 0600);
  bool linked = false;
  for (int attempt = 0; attempt < 2 && !linked; ++attempt) {
    if (::link(tmp.c_str(), path.c_str()) == 0) {
      linked = true;
      break;
    }
    if (errno != EEXIST) {
      SetLastErrorFromErrno(errno, path.c_str());
      break;
    }
    struct stat st {};
    bool live = ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && WindowAtPath(path)->IsWindow();
    if (live) {
      SetLastError(ERROR_ALREADY_EXISTS);
      break;
    }
    ::unlink(path.c_str());  // left by a program that ended without closing it
  }
  ::unlink(tmp.c_str());
  if (!linked) {
    ::close(fd);
    return FALSE;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
  fd_ = fd;
  path_ = path;
  handler_ = std::move(handler);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

void Endpoint::Close() {
  if (fd_ < 0) return;
  // Remove the name only while it is still ours (a successor may have replaced it).
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

void Endpoint::Dispatch() {
  while (fd_ >= 0) {
    int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (conn < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // nothing waits any more
    }
    long uid = PeerUid(conn);
    if (uid < 0 || static_cast<uid_t>(uid) != ::geteuid()) {
      ++refused_;
      ::close(conn);
      continue;
    }
    Request req{};
    auto deadline = Clock::now() + std::chrono::milliseconds(kPeerReadMs);
    if (ReadAll(conn, &req, sizeof req, deadline, false) != 1 || req.magic != kMagic ||
        (req.kind != kKindSend && req.kind != kKindPost)) {
      ::close(conn);  // a probe that only looked whether the window exists, or garbage
      continue;
    }
    if (req.kind == kKindPost) ::shutdown(conn, SHUT_RDWR);
    LRESULT result = 0;
    if (handler_) {
      Handler handler = handler_;  // the handler may close or re-create this endpoint
      result = handler(static_cast<UINT>(req.msg), static_cast<WPARAM>(req.wParam), static_cast<LPARAM>(req.lParam));
    }
    if (req.kind == kKindSend) {
      Reply rep{kMagic, 0, static_cast<std::int64_t>(result)};
      WriteAll(conn, &rep, sizeof rep, Clock::now() + std::chrono::milliseconds(kPeerReadMs), false);
    }
    ::close(conn);
  }
}

}  // namespace platform::ipc
