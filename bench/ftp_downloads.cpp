// Download of 500 files of 400 kB from an FTP server on 127.0.0.1 over one connection: a folder
// listing, then one CopyFile_ per file into a local folder and the one sync that makes the new
// files durable before a caller may list them (FileSystem::SyncWritten; its own median is sync_s),
// against `lftp mirror` (one connection) of the same folder. The server is vsftpd when the benchmark runs as root, else
// pyftpdlib (TALVO_BENCH_FTP_SERVER=pyftpdlib|vsftpd chooses); it serves a folder in
// $TALVO_BENCH_DIR (default /tmp), removed at the end. Each benchmark runs 20 times: the
// median shows the speed, the maximum a stall.
#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "settings/app_context.h"
#include "fileio/crc_copy.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_file_layer.h"
#include "fileio/ftp/ftp_files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 500;
constexpr size_t kFileSize = 400000;
// TALVO_BENCH_RUNS sets the number of runs.
const int kRuns = std::getenv("TALVO_BENCH_RUNS") ? std::max(1, std::atoi(std::getenv("TALVO_BENCH_RUNS"))) : 20;

std::string Dir() {
  return BenchFolder() + "/talvo-bench-ftp";
}
std::string Root() { return Dir() + "/root"; }
std::string Target() { return Dir() + "/target"; }

// The test server of scripts/ as a child process in a process group of its own.
class Server {
 public:
  bool Start() {
    const char* kind = std::getenv("TALVO_BENCH_FTP_SERVER");
    vsftpd_ = kind ? std::string(kind) == "vsftpd" : ::geteuid() == 0;
    user_ = vsftpd_ ? "nobody" : "talvo";
    std::string script = std::string(TALVO_SOURCE_DIR "/scripts/") + (vsftpd_ ? "ftp-server-vsftpd" : "ftp-server");
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::setpgid(0, 0);
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::execl(script.c_str(), script.c_str(), "--root", Root().c_str(), "--user", user_.c_str(), "--password",
              "secret", nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    pollfd p{fds[0], POLLIN, 0};
    while (out.find('\n') == std::string::npos && ::poll(&p, 1, 30000) > 0) {
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (out.rfind("PORT ", 0) != 0) return false;
    port_ = std::stoi(out.substr(5));
    return true;
  }
  ~Server() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& user() const { return user_; }
  const char* name() const { return vsftpd_ ? "vsftpd" : "pyftpdlib"; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool vsftpd_ = false;
  std::string user_;
};

Server* g_server = nullptr;

void MakeFiles() {
  fs::create_directories(Root() + "/src");
  std::mt19937_64 gen(7);
  std::string data(kFileSize, '\0');
  for (int i = 0; i < kFiles; ++i) {
    for (size_t k = 0; k + 8 <= data.size(); k += 8) {
      std::uint64_t v = gen();
      std::memcpy(&data[k], &v, 8);
    }
    std::ofstream(Root() + "/src/f" + std::to_string(i) + ".bin", std::ios::binary) << data;
  }
}

bool CheckTarget() {
  int n = 0;
  for (const auto& e : fs::directory_iterator(Target())) n += e.file_size() == kFileSize;
  return n == kFiles;
}

double Median(std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

void Report(benchmark::State& state, std::vector<double>& seconds) {
  state.counters["median_s"] = Median(seconds);
  state.counters["max_s"] = *std::max_element(seconds.begin(), seconds.end());
  state.SetLabel(g_server->name());
}

// One connection: the listing of the folder, then every file with CopyFile_, then the sync.
void BM_CopyFileDownloads(benchmark::State& state) {
  std::vector<double> seconds, syncs;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      fs::remove_all(Target());
      fs::create_directories(Target());
      auto start = std::chrono::steady_clock::now();
      std::vector<std::string> names;
      WIN32_FIND_DATAA fd;
      HINTERNET h = FtpFindFirst("FTP01:\\src\\*", fd, INTERNET_FLAG_RELOAD);
      while (h) {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
        if (!InternetFindNextFileA(h, &fd)) break;
      }
      FtpFindClose(h);
      for (const auto& name : names) {
        if (!CopyFile_(MyCString(("FTP01:\\src\\" + name).c_str()), DriveForm(Target() + "/" + name), nullptr)) {
          state.SkipWithError("CopyFile_ failed");
          return;
        }
      }
      const auto copied = std::chrono::steady_clock::now();
      if (!LocalFileSystem().SyncWritten()) state.SkipWithError("sync failed");
      syncs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - copied).count());
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (!CheckTarget()) state.SkipWithError("files missing");
    }
  }
  Report(state, seconds);
  state.counters["sync_s"] = Median(syncs);
}

void BM_LftpMirror(benchmark::State& state) {
  if (RunCommand({"sh", "-c", "command -v lftp"}) != 0) {
    state.SkipWithError("lftp is not installed");
    return;
  }
  std::vector<double> seconds;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      fs::remove_all(Target());
      auto start = std::chrono::steady_clock::now();
      std::string cmd = "set ftp:ssl-allow no; set net:max-retries 1; mirror --parallel=1 src " + Target() + "; quit";
      if (RunCommand({"lftp", "-u", g_server->user() + ",secret", "-e", cmd, "ftp://" + g_server->address()}) != 0) {
        state.SkipWithError("lftp failed");
        return;
      }
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (!CheckTarget()) state.SkipWithError("files missing");
    }
  }
  Report(state, seconds);
}

}  // namespace

BENCHMARK(BM_CopyFileDownloads)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LftpMirror)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  fs::remove_all(Dir());
  MakeFiles();
  ::setenv("TALVO_HKCU_DB", (Dir() + "/hkcu.db").c_str(), 1);
  ::setenv("TALVO_HKLM_DB", (Dir() + "/hklm.db").c_str(), 1);
  Server server;
  if (!server.Start()) {
    std::fprintf(stderr, "the FTP server did not start\n");
    return 1;
  }
  g_server = &server;
  InstallFtpFileAccess();
  auto* r = new FtpConnectionRecord();
  r->Index = 1;
  r->Address = server.address().c_str();
  r->UserName = server.user().c_str();
  r->Password = "secret";
  // The bench's servers speak plain FTP on 127.0.0.1; a record must allow that.
  r->PlainFtpAllowed = TRUE;
  {
    FtpTableLock lock;
    FtpConnectionTable().SetAtGrow(1, r);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  CloseFTP();
  fs::remove_all(Dir());
  return 0;
}
