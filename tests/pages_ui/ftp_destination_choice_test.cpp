// A destination's server choice without a page: the first configured connection, the local root a
// path leaves behind on a server and gets back, and the list's rows.
#include "pages_ui/ftp_destination_choice.h"

#include <gtest/gtest.h>

#include "fileio/server_connection_edit.h"
#include "pages/job_settings_rules.h"
#include "support/temp_dir.h"

namespace {

class FtpDestinationChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }
  void TearDown() override { ReplaceServerConnections({}); }
  static ServerConnection Connection(int number, const char* name) {
    ServerConnection c;
    c.number = number;
    c.name = name;
    c.address = "127.0.0.1";
    return c;
  }
  TempDir dir_;
};

TEST_F(FtpDestinationChoiceTest, APathLeavesItsRootBehindAndGetsItBack) {
  const struct {
    const char* path;
    bool taken;
    const char* rest;
    const char* root;
  } cases[] = {{"D:\\Backups\\Daily", true, "Backups\\Daily", "D:\\"},
               {"\\\\nas\\share\\b", true, "share\\b", "\\\\nas\\"},
               {"D:\\", true, "", "D:\\"},
               {"-:\\CX_Arch", true, "CX_Arch", "-:\\"},
               {"D:", false, "D:", "(kept)"},
               {"Backups", false, "Backups", "(kept)"}};
  for (const auto& c : cases) {
    pages::FtpDestinationChoice choice;
    choice.localRoot = "(kept)";
    MyCString path = c.path;
    EXPECT_EQ(choice.TakeRoot(path), c.taken) << c.path;
    EXPECT_EQ(path.str(), c.rest) << c.path;
    EXPECT_EQ(choice.localRoot.str(), c.root) << c.path;
  }
  pages::FtpDestinationChoice choice;
  choice.localRoot = "E:\\";
  EXPECT_EQ(choice.Local("Backups").str(), "E:\\Backups");
}

TEST_F(FtpDestinationChoiceTest, TheFirstConnectionIsTakenAndARowChoosesItsOwn) {
  pages::FtpDestinationChoice choice;
  EXPECT_FALSE(choice.ChooseFirst());  // none configured: the dialog's new one, 0, for now
  EXPECT_EQ(choice.connection, 0);
  ReplaceServerConnections({Connection(3, "Office"), Connection(7, "Home")});
  choice.connection = -1;
  EXPECT_TRUE(choice.ChooseFirst());
  EXPECT_EQ(choice.connection, 3);
  choice.connection = 7;
  EXPECT_TRUE(choice.ChooseFirst());  // one in use stays
  EXPECT_EQ(choice.connection, 7);
  EXPECT_TRUE(choice.ChooseRow(0));
  EXPECT_EQ(choice.connection, 3);
  EXPECT_FALSE(choice.ChooseRow(2));
  EXPECT_FALSE(choice.ChooseRow(-1));
  EXPECT_EQ(choice.connection, 3);
  // A path shown on another server moves to the one in use.
  EXPECT_EQ(choice.OnServer(pages::ServerDisplayForm(7, "Backups")), pages::ServerDisplayForm(3, "Backups"));
}

}  // namespace
