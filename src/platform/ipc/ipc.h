#pragma once
// Window messages between the programs. A window that other programs address by its title
// has an endpoint: a Unix socket in the per-user runtime folder ($XDG_RUNTIME_DIR/talvo/, 0700),
// named after the title. A message is a request (message, wParam, lParam); a send waits for
// the 32-bit answer, a post does not. Both sides check that the peer runs as the same user.
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/errors/wintypes.h"

namespace platform::ipc {

constexpr DWORD kInfinite = 0xFFFFFFFFu;

// Messages from 0x7FFF0000 up belong to the layers themselves.
// Asks the receiver to show its window in the state wParam (SW_SHOWNORMAL, SW_MINIMIZE).
constexpr UINT kShowWindowRequest = 0x7FFF0002u;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_MINIMIZE = 6;

// Codes of this layer besides those of platform/errors.
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;  // no window answers by that title

// The folder of the endpoints, created 0700 when missing. A folder that is a symlink or
// belongs to another user is refused: "" with ERROR_ACCESS_DENIED. Without
// XDG_RUNTIME_DIR the base is <cache folder>/talvo-runtime ($XDG_CACHE_HOME, else ~/.cache),
// a folder of the user's own that nobody else can create first.
std::string EndpointFolder();
// The endpoint file of a window title ("" when the folder is unusable).
std::string EndpointPathFor(const std::string& title);

// Something messages can be sent to.
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string Title() const = 0;
  // Whether the window still answers by its title.
  virtual BOOL IsWindow() const = 0;
  // Sends and waits for the answer, at most `timeoutMs` (kInfinite: no limit). FALSE with
  // ERROR_INVALID_WINDOW_HANDLE when the window is gone or closed the request unanswered,
  // ERROR_TIMEOUT when no answer came in time, ERROR_ACCESS_DENIED for a peer of another user.
  virtual BOOL Send(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* reply, DWORD timeoutMs) = 0;
  // Hands the message over without waiting for it to be handled.
  virtual BOOL Post(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  // Minimises or restores the window (a posted kShowWindowRequest for another program's).
  virtual BOOL ShowWindow(int showCommand) { return Post(kShowWindowRequest, static_cast<WPARAM>(showCommand), 0); }
};
using WindowPtr = std::shared_ptr<Window>;

// The window whose title is exactly `title`; null (last error ERROR_INVALID_WINDOW_HANDLE)
// when no live endpoint has that title.
WindowPtr FindWindow(const std::string& title);
// The window behind an endpoint file, whether it answers or not (IsWindow tells).
WindowPtr WindowAtPath(const std::string& path, const std::string& title = std::string());

// Receiving side: the handler gets each message and gives the answer (ignored for posts).
using Handler = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

class Endpoint {
 public:
  Endpoint() = default;
  ~Endpoint();
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  // Opens the endpoint of `title`. FALSE with ERROR_ALREADY_EXISTS when a live endpoint
  // already has that title (a stale one left by a crash is replaced).
  BOOL Create(const std::string& title, Handler handler);
  // The same on an explicit endpoint file.
  BOOL CreateAt(const std::string& path, Handler handler);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // The listening socket: readable when requests wait. For event loops.
  int fd() const { return fd_; }
  // Answers every request waiting now, one after the other, on the calling thread.
  void Dispatch();

  const std::string& path() const { return path_; }
  // Connections refused because the peer runs as another user.
  int RefusedPeers() const { return refused_.load(); }

 private:
  int fd_ = -1;
  std::string path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  Handler handler_;
  std::atomic<int> refused_{0};
};

// Peer credentials of a connected Unix socket: the user id, or -1 when unknown.
long PeerUid(int fd);

}  // namespace platform::ipc
