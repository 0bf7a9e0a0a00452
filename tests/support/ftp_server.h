#pragma once
// A real FTP server as a child process on 127.0.0.1 and a free port: pyftpdlib
// (scripts/ftp-server) or vsftpd (scripts/ftp-server-vsftpd). The server ends with the object,
// or earlier through Stop() or Kill().
//
// A TLS server's certificate is signed by one test authority per test program, and Start()
// makes the process's FTP layer trust that authority (TALVO_FTP_CA_FILE), so the certificate
// check stays on. FtpTrustTestAuthority(false) takes that trust away again.
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_dir.h"

enum class FtpServerKind { Pyftpdlib, Vsftpd };

class FtpServer {
 public:
  struct Options {
    FtpServerKind kind = FtpServerKind::Pyftpdlib;
    std::string root;  // the served folder; empty: a temporary folder of the object's own
    std::string user = "talvo";
    std::string password = "secret";
    std::string readOnlyUser;  // "name:password" of an account that may only list and read (pyftpdlib)
    bool tls = false;          // offer explicit FTPS (AUTH TLS)
    std::string drop;          // pyftpdlib: drop the connection on paths holding this text ...
    int dropCount = 1;         // ... this many times (-1: always)
    int uploadLimit = 0;       // pyftpdlib without TLS: bytes a second taken in on each upload (0: no limit)
    std::string hold;          // pyftpdlib: the first listing or folder change naming a path with this text
                               // waits: the server writes `release` + ".held" and answers nothing ...
    std::string release;       // ... until this file exists (see HoldReached, Release)
    int port = 0;              // 0: a free port
    std::string script;        // empty: the kind's script in scripts/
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

  // The server holds the listing of `hold`: the client is waiting for its answer.
  bool HoldReached() const;
  // The held listing is answered.
  void Release();

  bool running() const { return pid_ > 0; }
  int port() const { return port_; }
  const std::string& root() const { return root_; }
  const Options& options() const { return options_; }
  // The account to log in with (vsftpd: "nobody", which logs in with any password).
  const std::string& user() const { return options_.user; }
  const std::string& password() const { return options_.password; }
  // "127.0.0.1:<port>", the address form the FTP connection records take.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // A port on 127.0.0.1 on which nothing listens.
  static int ClosedPort();
  const std::string& error() const { return error_; }

  // FALSE with the reason when this machine cannot run servers of that kind (vsftpd needs root).
  static bool Available(FtpServerKind kind, std::string* why);
  // The certificate of the test authority that signs every TLS server of this program.
  static std::string AuthorityFile();

 private:
  void Wait();
  void Signal(int sig);

  Options options_;
  TempDir work_;
  std::unique_ptr<TempDir> ownRoot_;
  std::string root_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

// Whether the process's FTP layer trusts the test authority (TALVO_FTP_CA_FILE).
void FtpTrustTestAuthority(bool trust);

// The servers every FTP test runs against: plain and TLS, for each kind this machine can run.
struct FtpServerVariant {
  FtpServerKind kind;
  bool tls;
};
std::vector<FtpServerVariant> FtpServerVariants();
// "pyftpdlib", "vsftpd_tls", ...: names for value-parameterised tests.
std::string FtpServerVariantName(const FtpServerVariant& v);
// Options of a server of that variant, with the account that kind serves.
FtpServer::Options FtpServerOptions(const FtpServerVariant& v);

// Runs the value-parameterised tests of `fixture` (a ::testing::TestWithParam<FtpServerVariant>)
// against every server variant, named after it.
#define TALVO_FTP_SERVER_VARIANTS(fixture)                                          \
  INSTANTIATE_TEST_SUITE_P(Servers, fixture, ::testing::ValuesIn(FtpServerVariants()), \
                           [](const auto& info) { return FtpServerVariantName(info.param); })
