#include "platform/files/unnamed_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "platform/errors/errors.h"
#include "platform/files/guarded_folders.h"
#include "platform/files/kill_points.h"
#include "platform/files/work_names.h"

namespace platform {
namespace {

// A name that is taken, for the caller's way around it; a link at the name counts as taken.
DWORD TakenError(int err) { return err == EEXIST || err == ELOOP ? ERROR_FILE_EXISTS : Win32FromErrno(err); }

std::string WorkNameFor(const std::string& name) {
  static thread_local std::mt19937 random{std::random_device{}()};
  char tag[16];
  std::snprintf(tag, sizeof tag, "%06x", static_cast<unsigned>(random() & 0xFFFFFF));
  return TemporaryNameFor(name, tag);
}

// How a file without a name is linked: by its descriptor where the process may (root, or a
// kernel that lets the opener do it), else through its name in /proc. Learned at the first
// naming, so that later ones make one call.
std::atomic<int> g_linkWay{0};  // 0: not known yet, 1: the descriptor, 2: /proc

int LinkThroughProc(int folder, int fd, const std::string& name) {
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW);
}

}  // namespace

HeldFolder::~HeldFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool NoUnnamedFiles(int err) {
  // Older kernels answer an unnamed file with the folder's open, file systems without them
  // with "not supported".
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS;
}

int OpenUnnamedIn(int folder, mode_t mode) { return ::openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode); }

BOOL BeginNewFile(int folder, const std::string& name, UnnamedFile* file, bool workName) {
  *file = UnnamedFile();
  if (!workName) {
    file->fd = OpenUnnamedIn(folder, 0666);
    if (file->fd >= 0) {
      file->mode = 0666 & ~ProcessUmaskValue();
      return TRUE;
    }
    if (!NoUnnamedFiles(errno)) {
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
  }
  // A hidden sibling, locked while it is written so that a cleaning of the folder leaves it alone.
  for (int attempt = 0; attempt < 20; ++attempt) {
    file->workName = WorkNameFor(name);
    file->fd = ::openat(folder, file->workName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file->fd >= 0) {
      ::flock(file->fd, LOCK_EX | LOCK_NB);
      return TRUE;
    }
    if (errno != EEXIST) break;
  }
  SetLastErrorFromErrno(errno);
  file->workName.clear();
  return FALSE;
}

BOOL NameUnnamedFileAt(int folder, int fd, const std::string& name) {
  int linked = -1;
  const int way = g_linkWay.load(std::memory_order_relaxed);
  if (way != 2) {
    linked = ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH);
    // Refused to this process (or unknown to the kernel): through /proc from now on.
    if (linked != 0 && way == 0 && (errno == ENOENT || errno == EPERM || errno == EINVAL)) {
      linked = LinkThroughProc(folder, fd, name);
      if (linked == 0 || errno == EEXIST) g_linkWay.store(2, std::memory_order_relaxed);
    } else if (linked == 0) {
      g_linkWay.store(1, std::memory_order_relaxed);
    }
  } else {
    linked = LinkThroughProc(folder, fd, name);
    // Without /proc the descriptor itself, where the process may link it so.
    if (linked != 0 && errno == ENOENT) linked = ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH);
  }
  if (linked == 0) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  SetLastError(TakenError(errno));
  return FALSE;
}

BOOL RenameNewFileAt(int folder, const std::string& fromName, const std::string& toName) {
  if (::renameat2(folder, fromName.c_str(), folder, toName.c_str(), RENAME_NOREPLACE) == 0) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // A file system without the no-replace rename: a second link is made only where no name is.
    if (::linkat(folder, fromName.c_str(), folder, toName.c_str(), 0) == 0) {
      ::unlinkat(folder, fromName.c_str(), 0);
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    err = errno;
  }
  SetLastError(TakenError(err));
  return FALSE;
}

BOOL NameNewFile(int folder, const UnnamedFile& file, const std::string& name) {
  return file.workName.empty() ? NameUnnamedFileAt(folder, file.fd, name)
                               : RenameNewFileAt(folder, file.workName, name);
}

void DropUnnamedFile(int folder, UnnamedFile& file) {
  if (file.fd < 0) return;
  ::close(file.fd);
  file.fd = -1;
  if (!file.workName.empty() && folder >= 0) ::unlinkat(folder, file.workName.c_str(), 0);
  file.workName.clear();
}

void RemoveLeftWorkFiles(int folder) {
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return;
  }
  while (const struct dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    struct stat named;
    if (!IsTemporaryName(name) || ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
      continue;
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened;
    if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(folder, name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

// ---- naming once the data is on the disk ----

namespace {

// How the data of a file is made durable before its name, by file system.
enum class Flush {
  kNone,       // nothing of it outlives the system (tmpfs)
  kFiles,      // each file's data written and waited for: its file system logs the blocks and
               // size in order, before a name logged after them (ext4, XFS)
  kFileSystem  // elsewhere one syncfs for a batch
};

Flush FlushOf(int fd) {
  struct statfs st {};
  if (::fstatfs(fd, &st) != 0) return Flush::kFileSystem;
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0x01021994UL:  // tmpfs
      return Flush::kNone;
    case 0xEF53UL:      // ext2/3/4
    case 0x58465342UL:  // XFS
      return Flush::kFiles;
    default:
      return Flush::kFileSystem;
  }
}

// The flush of the file system `device`, whose file `fd` is open: asked once per file system,
// and a writer's last one kept by its thread.
Flush FlushFor(dev_t device, int fd) {
  thread_local dev_t lastDevice = 0;
  thread_local Flush last = Flush::kFileSystem;
  thread_local bool known = false;
  if (known && lastDevice == device) return last;
  static std::mutex lock;
  static std::map<dev_t, Flush> flushes;
  {
    std::lock_guard<std::mutex> hold(lock);
    auto it = flushes.find(device);
    if (it == flushes.end()) it = flushes.emplace(device, FlushOf(fd)).first;
    last = it->second;
  }
  lastDevice = device;
  known = true;
  return last;
}

struct Handed {
  std::shared_ptr<HeldFolder> folder;
  dev_t device = 0;
  Flush flush = Flush::kFileSystem;
  UnnamedFile file;
  std::string name;
  uint64_t bytes = 0;
  std::string shownPath;
};

// The files handed on and the few threads that name them, each a batch of what waits: while one
// waits for the data of its batch to reach the disk, another names the files of the batch
// before. Never destroyed: a program that ends without waiting for it leaves its last files
// unnamed, as a kill does.
class Namer {
 public:
  void Hand(Handed h) {
    std::unique_lock<std::mutex> hold(lock_);
    room_.wait(hold, [this] { return files_ < MaxFiles() && (bytes_ < kMaxBytes || files_ == 0); });
    ++files_;
    bytes_ += h.bytes;
    waiting_.push_back(std::move(h));
    // A thread for the first file while none names, another once a long batch waits while the
    // others are busy: the files go in batches, never a thread's wake per file.
    const bool wake = busy_ == 0 ? waiting_.size() == 1 : waiting_.size() == kFilesForAnotherThread;
    if (!wake) return;
    if (idle_ > 0) {
      work_.notify_one();
    } else if (busy_ < kThreads) {
      ++busy_;
      std::thread([this] { Run(); }).detach();
    }
  }

  void Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [this] { return files_ == 0; });
  }

  std::vector<std::pair<dev_t, int>> TakeNamedFileSystems() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::pair<dev_t, int>> taken(named_.begin(), named_.end());
    named_.clear();
    return taken;
  }

  std::vector<NamingFailure> TakeFailures(const std::string& folder) {
    const std::string below = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<NamingFailure> taken;
    auto kept = failures_.begin();
    for (NamingFailure& f : failures_) {
      if (f.path.compare(0, below.size(), below) == 0)
        taken.push_back(std::move(f));
      else
        *kept++ = std::move(f);
    }
    failures_.erase(kept, failures_.end());
    return taken;
  }

 private:
  // Data not yet on the disk is bounded by bytes; the files held open by a share of the
  // descriptors the process may have.
  static constexpr uint64_t kMaxBytes = 256ull << 20;
  static constexpr int kThreads = 3;
  static constexpr size_t kFilesForAnotherThread = 128;
  // A batch of more files than a few is named after one syncfs (see Name).
  static constexpr size_t kFilesForOneSync = 16;
  static size_t MaxFiles() {
    static const size_t limit = [] {
      struct rlimit r {};
      const rlim_t soft = ::getrlimit(RLIMIT_NOFILE, &r) == 0 ? r.rlim_cur : 1024;
      return std::clamp<size_t>(static_cast<size_t>(soft / 4), 64, 4096);
    }();
    return limit;
  }

  void Run() {
    for (;;) {
      std::vector<Handed> batch;
      {
        std::unique_lock<std::mutex> hold(lock_);
        if (waiting_.empty()) {
          --busy_;
          ++idle_;
          work_.wait(hold, [this] { return !waiting_.empty(); });
          --idle_;
          ++busy_;
        }
        batch.swap(waiting_);
      }
      std::vector<NamingFailure> failed = Name(batch);
      std::lock_guard<std::mutex> hold(lock_);
      for (NamingFailure& f : failed) failures_.push_back(std::move(f));
      for (const Handed& h : batch) bytes_ -= h.bytes;
      files_ -= batch.size();
      room_.notify_all();
      if (files_ == 0) done_.notify_all();
    }
  }

  // The data of the batch on the disk, then the names of the files whose data is there.
  std::vector<NamingFailure> Name(std::vector<Handed>& batch) {
    std::map<dev_t, int> synced;  // kFileSystem: device -> 0 or the sync's errno
    std::vector<Flush> flush(batch.size());
    // A batch of more than a few files (the writers are ahead) is written by one syncfs: the
    // system's flusher threads write it, while a file written here costs the writers' cores
    // its writeback and this thread a wait per file (a million small files took half as long
    // again when batches below 128 files were written so).
    const bool many = batch.size() >= kFilesForOneSync;
    for (size_t i = 0; i < batch.size(); ++i) {
      flush[i] = batch[i].flush == Flush::kFiles && many ? Flush::kFileSystem : batch[i].flush;
      // The writing of every file starts before the first is waited for: the disk gets them together.
      if (flush[i] == Flush::kFiles) {
        PassFileOperation();
        ::sync_file_range(batch[i].file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      }
    }
    std::vector<NamingFailure> failed;
    std::set<dev_t> keptDevices;  // file systems kept for the closing sync from this batch
    for (size_t i = 0; i < batch.size(); ++i) {
      Handed& h = batch[i];
      const int folder = h.folder->fd();
      int err = 0;
      if (flush[i] == Flush::kFiles) {
        constexpr unsigned kWritten = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
        if (::sync_file_range(h.file.fd, 0, 0, kWritten) != 0) err = errno;
      } else if (flush[i] == Flush::kFileSystem) {
        auto done = synced.find(h.device);
        if (done == synced.end()) {
          PassFileOperation();
          done = synced.emplace(h.device, ::syncfs(h.file.fd) == 0 ? 0 : errno).first;
        }
        err = done->second;
      }
      if (err != 0) {
        failed.push_back({h.shownPath, Win32FromErrno(err)});
      } else {
        PassFileOperation();
        if (NameNewFile(folder, h.file, h.name)) {
          // The name reaches the disk with the closing sync of the writer's run.
          if (keptDevices.insert(h.device).second) KeepFileSystem(h.file.fd, h.device);
          ::close(h.file.fd);
          h.file.fd = -1;
          continue;
        }
        failed.push_back({h.shownPath, GetLastError()});
      }
      DropUnnamedFile(folder, h.file);
    }
    return failed;
  }

  // A descriptor on the file system of a file just named, once per file system until it is taken.
  void KeepFileSystem(int fd, dev_t device) {
    std::lock_guard<std::mutex> hold(lock_);
    if (named_.count(device)) return;
    const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kept >= 0) named_.emplace(device, kept);
  }

  std::mutex lock_;
  std::condition_variable room_, work_, done_;
  std::vector<Handed> waiting_;
  size_t files_ = 0;  // handed on and not yet named or failed
  uint64_t bytes_ = 0;
  int busy_ = 0, idle_ = 0;  // naming threads at work and waiting for work
  std::vector<NamingFailure> failures_;
  std::map<dev_t, int> named_;  // file systems of names not yet synced, one descriptor each
};

Namer& TheNamer() {
  static Namer* namer = new Namer;
  return *namer;
}

}  // namespace

void NameWhenDurable(std::shared_ptr<HeldFolder> folder, dev_t device, UnnamedFile file, const std::string& name,
                     uint64_t bytes, const std::string& shownPath) {
  TheNamer().Hand(Handed{std::move(folder), device, FlushFor(device, file.fd), std::move(file), name, bytes, shownPath});
}

void NameDurableFiles() { TheNamer().Wait(); }

std::vector<NamingFailure> TakeNamingFailures(const std::string& folder) { return TheNamer().TakeFailures(folder); }

std::vector<std::pair<dev_t, int>> TakeNamedFileSystems() { return TheNamer().TakeNamedFileSystems(); }

}  // namespace platform
