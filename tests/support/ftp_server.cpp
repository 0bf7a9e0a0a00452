#include "support/ftp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>
#include "support/tree_paths.h"

namespace {

constexpr const char* kCaVariable = "TALVO_FTP_CA_FILE";

}  // namespace

std::string FtpServer::AuthorityFile() {
  static TempDir dir;  // one authority for the whole test program
  return dir / "test-ca.pem";
}

void FtpTrustTestAuthority(bool trust) {
  if (trust)
    ::setenv(kCaVariable, FtpServer::AuthorityFile().c_str(), 1);
  else
    ::unsetenv(kCaVariable);
}

bool FtpServer::Available(FtpServerKind kind, std::string* why) {
  if (kind == FtpServerKind::Pyftpdlib) return true;
  if (::geteuid() != 0) {
    *why = "vsftpd serves the test account only when the tests run as root (as CI does)";
    return false;
  }
  if (::access("/usr/sbin/vsftpd", X_OK) != 0) {
    *why = "vsftpd is not installed (scripts/install-deps installs it)";
    return false;
  }
  return true;
}

std::vector<FtpServerVariant> FtpServerVariants() {
  std::vector<FtpServerVariant> all;
  for (FtpServerKind kind : {FtpServerKind::Pyftpdlib, FtpServerKind::Vsftpd})
    for (bool tls : {false, true}) all.push_back({kind, tls});
  return all;
}

std::string FtpServerVariantName(const FtpServerVariant& v) {
  return std::string(v.kind == FtpServerKind::Vsftpd ? "vsftpd" : "pyftpdlib") + (v.tls ? "_tls" : "");
}

FtpServer::Options FtpServerOptions(const FtpServerVariant& v) {
  FtpServer::Options o;
  o.kind = v.kind;
  o.tls = v.tls;
  if (v.kind == FtpServerKind::Vsftpd) o.user = "nobody";
  return o;
}

FtpServer::FtpServer() : FtpServer(Options{}) {}

FtpServer::FtpServer(Options options) : options_(std::move(options)) {
  if (options_.script.empty())
    options_.script = options_.kind == FtpServerKind::Vsftpd ? tree::Source("/scripts/ftp-server-vsftpd")
                                                             : tree::Source("/scripts/ftp-server");
  if (options_.root.empty()) {
    ownRoot_ = std::make_unique<TempDir>();
    root_ = ownRoot_->path() + "/root";
    std::filesystem::create_directories(root_);
  } else {
    root_ = options_.root;
  }
}

FtpServer::~FtpServer() { Stop(); }

bool FtpServer::HoldReached() const { return std::filesystem::exists(options_.release + ".held"); }

void FtpServer::Release() { std::ofstream(options_.release).put('\n'); }

bool FtpServer::Start() {
  if (pid_ > 0) return true;
  std::vector<std::string> args = {options_.script, "--root", root_, "--user", options_.user,
                                   "--password", options_.password, "--port", std::to_string(options_.port)};
  if (!options_.readOnlyUser.empty()) args.insert(args.end(), {"--ro-user", options_.readOnlyUser});
  if (options_.tls) args.insert(args.end(), {"--tls", "--ca-file", AuthorityFile()});
  if (!options_.drop.empty())
    args.insert(args.end(), {"--drop", options_.drop, "--drop-count", std::to_string(options_.dropCount)});
  if (options_.uploadLimit > 0) args.insert(args.end(), {"--upload-limit", std::to_string(options_.uploadLimit)});
  if (!options_.hold.empty()) args.insert(args.end(), {"--hold", options_.hold, "--release", options_.release});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The scripts' own temporary files go below the object's folder, so even a killed server
  // leaves nothing behind.
  std::vector<std::string> env = {"TMPDIR=" + work_.path()};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.push_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return false;
  }
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    error_ = "fork failed";
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // The server must not outlive a test program that crashes.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    // A group of its own: vsftpd serves each session from a process of its own, and a stop
    // or kill must reach them all.
    ::setpgid(0, 0);

    ::dup2(fds[1], 1);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  ::setpgid(pid, pid);  // also here: whichever of the two runs first
  pid_ = pid;

  std::string out;
  // Generous: a busy machine can take long to start a server; a server that fails says so at once.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (out.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{fds[0], POLLIN, 0};
    int r = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[256];
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (out.rfind("PORT ", 0) != 0) {
    error_ = "the FTP server did not start (" + options_.script + "): " + out;
    Kill();
    return false;
  }
  port_ = std::stoi(out.substr(5));
  if (options_.tls) FtpTrustTestAuthority(true);
  return true;
}

void FtpServer::Wait() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

void FtpServer::Stop() {
  if (pid_ <= 0) return;
  Signal(SIGTERM);
  // Give it a moment to end by itself, then end it for sure.
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) {
      pid_ = -1;
      return;
    }
    ::usleep(20000);
  }
  Kill();
}

void FtpServer::Kill() {
  if (pid_ <= 0) return;
  Signal(SIGKILL);
  Wait();
}

namespace {

// Every process below `root`, read from /proc: vsftpd's session processes leave the process
// group (each session is a session of its own).
std::vector<pid_t> Descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, parent)
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = TempDir::ReadFile(e.path().string() + "/stat");
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &ppid) == 1)
      parents.emplace_back(static_cast<pid_t>(std::stoi(name)), static_cast<pid_t>(ppid));
  }
  std::vector<pid_t> found = {root};
  for (std::size_t i = 0; i < found.size(); ++i)
    for (const auto& [pid, ppid] : parents)
      if (ppid == found[i]) found.push_back(pid);
  found.erase(found.begin());
  return found;
}

}  // namespace

void FtpServer::Signal(int sig) {
  std::vector<pid_t> below = Descendants(pid_);
  // The group when the child made it, else the child alone (it may not have got that far).
  if (::kill(-pid_, sig) != 0) ::kill(pid_, sig);
  for (pid_t p : below) ::kill(p, sig);
}

int FtpServer::ClosedPort() {
  // Below the range the system takes the ports of outgoing connections and of port 0 from: the
  // clients and servers of tests running beside this one never take it meanwhile (a port of that
  // range, free when it was picked, was taken by another test's connection before the program
  // under test could listen on it). Another test picks the same one only by chance.
  int low = 32768;
  if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) range >> low;
  const auto bindable = [](int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof a;
    int bound = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      bound = ntohs(a.sin_port);
    if (fd >= 0) ::close(fd);  // bound but never listening, and now closed: connections are refused
    return bound;
  };
  constexpr int kLowest = 10000;
  if (low > kLowest + 1000) {
    std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<int> below(kLowest, low - 1);
    for (int i = 0; i < 100; ++i)
      if (const int port = bindable(below(pick))) return port;
  }
  return bindable(0);
}
