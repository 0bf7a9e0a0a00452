#pragma once
// The test FTP server (scripts/ftp-server) as a child process on 127.0.0.1 and a free port.
// The server ends with the object, or earlier through Stop() or Kill().
#include <memory>
#include <string>
#include <sys/types.h>

#include "support/temp_dir.h"

class FtpServer {
 public:
  struct Options {
    std::string root;  // the served folder; empty: a temporary folder of the object's own
    std::string user = "talvo";
    std::string password = "secret";
    std::string readOnlyUser;  // "name:password" of an account that may only list and read
    bool tls = false;          // offer explicit FTPS with a self-signed certificate
    std::string drop;          // drop the connection on paths holding this text ...
    int dropCount = 1;         // ... this many times (-1: always)
    int port = 0;              // 0: a free port
    std::string script;        // empty: scripts/ftp-server of the source tree
  };

  FtpServer();
  explicit FtpServer(Options options);
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  // Starts the server and waits for its port; FALSE with error() when it did not come up.
  bool Start();
  void Stop();  // SIGTERM and wait
  void Kill();  // SIGKILL and wait: the connections break off at once

  bool running() const { return pid_ > 0; }
  int port() const { return port_; }
  const std::string& root() const { return root_; }
  const Options& options() const { return options_; }
  // "127.0.0.1:<port>", the address form the FTP connection records take.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // A port on 127.0.0.1 on which nothing listens.
  static int ClosedPort();
  const std::string& error() const { return error_; }

 private:
  void Wait();

  Options options_;
  std::unique_ptr<TempDir> ownRoot_;
  std::string root_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};
