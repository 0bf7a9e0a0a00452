/*
 * Relays TCP connections to a server on the same host, reading the client's side line by line.
 * Start binds a port and launches one accepting thread, which gives each client a thread of its
 * own; that thread connects to the server and copies bytes both ways. All these threads poll the
 * same stop pipe, and Stop joins them before it closes the descriptors they wait on.
 */
#include "support/ftp_strip_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool SendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, so the loop goes on from `done`. MSG_NOSIGNAL turns a
    // write to a closed peer into an error instead of a SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int ConnectLocal(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

}  // namespace

FtpStripProxy::FtpStripProxy(int serverPort) : serverPort_(serverPort) {}

FtpStripProxy::~FtpStripProxy() { Stop(); }

bool FtpStripProxy::Start() {
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) return false;
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
    return false;
  // The bind asked for port 0, so the kernel chose one; getsockname wrote it into `a`.
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void FtpStripProxy::Stop() {
  // The byte is never read, so the pipe stays readable and this one write wakes the accepting
  // thread and every relay.
  if (stopPipe_[1] >= 0) {
    const char one = 1;
    if (::write(stopPipe_[1], &one, 1) < 0) {
    }
  }
  // Joined first: once it has ended, no relay can be added behind the swap below.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> relays;
  {
    std::lock_guard<std::mutex> lock(mu_);
    relays.swap(relays_);
  }
  for (std::thread& t : relays) t.join();
  for (int* fd : {&listener_, &stopPipe_[0], &stopPipe_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

std::vector<std::string> FtpStripProxy::Commands() const {
  std::lock_guard<std::mutex> lock(commandsMu_);
  return commands_;
}

bool FtpStripProxy::Saw(const std::string& verb) const {
  // The verb must end at a space or at the line's end: "RETR" matches "retr a.txt" but not
  // "RETRX".
  for (const std::string& line : Commands())
    if (line.size() >= verb.size() && ::strncasecmp(line.c_str(), verb.c_str(), verb.size()) == 0 &&
        (line.size() == verb.size() || line[verb.size()] == ' '))
      return true;
  return false;
}

void FtpStripProxy::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard<std::mutex> lock(mu_);
    relays_.emplace_back([this, client] { Relay(client); });
  }
}

bool FtpStripProxy::ClientLines(std::string& pending, int client, int server) {
  // An unfinished line waits for the next read: "USER a\r\nPA" handles "USER a" and leaves "PA".
  for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 2);
    {
      // Recorded before it is answered or forwarded, so a client that has its reply finds the
      // command in Commands().
      std::lock_guard<std::mutex> lock(commandsMu_);
      commands_.push_back(line);
    }
    const bool auth = line.size() >= 4 && ::strncasecmp(line.c_str(), "AUTH", 4) == 0;
    if (!(auth ? SendAll(client, "500 AUTH not understood.\r\n") : SendAll(server, line + "\r\n"))) return false;
  }
  return true;
}

void FtpStripProxy::Relay(int client) {
  const int server = ConnectLocal(serverPort_);
  std::string pending;
  char buffer[4096];
  // Without a server connection the loop is skipped and the client is just closed.
  while (server >= 0) {
    pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents) break;
    if (fds[0].revents) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      if (!ClientLines(pending, client, server)) break;
    }
    if (fds[1].revents) {
      const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
      if (n <= 0 || !SendAll(client, std::string(buffer, static_cast<std::size_t>(n)))) break;
    }
  }
  if (server >= 0) ::close(server);
  ::close(client);
}
