#pragma once
// A machine on the way between an FTP client and a server, on 127.0.0.1: it passes the control
// connections through but answers every AUTH command itself with "500", as a proxy that strips
// TLS would, and records every command line the client sent. Data connections go to the server
// directly (its passive-mode replies name its own port). It ends with the object.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FtpStripProxy {
 public:
  explicit FtpStripProxy(int serverPort);
  ~FtpStripProxy();
  FtpStripProxy(const FtpStripProxy&) = delete;
  FtpStripProxy& operator=(const FtpStripProxy&) = delete;

  // Listens on a free port of 127.0.0.1; FALSE when it cannot.
  bool Start();
  void Stop();
  // "127.0.0.1:<port>", the address form the FTP connection records take.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Every command line the clients sent so far, without its line end.
  std::vector<std::string> Commands() const;
  // TRUE when a client sent a command with this verb (compared without case).
  bool Saw(const std::string& verb) const;

 private:
  void AcceptLoop();
  void Relay(int client);
  // Handles the client's complete lines in `pending`: forwards them, or answers AUTH itself.
  bool ClientLines(std::string& pending, int client, int server);

  int serverPort_;
  int port_ = 0;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<std::thread> relays_;
  mutable std::mutex commandsMu_;
  std::vector<std::string> commands_;
};
