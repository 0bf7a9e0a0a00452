#pragma once
// The communication framing as bytes, and a plain TCP peer that sends exactly what it is given:
// for the frames no well-behaved client sends (short, oversized, cut off).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

// One frame: its kind, the length (big-endian, 32 bits) and the payload.
inline std::string Frame(char kind, const std::string& payload, std::uint32_t length) {
  std::string f(1, kind);
  for (int shift = 24; shift >= 0; shift -= 8) f += static_cast<char>((length >> shift) & 0xFF);
  return f + payload;
}
inline std::string Frame(char kind, const std::string& payload) {
  return Frame(kind, payload, static_cast<std::uint32_t>(payload.size()));
}
// The frame that announces a file: its size (big-endian, 64 bits) and the sender's name.
inline std::string FileHeader(std::uint64_t size, const std::string& name) {
  std::string h;
  for (int shift = 56; shift >= 0; shift -= 8) h += static_cast<char>((size >> shift) & 0xFF);
  return Frame('F', h + name);
}

// A plain socket to a port on 127.0.0.1; it tries to connect for up to 10 s (a server that is
// still starting) and reads with a 10 s limit.
class RawPeer {
 public:
  explicit RawPeer(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0; attempt < 200 && !connected_; ++attempt) {
      connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      if (!connected_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    timeval t{30, 0};  // as long as a busy disk may hold the server's flush
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  }
  ~RawPeer() { Close(); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  bool connected() const { return connected_; }
  // TRUE when every byte went out.
  bool Send(const std::string& bytes) {
    return bytes.empty() || ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Up to `size` bytes; fewer when the peer closes or the read limit passes.
  std::string Read(size_t size) {
    std::string out(size, '\0');
    size_t got = 0;
    while (got < size) {
      const ssize_t n = ::recv(fd_, out.data() + got, size - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    out.resize(got);
    return out;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};
