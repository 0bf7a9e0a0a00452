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
#include <chrono>
#include <filesystem>
#include <vector>

FtpServer::FtpServer() : FtpServer(Options{}) {}

FtpServer::FtpServer(Options options) : options_(std::move(options)) {
  if (options_.script.empty()) options_.script = TALVO_SOURCE_DIR "/scripts/ftp-server";
  if (options_.root.empty()) {
    ownRoot_ = std::make_unique<TempDir>();
    root_ = ownRoot_->path() + "/root";
    std::filesystem::create_directories(root_);
  } else {
    root_ = options_.root;
  }
}

FtpServer::~FtpServer() { Stop(); }

bool FtpServer::Start() {
  if (pid_ > 0) return true;
  std::vector<std::string> args = {options_.script, "--root", root_, "--user", options_.user,
                                   "--password", options_.password, "--port", std::to_string(options_.port)};
  if (!options_.readOnlyUser.empty()) args.insert(args.end(), {"--ro-user", options_.readOnlyUser});
  if (options_.tls) args.push_back("--tls");
  if (!options_.drop.empty())
    args.insert(args.end(), {"--drop", options_.drop, "--drop-count", std::to_string(options_.dropCount)});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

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
    ::dup2(fds[1], 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  pid_ = pid;

  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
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
  ::kill(pid_, SIGTERM);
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
  ::kill(pid_, SIGKILL);
  Wait();
}

int FtpServer::ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);  // bound but never listening, and now closed: connections are refused
  return port;
}
