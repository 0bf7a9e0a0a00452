#pragma once
// The TCP client/server calls of the scheduler's communication server, and the client side
// that a client computer (and the tests) use. One Csc object is one endpoint: a listening
// server with its accepted connections, or the connections a client opened.
//
// Wire format: every message is one frame, a kind byte, a 4-byte big-endian length and that
// many bytes. Kinds: 'D' data (PutData/GetData), 'F' file header (8-byte big-endian size, then
// the sender's file name), 'B' a block of the file, 'Z' the end of the file. A frame longer
// than the frame limit, a file larger than the file limit, blocks beyond the announced size or
// an end before it are refused; the connection is unusable afterwards and is to be closed.
//
// Time-outs: once a frame has begun, each further read and every write must make progress
// within the I/O time-out, so a stalled or half-sent peer never blocks the endpoint for longer.
//
// Files: PutFile sends a file of the transfer folder (string parameter 7) step by step; GetFile
// receives one into the transfer folder under the fixed name kReceivedFileName, created
// exclusively (0600, no link followed), whatever name the sender gave; string parameter 30
// then names it. A failed or cut-off receive removes the partial file.
//
// Requests of many peers at once: AwaitAny watches the listener and any number of connections
// in one wait, and ReadFrame takes what a connection has sent so far without waiting, so one
// thread can collect the requests of every peer while a slow one trickles.
//
// Results: a value of 0 or more is success (its meaning is given per call); a negative value
// is one of the CscError codes. Calls on different connections may run on different threads at
// the same time; one connection is used by one thread at a time. Attach, Release, Server and
// SetLimits are for one thread while no other uses the object; Interrupt may be called from any
// thread while the object lives.
#include <cstddef>
#include <cstdint>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

enum CscError : int {
  CSC_TIMEOUT = -1,          // nothing arrived, or no progress, in time
  CSC_CLOSED = -2,           // the peer closed the connection
  CSC_FRAME_TOO_LARGE = -3,  // a frame above the limit or the caller's buffer
  CSC_PROTOCOL = -4,         // an unexpected frame kind or a malformed header
  CSC_IO = -5,               // a socket or file call failed (errno kept)
  CSC_FILE_TOO_LARGE = -6,   // a file above the file limit, or not the size announced
  CSC_NO_CONNECTION = -7,    // an unknown connection number
  CSC_NOT_ATTACHED = -8,     // Attach was not called, or Release was
  CSC_INTERRUPTED = -9,      // Interrupt ended the wait
  CSC_BAD_ARGUMENT = -10,
};

class Csc {
 public:
  static constexpr const char* kReceivedFileName = "csc-received.dat";
  static constexpr std::size_t kDefaultFrameLimit = 64 * 1024;
  static constexpr std::uint64_t kDefaultFileLimit = 16 * 1024 * 1024;
  static constexpr int kDefaultIoTimeoutMs = 5000;
  static constexpr std::size_t kBlockSize = 32 * 1024;
  // String parameters.
  static constexpr int kTransferFolder = 7;  // folder of PutFile and GetFile (Linux path)
  static constexpr int kReceivedName = 30;   // name of the file the last GetFile stored

  Csc();
  ~Csc();
  Csc(const Csc&) = delete;
  Csc& operator=(const Csc&) = delete;

  // Makes the endpoint usable. 0.
  int Attach();
  // Closes every connection and the listener. 0.
  int Release();

  // Limits: the largest frame (also the largest block sent), the largest file, the I/O time-out.
  void SetLimits(std::size_t frameLimit, std::uint64_t fileLimit, int ioTimeoutMs);

  // Listens on `address` (an IPv4 or IPv6 literal) and `port`. 0.
  int Server(const std::string& address, int port, int backlog);
  // The port the listener holds (useful after Server with port 0); negative without one.
  int ListeningPort() const;
  // Waits up to `timeoutMs` for a connection to arrive: 1 one is waiting, 0 none.
  int AwaitConnect(int timeoutMs);
  // Waits up to `timeoutMs` for a connection to arrive at the listener or for any of
  // `connections` to have something to read (or to be closed): 1 a connection is waiting at the
  // listener, else 0; `readable` gets the connections ready. CSC_INTERRUPTED as AwaitConnect.
  int AwaitAny(const std::vector<int>& connections, int timeoutMs, std::vector<int>* readable);
  // Accepts the waiting connection: its number.
  int AcceptConnect();
  // Client side: connects to `address`:`port` within `timeoutMs`: the connection's number.
  int Connect(const std::string& address, int port, int timeoutMs);

  // Waits up to `timeoutMs` until the connection has something to read: 1, 0 for none.
  int AwaitData(int connection, int timeoutMs);
  // Sends one data frame. 0.
  int PutData(int connection, const void* data, std::size_t size);
  // Reads one data frame into `buffer` (up to `size` bytes): the byte count. A frame larger
  // than `size` is CSC_FRAME_TOO_LARGE.
  int GetData(int connection, void* buffer, std::size_t size);
  // Takes what the connection has sent so far towards one data frame, without waiting: 1 and the
  // frame's bytes in `frame` once it is complete, 0 while more is to come. A frame larger than
  // `size` is CSC_FRAME_TOO_LARGE; a closed connection CSC_CLOSED.
  int ReadFrame(int connection, std::size_t size, std::string* frame);

  // With a name: opens that file of the transfer folder and sends its header: 1. Without (null):
  // sends the next block: 1 while more follows, 0 once the end was sent.
  int PutFile(int connection, const char* name);
  // With a name ("*": any): waits for the header and creates the file: 1. Without: reads the
  // next frame of the file: 1 while more follows, 0 when the whole file is stored.
  int GetFile(int connection, const char* name);

  // Parameter 7 for one connection or, with connection -1, for all (also later ones).
  int SetString(int connection, int parameter, const std::string& value);
  // Parameter 7 or 30 of a connection.
  int GetString(int connection, int parameter, std::string* value) const;

  int Close(int connection);
  // Ends a wait of AwaitConnect in another thread (CSC_INTERRUPTED); when none is under way,
  // the next one ends at once. Data waits are bounded by their time-outs only.
  void Interrupt();

 private:
  struct Transfer {
    int fd = -1;
    bool sending = false;
    std::uint64_t size = 0;
    std::uint64_t done = 0;
    bool open = false;
    std::string path;  // of the receiving file, removed when the transfer fails
  };
  struct Connection {
    int fd = -1;
    std::string folder;
    std::string received;
    Transfer transfer;
    std::string partial;  // ReadFrame's bytes of a frame not yet complete
  };

  Connection* Find(int connection);
  const Connection* Find(int connection) const;
  // Waits for `events` on fd or the interrupt: 1 ready, 0 time-out, negative error.
  int WaitFor(int fd, short events, int timeoutMs, bool interruptible = false);
  int SendAll(int fd, const void* data, std::size_t size);
  int RecvAll(int fd, void* data, std::size_t size);
  int SendFrame(Connection& c, char kind, const void* data, std::size_t size);
  // Reads a frame header: kind and length (checked against the frame limit).
  int RecvHeader(Connection& c, char* kind, std::uint32_t* length);
  void EndTransfer(Connection& c, bool failed);
  int FileHeader(Connection& c);
  int FileFrame(Connection& c);
  int Register(int fd);

  bool attached_ = false;
  int listener_ = -1;
  int wakeFd_ = -1;  // eventfd of Interrupt
  std::atomic<std::size_t> frameLimit_{kDefaultFrameLimit};
  std::atomic<std::uint64_t> fileLimit_{kDefaultFileLimit};
  std::atomic<int> ioTimeoutMs_{kDefaultIoTimeoutMs};
  // Guards the table of connections (not the connections themselves: each is its user's).
  mutable std::mutex mu_;
  std::string defaultFolder_;
  int nextNumber_ = 0;
  std::map<int, Connection> connections_;
};
