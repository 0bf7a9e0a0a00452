/*
 * Checks the update check and the installation file download against a local HTTPS server. The
 * fixture isolates the environment in a temporary folder, starts the server and holds the tests'
 * public key. A test then puts a list, its signature or a file on the server, calls
 * FetchUpdateList or DownloadInstallationFile, and compares the outcome with what was expected,
 * for downloads also with what is left on the disk. Files on the server stay from one case to the
 * next, so the order of the cases counts. The last two tests need no server and do without the
 * fixture.
 */
#include "shell/update_check.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "fileio/program_paths.h"
#include "platform/crypto/signatures.h"
#include "settings/registry_access.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"
#include "support/update_server.h"
#include "support/tree_paths.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// The hex text goes into UpdateList::sums as it is, the form in which a download is given the sum
// it has to match.
std::string Sha256Of(const std::string& data) {
  platform::crypto::Sha256 h;
  h.Add(data.data(), data.size());
  return h.HexDigest();
}

// An installation file that is a script leaving a marker when anything ever ran it.
std::string ScriptFile(const std::string& marker, size_t size) {
  std::string s = "#!/bin/sh\ntouch '" + marker + "'\n";
  // The commands end with a line feed, so the padding is one long shell comment and the file stays
  // a runnable script. The size must not be below the length of the commands, or resize would cut
  // them off.
  s.resize(size, '#');
  return s;
}

// Gives each test its own folder, server and key. When the server or the key is missing, the
// ASSERT in SetUp makes googletest skip the test body. Without that check an empty key would let
// the cases that expect kBadList pass for the wrong reason.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    ::setenv("XDG_DOWNLOAD_DIR", (dir_ / "Downloads").c_str(), 1);
    ASSERT_TRUE(server_.Start()) << server_.error();
    key_ = UpdateServer::PublicKey();
    ASSERT_EQ(key_.size(), 32u) << "the tests' key could not be made";
  }
  // Everything in the download folder's parent, below it included.
  std::vector<std::string> FilesAround() const {
    std::vector<std::string> names;
    // The iterator throws when Downloads does not exist, so the folder has to be there by the time
    // of the call. Folders are listed like files, so an empty folder left behind shows up too.
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "Downloads"))
      names.push_back(e.path().lexically_relative(dir_.path()).string());
    // One level only, without the entries that belong to the test environment. The marker of
    // ScriptFile lies directly in this folder, so a script that ran would add "ran" to the names.
    for (const auto& e : fs::directory_iterator(dir_.path()))
      if (e.path().filename() != "Downloads" && e.path().filename() != "home" && e.path().filename() != "xdg" &&
          e.path().filename().string().find(".db") == std::string::npos && e.path().filename() != "events.log")
        names.push_back(e.path().filename().string());
    // Directory iterators promise no order; sorted names can be compared with a fixed vector.
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDir dir_;
  UpdateServer server_;
  std::string key_;
};

TEST_F(UpdateCheckTest, ASignedListShowsTheNewestRelease) {
  // No file is downloaded in this test, so the sum only needs the length of a real one.
  const std::string list = OneReleaseList("chronoarchive_5.0.10.0_amd64.deb", 150000, std::string(64, 'b'));
  server_.PutList(list);
  const CheckOutcome out = FetchUpdateList(server_.Address(), key_);
  ASSERT_EQ(out.result, CheckResult::kOk) << out.error;
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(BuildReleaseList(out.list, 1).newestRelease, "5.0.10.0");
  EXPECT_EQ(out.list.fileName, "chronoarchive_5.0.10.0_amd64.deb");
  // A redirect to https on the same server is followed.
  server_.Put("moved/Updates_eng.txt", list);
  // Put returns the path of the stored file, which SignFile needs to sign it in place, with the
  // signature beside it under the added ending .sig.
  UpdateServer::SignFile(server_.Put("moved/Updates_eng.txt", list));
  // The list and its signature are separate requests, so each gets its own redirect.
  server_.Put("Updates_eng.txt.redirect", server_.Address() + "talvo/download/moved/Updates_eng.txt");
  server_.Put("Updates_eng.txt.sig.redirect", server_.Address() + "talvo/download/moved/Updates_eng.txt.sig");
  EXPECT_EQ(FetchUpdateList(server_.Address(), key_).result, CheckResult::kOk);
}

// Each case prepares the server and names the address to ask. kNoConnection stands for a transfer
// that was refused on the way, kBadList for a list that could be asked for but was not believed.
TEST_F(UpdateCheckTest, AnUnbelievedListIsRefused) {
  const std::string good = OneReleaseList("c.deb", 150000, std::string(64, 'b'));
  const std::string base = server_.Address() + "talvo/download/";
  const std::string plain = "http://127.0.0.1:" + std::to_string(server_.port()) + "/";
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string server;
    CheckResult result;
  } cases[] = {
      {"no signature", [&] { server_.PutList(good, false); }, server_.Address(), CheckResult::kBadList},
      {"signature of another text",
       [&] {
         // PutList signs the longer text; the Put after it replaces the list alone, so the
         // signature left on the server belongs to other bytes.
         server_.PutList(good + "EN1 more\r\n");
         server_.Put("Updates_eng.txt", good);
       },
       server_.Address(), CheckResult::kBadList},
      {"a flipped signature byte",
       [&] {
         server_.PutList(good);
         std::string sig = TempDir::ReadFile(server_.Path("Updates_eng.txt.sig"));
         // One changed bit keeps the length of the signature, so the refusal has to come from the
         // verification itself.
         sig[10] ^= 1;
         server_.Put("Updates_eng.txt.sig", sig);
       },
       server_.Address(), CheckResult::kBadList},
      {"signed but no release list", [&] { server_.PutList("<html>moved</html>\r\n"); }, server_.Address(),
       CheckResult::kBadList},
      {"signed but over the limit",
       [&] { server_.PutList(good + std::string(kMaxUpdateListBytes, 'x')); }, server_.Address(),
       CheckResult::kBadList},
      {"an http address", [&] { server_.PutList(good); }, plain, CheckResult::kNoConnection},
      {"a redirect to http",
       [&] {
         // List and signature are good, which leaves the scheme of the redirect's target as the
         // reason for the refusal.
         server_.PutList(good);
         server_.Put("Updates_eng.txt.redirect", plain + "talvo/download/Updates_eng.txt");
       },
       server_.Address(), CheckResult::kNoConnection},
      {"a redirect to another host",
       [&] {
         server_.PutList(good);
         // The port is the server's own and the path is the usual one; what differs is the host
         // name.
         server_.Put("Updates_eng.txt.redirect",
                     "https://localhost:" + std::to_string(server_.port()) + "/talvo/download/Updates_eng.txt");
       },
       server_.Address(), CheckResult::kNoConnection},
  };
  for (const Case& c : cases) {
    c.prepare();
    const CheckOutcome out = FetchUpdateList(c.server, key_);
    EXPECT_EQ(out.result, c.result) << c.what << " (error " << out.error << ")";
    // A refused list hands out no lines, so a caller that overlooks the result has no unverified
    // text to show.
    EXPECT_TRUE(out.list.lines.empty()) << c.what;
    // PutList does not take a redirect away, so it would steer the next case and the calls after
    // the loop. Removing a file that is not there is no error.
    fs::remove(server_.Path("Updates_eng.txt.redirect"));
  }
  // A build without a key believes no list; nor does this one, which was built without the
  // maker's key: the tests' key is no key of the programs.
  server_.PutList(good);
  // The server now holds a good list, so kBadList here can only come from the key passed in.
  EXPECT_EQ(FetchUpdateList(server_.Address(), "").result, CheckResult::kBadList);
  EXPECT_EQ(FetchUpdateList(server_.Address(), UpdateListPublicKey()).result, CheckResult::kBadList);
  // A certificate of an authority the program does not trust.
  ::unsetenv("TALVO_FTP_CA_FILE");
  // The same list and key, but the connection already fails. This comes last because the test
  // could not reach its server afterwards.
  EXPECT_EQ(FetchUpdateList(server_.Address(), key_).result, CheckResult::kNoConnection);
}

TEST_F(UpdateCheckTest, OnlyAVerifiedFileIsKeptAndNothingIsRun) {
  const std::string marker = dir_ / "ran";
  const std::string file = ScriptFile(marker, 150000);
  const std::string sum = Sha256Of(file);
  std::string flipped = file;
  // Byte 120000 lies in the padding and the size stays 150000, so only the sum can tell this file
  // from the listed one.
  flipped[120000] ^= 1;
  // Its size and sum are listed correctly, so it is refused for being too small and for nothing
  // else.
  const std::string small = ScriptFile(marker, 99999);
  struct Case {
    const char* what;
    std::string name;        // in the list
    std::string served;      // the file on the server
    uint64_t listedSize;
    std::string listedSum;
    DownloadResult result;
  } cases[] = {
      {"a flipped byte", "c.deb", flipped, file.size(), sum, DownloadResult::kBadSum},
      {"shorter than listed", "c.deb", file.substr(0, 140000), file.size(), sum, DownloadResult::kWrongSize},
      {"longer than listed", "c.deb", file + "x", file.size(), sum, DownloadResult::kWrongSize},
      {"99,999 bytes as listed", "c.deb", small, small.size(), Sha256Of(small), DownloadResult::kTooSmall},
      {"a name climbing out", "../../x", file, file.size(), sum, DownloadResult::kUnsafeName},
      {"a name with a slash", "sub/x.deb", file, file.size(), sum, DownloadResult::kUnsafeName},
      {"a hidden name", ".x.deb", file, file.size(), sum, DownloadResult::kUnsafeName},
      {"no sum", "c.deb", file, file.size(), "", DownloadResult::kUnsafeName},
      {"nothing on the server", "missing.deb", file, file.size(), sum, DownloadResult::kError},
      {"the good file", "chronoarchive_5.0.10.0_amd64.deb", file, file.size(), sum, DownloadResult::kKept},
      {"the good file again", "chronoarchive_5.0.10.0_amd64.deb", file, file.size(), sum, DownloadResult::kExists},
  };
  const MyCString downloads = GetUserDownloadFolder();
  for (const Case& c : cases) {
    // Names with a slash are stored as x.deb, which keeps the test itself from writing outside the
    // server's folder. missing.deb is never stored, so its request has to fail.
    if (c.name != "missing.deb") server_.Put(c.name.find('/') == std::string::npos ? c.name : "x.deb", c.served);
    UpdateList list;
    list.fileName = c.name;
    list.fileSize = c.listedSize;
    // The "no sum" case leaves the vector empty instead of adding an entry with an empty sum.
    if (!c.listedSum.empty()) list.sums.push_back({c.name, c.listedSum});
    DownloadControl control;
    const DownloadOutcome out = DownloadInstallationFile(server_.Address(), list, downloads, control);
    EXPECT_EQ(out.result, c.result) << c.what << " (error " << out.error << ")";
    bool isError = false;
    EXPECT_FALSE(DownloadMessage(out, &isError).IsEmpty()) << c.what;
    // kExists counts as an error for the message too, although the file in the folder is the
    // verified one.
    EXPECT_EQ(isError, c.result != DownloadResult::kKept) << c.what;
    // Nothing but the verified file, no private folder left over, nothing beside the folder.
    const std::vector<std::string> expected =
        c.result == DownloadResult::kKept || c.result == DownloadResult::kExists
            ? std::vector<std::string>{"Downloads/chronoarchive_5.0.10.0_amd64.deb"}
            : std::vector<std::string>{};
    // The two cases with the good name come last because the file stays: the earlier ones expect
    // an empty folder, and kExists needs the file that the kKept case left.
    EXPECT_EQ(FilesAround(), expected) << c.what;
  }
  const std::string kept = dir_ / "Downloads/chronoarchive_5.0.10.0_amd64.deb";
  EXPECT_EQ(TempDir::ReadFile(kept), file);
  struct stat st {};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  // 0111 covers the execute bits of owner, group and others.
  EXPECT_EQ(st.st_mode & 0111, 0u) << "never made executable";
  EXPECT_FALSE(fs::exists(marker)) << "the downloaded script ran";
  bool isError = true;
  // Built by hand because the outcomes of the loop are gone; the message has to name the kept file
  // with its full path.
  DownloadOutcome good;
  good.result = DownloadResult::kKept;
  good.name = "chronoarchive_5.0.10.0_amd64.deb";
  good.folder = downloads;
  EXPECT_NE(std::string(DownloadMessage(good, &isError)).find(kept), std::string::npos);
}

TEST_F(UpdateCheckTest, ACancelOrAStalledServerEndsTheDownload) {
  const std::string file = ScriptFile(dir_ / "ran", 400000);
  server_.Put("slow.deb", file);
  // This companion file makes the server fall silent halfway, after about 200000 of the 400000
  // bytes.
  server_.Put("slow.deb.stall", "");
  UpdateList list;
  list.fileName = "slow.deb";
  list.fileSize = file.size();
  list.sums.push_back({"slow.deb", Sha256Of(file)});
  // Cancelled once half of it arrived (the server sends no more).
  {
    DownloadControl control;
    DownloadOutcome out;
    // The download blocks, so it runs in a thread and shares control with this one. The outcome is
    // read only after join, when the thread no longer writes to it.
    std::thread t([&] { out = DownloadInstallationFile(server_.Address(), list, GetUserDownloadFolder(), control); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (control.fraction.load() < 0.5 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // EXPECT and not ASSERT: leaving the block here would destroy a thread that is still joinable,
    // which ends the whole test program.
    EXPECT_GE(control.fraction.load(), 0.5) << "half of the file arrives before the server stalls";
    // No more data arrives at this point, so the download has to notice the cancel while it waits.
    control.cancel = true;
    t.join();
    EXPECT_EQ(out.result, DownloadResult::kCancelled);
  }
  // A server that stops sending ends the call after the stall time.
  platform::inet::SetStallTimeout(1500);
  // A fresh control, since the one above has its cancel flag set.
  DownloadControl control;
  const DownloadOutcome out = DownloadInstallationFile(server_.Address(), list, GetUserDownloadFolder(), control);
  // Put up again before the checks, so the 1.5 seconds do not apply to later transfers.
  platform::inet::SetStallTimeout(60000);
  EXPECT_EQ(out.result, DownloadResult::kStalled) << out.error;
  // Covers both downloads: neither the cancelled nor the stalled one may leave a part of the file.
  EXPECT_EQ(FilesAround(), std::vector<std::string>{});
}

// The programs as built carry no trace of the tests' key, in its raw bytes or as hex: a list
// signed with it is believed by no program, whether the tests were built or not.
TEST(UpdateTestKeyTest, NoBuiltProgramCarriesTheTestsKey) {
  const std::string key = UpdateServer::PublicKey();
  ASSERT_EQ(key.size(), 32u);
  std::string hex;
  // High half first, so the byte 0x9f becomes "9f". The unsigned type keeps the index from going
  // negative for bytes from 0x80 on.
  for (unsigned char c : key) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
  const fs::path bin = fs::path(tree::Binary()) / "bin";
  ASSERT_TRUE(fs::exists(bin / "Chronoarchive"));
  int programs = 0;
  for (const auto& e : fs::directory_iterator(bin)) {
    if (!e.is_regular_file()) continue;
    const std::string content = TempDir::ReadFile(e.path().string());
    // glibc's search: the programs hold some hundred megabytes of code and debug information.
    const auto holds = [&content](const std::string& needle) {
      // The search goes by lengths, so zero bytes in a program or in the key do not end it early.
      return ::memmem(content.data(), content.size(), needle.data(), needle.size()) != nullptr;
    };
    EXPECT_FALSE(holds(key)) << e.path();
    EXPECT_FALSE(holds(hex)) << e.path();
    ++programs;
  }
  EXPECT_GT(programs, 0);
}

TEST(UpdateServerSettingTest, TheMachineSettingNamesTheServer) {
  TempDir dir;
  IsolateEnvironment(dir);
  EXPECT_EQ(UpdateServerAddress(), kDefaultUpdateServer);
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\UpdateServer", "https://mirror.example/up");
  // The missing slash at the end is added, because paths such as talvo/download/ are appended to
  // the address directly.
  EXPECT_EQ(UpdateServerAddress(), "https://mirror.example/up/");
}

}  // namespace
}  // namespace shell
