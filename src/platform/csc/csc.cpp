/*
 * Carries framed messages and files over TCP, each connection known to the caller by a number.
 * Attach comes first, then Connect, or Server followed by AcceptConnect; both ways end in
 * Register, which allots the number. A frame is a kind byte, a four-byte length and a body: 'D'
 * holds data, while a file travels as one 'F', its 'B' frames and a closing 'Z', one frame per
 * call of PutFile or GetFile. Sockets are non-blocking, and waiting is done in poll against a
 * deadline. The mutex guards the connection table, not the work on an entry found in it.
 */
#include "platform/csc/csc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/errors/errors.h"

namespace {

using Clock = std::chrono::steady_clock;

// Has to run straight after the failing call, since a later call, even close, may change errno.
int IoError() {
  SetLastError(platform::Win32FromErrno(errno));
  return CSC_IO;
}

// Fills from the last byte backwards: 300 in 4 bytes becomes 00 00 01 2C. GetBigEndian is the
// reverse.
void PutBigEndian(unsigned char* out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out[i] = static_cast<unsigned char>(value & 0xFF);
    value >>= 8;
  }
}

std::uint64_t GetBigEndian(const unsigned char* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | in[i];
  return value;
}

// An IPv4 or IPv6 literal with the port.
bool MakeAddress(const std::string& address, int port, sockaddr_storage* out, socklen_t* length) {
  // Host names are not resolved; text that is neither kind of literal gives false, which the
  // callers turn into CSC_BAD_ARGUMENT.
  std::memset(out, 0, sizeof *out);
  auto* v4 = reinterpret_cast<sockaddr_in*>(out);
  if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    *length = sizeof *v4;
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(out);
  if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    *length = sizeof *v6;
    return true;
  }
  return false;
}

// Never negative, because poll takes a negative timeout as "wait for ever". Part of a millisecond
// is cut off, so 0.9 ms left counts as 0.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

Csc::Csc() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Csc::~Csc() {
  Release();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

// Opens nothing, as the wake descriptor came with the constructor. It only sets the flag that
// Server, Connect and the accepting calls test.
int Csc::Attach() {
  if (wakeFd_ < 0) return IoError();
  attached_ = true;
  return 0;
}

// Drops unfinished transfers along with their partly received files, then the connections and the
// listener. EndTransfer runs with the mutex held, so it must not lock it itself. The number
// counter is not reset, and Attach is needed before the next use.
int Csc::Release() {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& [number, c] : connections_) {
    EndTransfer(c, true);
    if (c.fd >= 0) ::close(c.fd);
  }
  connections_.clear();
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
  attached_ = false;
  return 0;
}

void Csc::SetLimits(std::size_t frameLimit, std::uint64_t fileLimit, int ioTimeoutMs) {
  frameLimit_ = frameLimit;
  fileLimit_ = fileLimit;
  ioTimeoutMs_ = ioTimeoutMs;
}

int Csc::Server(const std::string& address, int port, int backlog) {
  if (!attached_) return CSC_NOT_ATTACHED;
  // The old listener goes before the arguments are checked, so a failing call leaves no listener
  // at all. Port 0 is allowed here: the system picks a free port, which ListeningPort then
  // reports.
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
  sockaddr_storage where;
  socklen_t length = 0;
  if (port < 0 || port > 65535 || !MakeAddress(address, port, &where, &length)) return CSC_BAD_ARGUMENT;
  const int fd = ::socket(where.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return IoError();
  // Lets the port be bound again while connections of an earlier listener still linger in
  // TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&where), length) != 0 || ::listen(fd, backlog > 0 ? backlog : 1) != 0) {
    const int result = IoError();
    ::close(fd);
    return result;
  }
  listener_ = fd;
  return 0;
}

int Csc::ListeningPort() const {
  if (listener_ < 0) return CSC_NO_CONNECTION;
  sockaddr_storage where;
  socklen_t length = sizeof where;
  if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &length) != 0) return CSC_IO;
  if (where.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&where)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&where)->sin6_port);
}

// Gives 1 when the descriptor is ready, 0 when the time is up, and CSC_INTERRUPTED or an error
// otherwise. A timeout of zero or less looks once without waiting. The wake descriptor takes part
// only when the caller asks for it.
int Csc::WaitFor(int fd, short events, int timeoutMs, bool interruptible) {
  pollfd fds[2] = {{fd, events, 0}, {wakeFd_, POLLIN, 0}};
  const int count = interruptible && wakeFd_ >= 0 ? 2 : 1;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    const int r = ::poll(fds, count, RemainingMs(deadline));
    // The deadline is fixed before the loop, so a signal does not lengthen the wait.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return IoError();
    if (r == 0) return 0;
    // The wake-up is looked at first and wins even when the socket is ready too; the socket stays
    // readable for the next wait. Reading the eventfd sets its counter back to zero, so one
    // wake-up ends one wait.
    if (count == 2 && (fds[1].revents & POLLIN)) {
      std::uint64_t value = 0;
      if (::read(wakeFd_, &value, sizeof value) < 0) {
      }
      return CSC_INTERRUPTED;
    }
    return 1;  // ready, or an error or hang-up the next call reports
  }
}

// The count stays in the eventfd until it is read, so a call made while nobody waits ends the next
// interruptible wait at once. Several calls before that read merge into one wake-up.
void Csc::Interrupt() {
  if (wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  if (::write(wakeFd_, &one, sizeof one) < 0) {
  }
}

int Csc::AwaitConnect(int timeoutMs) {
  if (!attached_) return CSC_NOT_ATTACHED;
  if (listener_ < 0) return CSC_NO_CONNECTION;
  return WaitFor(listener_, POLLIN, timeoutMs, true);
}

// The result speaks of the listener only: 1 means a peer can be accepted. Readable connections are
// reported through the vector, so a return of 0 with a filled vector is not a timeout.
int Csc::AwaitAny(const std::vector<int>& connections, int timeoutMs, std::vector<int>* readable) {
  readable->clear();
  if (!attached_) return CSC_NOT_ATTACHED;
  if (listener_ < 0) return CSC_NO_CONNECTION;
  std::vector<pollfd> fds = {{listener_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  std::vector<int> numbers;
  // Unknown numbers are skipped. Each known one goes into both vectors together, which keeps
  // fds[i] matched with numbers[i - 2] behind the two fixed entries.
  for (int number : connections) {
    if (const Connection* c = Find(number)) {
      fds.push_back({c->fd, POLLIN, 0});
      numbers.push_back(number);
    }
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    const int r = ::poll(fds.data(), fds.size(), RemainingMs(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return IoError();
    if (r == 0) return 0;
    break;
  }
  if (fds[1].revents & POLLIN) {
    std::uint64_t value = 0;
    if (::read(wakeFd_, &value, sizeof value) < 0) {
    }
    return CSC_INTERRUPTED;
  }
  // Any event counts, including a hang-up or an error, so that the caller reads from the
  // connection and learns of its end.
  for (std::size_t i = 2; i < fds.size(); ++i)
    if (fds[i].revents) readable->push_back(numbers[i - 2]);
  return (fds[0].revents & POLLIN) ? 1 : 0;
}

int Csc::Register(int fd) {
  // Sends small frames at once instead of holding them back until earlier data is acknowledged.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::lock_guard<std::mutex> lock(mu_);
  const int number = nextNumber_++;
  if (nextNumber_ < 0) nextNumber_ = 0;
  Connection& c = connections_[number];
  c.fd = fd;
  // The default folder is copied here, so a connection starts with whatever SetString last set for
  // -1.
  c.folder = defaultFolder_;
  return number;
}

int Csc::AcceptConnect() {
  if (!attached_) return CSC_NOT_ATTACHED;
  if (listener_ < 0) return CSC_NO_CONNECTION;
  const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  // The listener does not block: with no peer waiting, for instance because it left again after
  // poll reported it, the result is CSC_TIMEOUT.
  if (fd < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? CSC_TIMEOUT : IoError();
  return Register(fd);
}

int Csc::Connect(const std::string& address, int port, int timeoutMs) {
  if (!attached_) return CSC_NOT_ATTACHED;
  sockaddr_storage where;
  socklen_t length = 0;
  if (port <= 0 || port > 65535 || !MakeAddress(address, port, &where, &length)) return CSC_BAD_ARGUMENT;
  const int fd = ::socket(where.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return IoError();
  if (::connect(fd, reinterpret_cast<sockaddr*>(&where), length) != 0) {
    if (errno != EINPROGRESS) {
      const int result = IoError();
      ::close(fd);
      return result;
    }
    // A non-blocking connect is decided once the socket turns writable, but writable does not mean
    // connected: SO_ERROR tells whether it worked. That value is put into errno below so that
    // IoError can translate it.
    const int ready = WaitFor(fd, POLLOUT, timeoutMs);
    int error = 0;
    socklen_t size = sizeof error;
    if (ready <= 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      ::close(fd);
      if (ready <= 0) return ready == 0 ? CSC_TIMEOUT : ready;
      errno = error;
      return IoError();
    }
  }
  return Register(fd);
}

// A connection's entry stays where it is until Close or Release erases it.
Csc::Connection* Csc::Find(int connection) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = connections_.find(connection);
  return it == connections_.end() ? nullptr : &it->second;
}

const Csc::Connection* Csc::Find(int connection) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = connections_.find(connection);
  return it == connections_.end() ? nullptr : &it->second;
}

// Returns 0 only when all bytes are out. The timeout applies to each wait for buffer space, so a
// slow peer that keeps taking data can stretch the call well beyond ioTimeoutMs_.
int Csc::SendAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // ends the process by default; this way EPIPE comes back and becomes CSC_CLOSED.
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int ready = WaitFor(fd, POLLOUT, ioTimeoutMs_);
      if (ready == 0) return CSC_TIMEOUT;
      if (ready < 0) return ready;
      continue;
    }
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return CSC_CLOSED;
    return IoError();
  }
  return 0;
}

int Csc::RecvAll(int fd, void* data, std::size_t size) {
  auto* p = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::recv(fd, p, size, 0);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    // The peer closed in an orderly way. As size is above zero here, 0 cannot mean an empty read.
    if (n == 0) return CSC_CLOSED;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      const int ready = WaitFor(fd, POLLIN, ioTimeoutMs_);
      if (ready == 0) return CSC_TIMEOUT;
      if (ready < 0) return ready;
      continue;
    }
    if (errno == ECONNRESET) return CSC_CLOSED;
    return IoError();
  }
  return 0;
}

// Header and body are joined in one buffer and sent as one run of bytes. 300 bytes of kind 'D'
// make 305 bytes: 'D', 00 00 01 2C, then the data. The limit applies to the body alone.
int Csc::SendFrame(Connection& c, char kind, const void* data, std::size_t size) {
  if (size > frameLimit_) return CSC_FRAME_TOO_LARGE;
  std::vector<unsigned char> frame(5 + size);
  frame[0] = static_cast<unsigned char>(kind);
  PutBigEndian(&frame[1], size, 4);
  if (size > 0) std::memcpy(&frame[5], data, size);
  return SendAll(c.fd, frame.data(), frame.size());
}

int Csc::RecvHeader(Connection& c, char* kind, std::uint32_t* length) {
  unsigned char header[5];
  const int r = RecvAll(c.fd, header, sizeof header);
  if (r < 0) return r;
  *kind = static_cast<char>(header[0]);
  *length = static_cast<std::uint32_t>(GetBigEndian(&header[1], 4));
  // Checked before anyone allocates for the body, as the length is the peer's word.
  if (*length > frameLimit_) return CSC_FRAME_TOO_LARGE;
  return 0;
}

int Csc::AwaitData(int connection, int timeoutMs) {
  Connection* c = Find(connection);
  if (!c) return CSC_NO_CONNECTION;
  return WaitFor(c->fd, POLLIN, timeoutMs);
}

int Csc::PutData(int connection, const void* data, std::size_t size) {
  Connection* c = Find(connection);
  if (!c) return CSC_NO_CONNECTION;
  return SendFrame(*c, 'D', data, size);
}

// Blocks, within the I/O timeout per wait, until a whole frame is in. The result is the body's
// length, so 0 stands for an empty frame, not for a closed connection.
int Csc::GetData(int connection, void* buffer, std::size_t size) {
  Connection* c = Find(connection);
  if (!c) return CSC_NO_CONNECTION;
  char kind = 0;
  std::uint32_t length = 0;
  int r = RecvHeader(*c, &kind, &length);
  if (r < 0) return r;
  if (kind != 'D') return CSC_PROTOCOL;
  if (length > size) return CSC_FRAME_TOO_LARGE;
  r = RecvAll(c->fd, buffer, length);
  return r < 0 ? r : static_cast<int>(length);
}

// Never waits: 1 means a whole frame was delivered, 0 that more bytes must arrive first. What has
// come so far stays in the connection's partial buffer and the next call goes on from there, which
// suits a loop around AwaitAny.
int Csc::ReadFrame(int connection, std::size_t size, std::string* frame) {
  Connection* c = Find(connection);
  if (!c) return CSC_NO_CONNECTION;
  std::string& p = c->partial;
  for (;;) {
    // The header first, then exactly the length it announces: nothing of a next frame is taken.
    std::size_t want = 5;
    if (p.size() >= 5) {
      const std::uint64_t length = GetBigEndian(reinterpret_cast<const unsigned char*>(p.data()) + 1, 4);
      if (p[0] != 'D') return CSC_PROTOCOL;
      if (length > size || length > frameLimit_) return CSC_FRAME_TOO_LARGE;
      want = 5 + static_cast<std::size_t>(length);
      // Reads stop at want, so the buffer can reach this size but not pass it. An empty body gives
      // want = 5 and is complete with its header.
      if (p.size() == want) {
        frame->assign(p, 5, std::string::npos);
        p.clear();
        return 1;
      }
    }
    char buffer[512];
    // For a body of 600 bytes, with all data at hand, this takes 5, then 512, then 88 bytes. The
    // count asked for is never 0, which matters because recv would then return 0 and look like a
    // closed connection.
    const ssize_t n = ::recv(c->fd, buffer, std::min(sizeof buffer, want - p.size()), 0);
    if (n > 0) {
      p.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return CSC_CLOSED;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    if (errno == ECONNRESET) return CSC_CLOSED;
    return IoError();
  }
}

// Closes the file and resets the transfer. Only a failed receive deletes its file; a file being
// sent belongs to the caller and stays.
void Csc::EndTransfer(Connection& c, bool failed) {
  Transfer& t = c.transfer;
  if (t.fd >= 0) ::close(t.fd);
  if (failed && !t.sending && !t.path.empty()) ::unlink(t.path.c_str());
  t = Transfer();
}

// The first call names the file and sends its header; calls with a null name then send one block
// each. 1 means call again, 0 that the end frame went out. An empty file takes two calls: 'F',
// then 'Z'.
int Csc::PutFile(int connection, const char* name) {
  Connection* c = Find(connection);
  if (!c) return CSC_NO_CONNECTION;
  Transfer& t = c->transfer;
  if (name) {
    EndTransfer(*c, true);
    const std::string file(name);
    // The name must be a single path component. ".." passes this test but opens a directory, which
    // the regular-file check below turns down.
    if (file.empty() || file.find('/') != std::string::npos || c->folder.empty()) return CSC_BAD_ARGUMENT;
    const int fd = ::open((c->folder + "/" + file).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return IoError();
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return CSC_IO;
    }
    if (static_cast<std::uint64_t>(st.st_size) > fileLimit_) {
      ::close(fd);
      return CSC_FILE_TOO_LARGE;
    }
    t.fd = fd;
    t.sending = true;
    t.open = true;
    t.size = static_cast<std::uint64_t>(st.st_size);
    // The body of 'F' is the size in 8 bytes, then the name: for "a.txt" that is 8 + 5 = 13 bytes.
    std::vector<unsigned char> header(8 + file.size());
    PutBigEndian(header.data(), t.size, 8);
    std::memcpy(&header[8], file.data(), file.size());
    const int r = SendFrame(*c, 'F', header.data(), header.size());
    if (r < 0) EndTransfer(*c, true);
    return r < 0 ? r : 1;
  }
  if (!t.open || !t.sending) return CSC_PROTOCOL;
  if (t.done >= t.size) {
    const int r = SendFrame(*c, 'Z', nullptr, 0);
    EndTransfer(*c, r < 0);
    return r < 0 ? r : 0;
  }
  // Limited by what is left of the announced size, so a file that grows meanwhile is sent only up
  // to that size: with 100 announced and 60 done, at most 40 bytes are read.
  std::vector<unsigned char> block(static_cast<std::size_t>(
      std::min<std::uint64_t>({std::uint64_t{kBlockSize}, std::uint64_t{frameLimit_}, t.size - t.done})));
  const ssize_t n = ::read(t.fd, block.data(), block.size());
  if (n <= 0) {
    const int r = n < 0 ? IoError() : CSC_FILE_TOO_LARGE;  // the file shrank while it was sent
    EndTransfer(*c, true);
    return r;
  }
  t.done += static_cast<std::uint64_t>(n);
  const int r = SendFrame(*c, 'B', block.data(), static_cast<std::size_t>(n));
  if (r < 0) EndTransfer(*c, true);
  return r < 0 ? r : 1;
}

int Csc::FileHeader(Connection& c) {
  char kind = 0;
  std::uint32_t length = 0;
  int r = RecvHeader(c, &kind, &length);
  if (r < 0) return r;
  if (kind != 'F' || length < 8) return CSC_PROTOCOL;
  std::vector<unsigned char> header(length);
  r = RecvAll(c.fd, header.data(), header.size());
  if (r < 0) return r;
  const std::uint64_t size = GetBigEndian(header.data(), 8);
  if (size > fileLimit_) return CSC_FILE_TOO_LARGE;
  // The sender's name (the rest of the header) is not used: the file gets the fixed name.
  const std::string path = c.folder + "/" + kReceivedFileName;
  // O_EXCL makes this fail if a received file is still in the folder, so it has to be moved away
  // before the next one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return IoError();
  Transfer& t = c.transfer;
  t.fd = fd;
  t.open = true;
  t.sending = false;
  t.size = size;
  // Set only after the file was created here; a failed open leaves it empty, so the clean-up
  // cannot delete an older file of that name.
  t.path = path;
  c.received = kReceivedFileName;
  return 1;
}

int Csc::FileFrame(Connection& c) {
  Transfer& t = c.transfer;
  char kind = 0;
  std::uint32_t length = 0;
  int r = RecvHeader(c, &kind, &length);
  if (r < 0) return r;
  if (kind == 'Z') {
    if (length != 0) return CSC_PROTOCOL;
    if (t.done != t.size) return CSC_FILE_TOO_LARGE;
    // The data is flushed to disk before success is reported.
    if (::fsync(t.fd) != 0) return IoError();
    const int fd = t.fd;
    // Cleared before close, so that EndTransfer does not close the descriptor a second time if
    // close fails. The path is still set then, and the file gets deleted.
    t.fd = -1;
    if (::close(fd) != 0) return IoError();
    // Forgetting the path is what keeps the finished file: later calls of EndTransfer find nothing
    // to unlink.
    t = Transfer();
    return 0;
  }
  if (kind != 'B') return CSC_PROTOCOL;
  // A block may fill the announced size but not exceed it: with size 100 and 60 done, 40 bytes
  // pass and 41 are refused before they are read.
  if (t.done + length > t.size) return CSC_FILE_TOO_LARGE;
  std::vector<unsigned char> block(length);
  r = RecvAll(c.fd, block.data(), block.size());
  if (r < 0) return r;
  std::size_t written = 0;
  while (written < block.size()) {
    const ssize_t n = ::write(t.fd, block.data() + written, block.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return IoError();
    written += static_cast<std::size_t>(n);
  }
  t.done += length;
  return 1;
}

// Any non-null name starts a new receive; its text is not looked at. Calls with null then take one
// frame each, returning 1 while more is to come and 0 once the file is complete.
int Csc::GetFile(int connection, const char* name) {
  Connection* c = Find(connection);
  if (!c) return CSC_NO_CONNECTION;
  int r = 0;
  if (name) {
    EndTransfer(*c, true);
    c->received = kReceivedFileName;
    if (c->folder.empty()) return CSC_BAD_ARGUMENT;
    const int ready = WaitFor(c->fd, POLLIN, ioTimeoutMs_);
    r = ready == 0 ? CSC_TIMEOUT : ready < 0 ? ready : FileHeader(*c);
  } else if (!c->transfer.open || c->transfer.sending) {
    return CSC_PROTOCOL;
  } else {
    r = FileFrame(*c);
  }
  // Any failure, even a wrong frame kind, ends the transfer and removes the partial file, so it
  // cannot be resumed.
  if (r < 0) EndTransfer(*c, true);
  return r;
}

int Csc::SetString(int connection, int parameter, const std::string& value) {
  if (parameter != kTransferFolder) return CSC_BAD_ARGUMENT;
  // -1 changes the default for later connections and the folder of all present ones. A receive
  // already running keeps its file, since its path was fixed at the header.
  if (connection == -1) {
    std::lock_guard<std::mutex> lock(mu_);
    defaultFolder_ = value;
    for (auto& [number, c] : connections_) c.folder = value;
    return 0;
  }
  Connection* c = Find(connection);
  if (!c) return CSC_NO_CONNECTION;
  c->folder = value;
  return 0;
}

int Csc::GetString(int connection, int parameter, std::string* value) const {
  const Connection* c = Find(connection);
  if (!c) return CSC_NO_CONNECTION;
  if (parameter == kTransferFolder) {
    *value = c->folder;
  } else if (parameter == kReceivedName) {
    *value = c->received;
  } else {
    return CSC_BAD_ARGUMENT;
  }
  return 0;
}

// A receive still running loses its partial file. Pointers from Find to this connection are
// invalid afterwards.
int Csc::Close(int connection) {
  Connection* c = Find(connection);
  if (!c) return CSC_NO_CONNECTION;
  EndTransfer(*c, true);
  if (c->fd >= 0) ::close(c->fd);
  std::lock_guard<std::mutex> lock(mu_);
  connections_.erase(connection);
  return 0;
}
