// Downloads from a real FTP server on 127.0.0.1 into new local files, then a list that names
// them, in a child process killed at each of its file operations in turn: the downloads
// wait for the one sync of the batch, the list is written only after it, and a run killed
// anywhere leaves no list naming a file that is not whole; the next run repairs what it left.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fileio/crc_copy.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/text_files.h"
#include "platform/files/written_files.h"
#include "support/drive_form.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kListName = "downloaded.txt";

// Exit codes of the child besides 0.
enum : int { kDownloadFailed = 2, kNotInBatch = 3, kListFailed = 4, kListBeforeSync = 5 };

// args: server address, user, password, target folder, then the names in the server's "src".
TALVO_CHILD_MAIN(DownloadBatchAndList) {
  InstallTestFtpAccess();
  PutTestFtpConnection(1, args.at(0), args.at(1), args.at(2), true);  // a plain server
  const std::string target = args.at(3);
  const std::vector<std::string> names(args.begin() + 4, args.end());
  bool fresh = false;
  for (const std::string& name : names) {
    fresh |= !fs::exists(target + "/" + name);
    if (!CopyFileSimple(MyCString(("FTP01:\\src\\" + name).c_str()), DriveForm(target + "/" + name)))
      return kDownloadFailed;
  }
  // A new target was written in place and waits for the sync of the batch.
  if (fresh && platform::UnsyncedFileSystems() != 1) return kNotInBatch;
  COutFile list;
  list.m_bAfterWrittenFiles = TRUE;
  if (!list.Init(DriveForm(target + "/" + kListName), FALSE, 4096)) return kListFailed;
  for (const std::string& name : names) list.WriteLine(MyCString(name.c_str()));
  if (!list.Close()) return kListFailed;
  return platform::UnsyncedFileSystems() == 0 ? 0 : kListBeforeSync;
}

class FtpDownloadBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!FtpServer::Available(FtpServerKind::Pyftpdlib, &why)) GTEST_SKIP() << why;
    IsolateEnvironment(dir_);
    ASSERT_TRUE(server_.Start()) << server_.error();
    // Files of one network block, of several, of several local buffers, and an empty one.
    const std::map<std::string, size_t> sizes = {{"a.bin", 1000}, {"b.bin", 60000}, {"c.bin", 700000}, {"d.bin", 0}};
    unsigned seed = 1;
    for (const auto& [name, size] : sizes) {
      content_[name] = RandomBytes(size, seed++);
      fs::create_directories(server_.root() + "/src");
      std::ofstream(server_.root() + "/src/" + name, std::ios::binary) << content_[name];
    }
  }

  // One run of the child with one more environment value; its exit code.
  int Run(const char* name = nullptr, const std::string& value = {}) {
    std::vector<std::string> args = {server_.address(), server_.user(), server_.password(), target_};
    for (const auto& entry : content_) args.push_back(entry.first);
    if (name) ::setenv(name, value.c_str(), 1);
    const pid_t child = StartChild("DownloadBatchAndList", args);
    if (name) ::unsetenv(name);
    return child > 0 ? WaitForChild(child) : -1;
  }

  // Every name the list holds is a whole file.
  void ExpectListedFilesWhole() const {
    const std::string listPath = target_ + "/" + kListName;
    if (!fs::exists(listPath)) return;
    std::ifstream list(listPath);
    for (std::string line; std::getline(list, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      ASSERT_TRUE(content_.count(line)) << line;
      EXPECT_EQ(TempDir::ReadFile(target_ + "/" + line), content_.at(line)) << line << " listed, not whole";
    }
  }

  TempDir dir_;
  FtpServer server_;
  std::map<std::string, std::string> content_;
  std::string target_ = dir_.path() + "/target";
};

TEST_F(FtpDownloadBatchTest, ARunKilledAnywhereListsOnlyWholeFilesAndTheNextRepairsIt) {
  fs::create_directories(target_);
  ASSERT_EQ(Run("TALVO_COUNT_FILE_OPERATIONS", dir_.path() + "/operations"), 0);
  const long long operations = std::atoll(TempDir::ReadFile(dir_.path() + "/operations").c_str());
  ASSERT_GT(operations, 4);
  // Downloads to targets that exist replace them whole (and add nothing to the batch).
  ASSERT_EQ(Run(), 0);

  for (long long at = 1; at <= operations; ++at) {
    SCOPED_TRACE("killed at file operation " + std::to_string(at) + " of " + std::to_string(operations));
    fs::remove_all(target_);
    fs::create_directories(target_);
    ASSERT_EQ(Run("TALVO_KILL_AT_FILE_OPERATION", std::to_string(at)), 128 + SIGKILL);
    ExpectListedFilesWhole();
    ASSERT_EQ(Run(), 0);
    for (const auto& [name, data] : content_) EXPECT_EQ(TempDir::ReadFile(target_ + "/" + name), data) << name;
    ExpectListedFilesWhole();
    if (HasFailure()) break;
  }
}

}  // namespace
