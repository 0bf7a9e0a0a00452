// A record of an unfinished restore that another user planted in a shared folder with the sticky
// bit (a file with a line, one of over a megabyte, a folder, a link, a pipe), where nobody may
// replace or remove another's: a restore into the folder goes on with a record of its own and
// says so, the planted one stays as it was, and the restore's own record goes when it ends. As
// the ordinary user (the record planted by root) and as root (planted by the ordinary user), each
// twice in a row, the second time over the files of the first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

#include "recovery/backup_fixture.h"
#include "recovery/restore_record.h"
#include "support/normal_user.h"

using namespace rectest;

namespace {

std::string PlantedName(int i) { return "p" + std::to_string(i % 3) + "/file-" + std::to_string(i) + ".dat"; }
std::string PlantedContent(int i) { return "planted-table content " + std::to_string(i * 7919); }
constexpr int kPlantedFiles = 60;

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Plants `kind` at `path`; 0 when done.
int Plant(const std::string& kind, const std::string& path) {
  if (kind == "a file with a line") return Write(path, "45000\t-\tC:\\Data\n") ? 0 : 1;
  if (kind == "a file over a megabyte") return Write(path, std::string((1 << 20) + 10, 'x')) ? 0 : 1;
  if (kind == "a folder") return ::mkdir(path.c_str(), 0755);
  if (kind == "a link") return ::symlink("/etc/hostname", path.c_str());
  if (kind == "a pipe") return ::mkfifo(path.c_str(), 0644);
  return 1;
}

mode_t TypeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

class PlantedRecordTest : public RecoveryFixture {
 protected:
  void SetUp() override {
    RecoveryFixture::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "planting as another user needs root";
    std::string reason;
    if (!NormalUserIds(&uid_, &gid_, &reason)) GTEST_SKIP() << reason;
    std::map<std::string, PlainFile> files;
    for (int i = 0; i < kPlantedFiles; ++i)
      files[PlantedName(i)] = {PlantedContent(i), 0644, TimeValue(2024, 5, 20, 8, 0, 0, -1).GetTime() + 60 * i};
    WritePlainBackup(dir_ / "dest", files);
    Scan("dest");
    // The way to the shared folders and the backup open to the other user; the reports his too.
    ::chmod(dir_.path().c_str(), 0755);
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "dest"))
      ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
    fs::create_directories(dir_ / "logs");
    ::chmod((dir_ / "logs").c_str(), 0777);
  }

  // A restore of everything into `to` by this process or its child; the child's exit code:
  // 0 when it ended without an error and every file came back or was left as it stood.
  int Restore(const std::string& to, const std::string& report) {
    HeadlessRecoveryUi ui;
    RecoveryEnvironment env(index_, ui, media_);
    env.ReportPath = DriveForm(report);
    const RecoveryOutcome out = RecoverFolder(env, Request(2, to));
    if (out.FatalError || out.Result != kRecoveryDone) return 1;
    if (out.Failed != 0) return 2;
    return out.Copied + out.Skipped == out.Selected && out.Selected == kPlantedFiles ? 0 : 3;
  }

  unsigned uid_ = 0, gid_ = 0;
};

TEST_F(PlantedRecordTest, APlantedRecordStopsNoRestoreIntoASharedFolder) {
  const char* kinds[] = {"a file with a line", "a file over a megabyte", "a folder", "a link", "a pipe"};
  int round = 0;
  for (const bool asOrdinaryUser : {true, false}) {
    for (const char* kind : kinds) {
      SCOPED_TRACE(std::string(kind) + (asOrdinaryUser ? ", restored by the ordinary user" : ", restored by root"));
      const std::string shared = dir_ / ("shared" + std::to_string(round++));
      fs::create_directories(shared);
      ::chmod(shared.c_str(), 01777);
      const std::string planted = shared + "/" + RestoreRecord::kName;
      std::string reason;
      if (asOrdinaryUser) {
        ASSERT_EQ(Plant(kind, planted), 0);
      } else {
        ASSERT_EQ(RunAsNormalUser([&] { return Plant(kind, planted); }, &reason), 0) << reason;
      }
      const mode_t type = TypeOf(planted);
      const std::string to = fs::relative(shared, dir_.path()).string();
      for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step == 0 ? "the first restore" : "the second, over its files");
        const std::string report = dir_ / ("logs/" + to + "-" + std::to_string(step) + ".log");
        const int code = asOrdinaryUser ? RunAsNormalUser([&] { return Restore(to, report); }, &reason)
                                        : Restore(to, report);
        EXPECT_EQ(code, 0) << reason << "\n" << TempDir::ReadFile(report);
        const std::string text = TempDir::ReadFile(report);
        EXPECT_NE(text.find("is not this user's own"), std::string::npos) << text;
        EXPECT_EQ(text.find("Access is denied"), std::string::npos) << text;
        // The planted one as it was; the restore's own gone.
        EXPECT_EQ(TypeOf(planted), type);
        for (const auto& e : fs::directory_iterator(shared)) {
          const std::string name = e.path().filename().string();
          EXPECT_TRUE(name == RestoreRecord::kName || name.rfind(RestoreRecord::kName, 0) != 0) << "left: " << name;
        }
        for (int i = 0; i < kPlantedFiles; ++i)
          ASSERT_EQ(TempDir::ReadFile(shared + "/" + PlantedName(i)), PlantedContent(i)) << PlantedName(i);
      }
    }
  }
}

}  // namespace
