#include "copyrun/copy_messages_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "copy_run_fixture.h"
#include "copyrun/copy_messages.h"
#include "platform/service/service.h"

namespace {

class CopyMessagesFileTest : public CopyRunTest {
 protected:
  std::string File() const { return TempDir::ReadFile(dir_ / "logs/CX_CopyMessages.txt"); }
  // A display that answers the alive request (or not).
  void DisplayAlive(bool alive) {
    Mailbox().SetInt("AC_Req", 2);
    Mailbox().SetInt("AC_Res", alive ? 2 : 0);
  }
};

TEST(CopyMessagesPath, BesideTheCopyLogWithTheSetsDigit) {
  EXPECT_EQ(CopyMessagesFile::PathFor("C:\\logs\\ChronoarchiveCopy.Log", 0), "C:\\logs\\CX_CopyMessages.txt");
  EXPECT_EQ(CopyMessagesFile::PathFor("C:\\logs\\ChronoarchiveCopy5.Log", 5), "C:\\logs\\CX_CopyMessages5.txt");
}

// The file keeps the stored paths it reads back; a person reads its lines without their types
// and with the failed files' paths as Linux paths.
TEST_F(CopyMessagesFileTest, LinesAsAPersonReadsThem) {
  const std::pair<const char*, const char*> rows[] = {
      {"HI 3", ""},
      {"ME Backup of >Z:\\srv\\docs< failed", "Backup of >Z:\\srv\\docs< failed"},  // the box shows it
      {"FE -2 5 Z:\\srv\\a b.txt|1", "-2 5 /srv/a b.txt|1"},
      {"FE 7 Z:\\srv\\x|2|Z:\\bak\\2026-03-10\\x", "7 /srv/x|2|/bak/2026-03-10/x"},
      {"FE 3 FTP01:\\dir\\f|0", "3 FTP01:\\dir\\f|0"},
      {"FE -1 ... and 12 more|0", "-1 ... and 12 more|0"},
      {"FE 12 34 Z:\\srv\\2024 plan.txt|1", "12 34 /srv/2024 plan.txt|1"},
  };
  for (const auto& [line, shown] : rows) EXPECT_EQ(ShownCopyMessageLine(line).str(), shown) << line;
}

TEST_F(CopyMessagesFileTest, HeaderOnlyWithoutADisplay) {
  DisplayAlive(false);
  ASSERT_TRUE(app_->WriteCopyMessage("Backup error:\r\n\r\nAccess denied", nullptr, "", 7));
  std::string file = File();
  EXPECT_EQ(file.rfind("HI 7\r\nME Message from the Chronoarchive Copy Application (Time: ", 0), 0u) << file;
  EXPECT_NE(file.find(")\r\nME Backup error:\r\nME \r\nME Access denied\r\n"), std::string::npos) << file;

  CopyApplication next(clock_);  // a new program run starts the file anew
  next.MessagesFile().SetPath(app_->MessagesFile().Path());
  DisplayAlive(true);
  ASSERT_TRUE(next.WriteCopyMessage("5 files have been saved."));
  EXPECT_EQ(File(), "ME 5 files have been saved.\r\n");
}

TEST_F(CopyMessagesFileTest, FailedFileListedOnce) {
  DisplayAlive(true);
  PointerArray first, second;
  AddCopyMessage(first, "C:\\Data\\a.txt", 4, 0, 5, 1, "", 0);
  AddCopyMessage(first, "C:\\Data\\b.txt", 4, 0, 0, 2, "E:\\2024-05-10\\b.txt", 1);
  AddCopyMessage(second, "C:\\Data\\a.txt", 4, 0, 5, 1, "", 0);
  AddCopyMessage(second, "... and more", 0, -1, 0, 0, "", 0);
  AddCopyMessage(second, "C:\\Data\\c.txt", 4, 0, 112, 2, "", 0);  // not a single-file error
  ASSERT_TRUE(app_->WriteCopyMessage("2 of 5 files have been copied without errors.", &first, "", 0));
  ASSERT_TRUE(app_->WriteCopyMessage("Warning", &second, "AE", 0));
  EXPECT_EQ(File(),
            "ME 2 of 5 files have been copied without errors.\r\n"
            "FE 4 5 C:\\Data\\a.txt|1\r\n"
            "FE -3 C:\\Data\\b.txt|2|E:\\2024-05-10\\b.txt\r\n"
            "AE Warning\r\n"
            "FE -1 ... and more|0\r\n"
            "FE -2 112 C:\\Data\\c.txt|2\r\n");
  DeleteAllItems(first);
  DeleteAllItems(second);
}

// A program run that recorded nothing empties the last run's messages; the next such run finds
// the file empty and leaves it as it is (not made anew and synced once more).
TEST_F(CopyMessagesFileTest, RunsWithNothingToSayEmptyTheFileOnce) {
  DisplayAlive(true);
  ASSERT_TRUE(app_->WriteCopyMessage("5 files have been saved."));
  const std::string path = dir_ / "logs/CX_CopyMessages.txt";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("quiet run " + std::to_string(run + 1));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    CopyApplication quiet(clock_);
    quiet.MessagesFile().SetPath(app_->MessagesFile().Path());
    quiet.MessagesFile().StartAnewUnlessRecorded();
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(File(), "");
    // The first empties the file (a new one in its place), the second leaves that one.
    EXPECT_EQ(after.st_ino == before.st_ino, run == 1);
  }
}

TEST_F(CopyMessagesFileTest, UnwritableFileGivesEvent303AndStopsTheRecordings) {
  std::vector<platform::service::EventRecord> events;
  platform::service::SetEventSink([&](const platform::service::EventRecord& r) { events.push_back(r); });
  dir_.WriteFile("blocker", "a file where the folder should be");
  app_->MessagesFile().SetPath(DriveForm(dir_ / "blocker/CX_CopyMessages.txt"));
  EXPECT_FALSE(app_->WriteCopyMessage("first"));
  EXPECT_FALSE(app_->WriteCopyMessage("second"));
  platform::service::SetEventSink(nullptr);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].eventId, 303u);
  EXPECT_EQ(events[0].type, platform::service::EVENTLOG_ERROR_TYPE);
  EXPECT_TRUE(app_->MessagesFile().Disabled());
  std::string log = LogText();
  // The log names the file as the Linux path the user knows.
  EXPECT_NE(log.find("The copy error messages could not be saved in the file >" + (dir_ / "blocker/CX_CopyMessages.txt") + "<"),
            std::string::npos) << log;
  EXPECT_EQ(log.find("could not be saved", log.find("could not be saved") + 1), std::string::npos);
}

}  // namespace
