// The wizard's first five pages, offscreen: typed and clicked like a user does, from the source
// page to a job in the list, on a folder and on an FTP server; Back, Backspace, Cancel's
// question and a refused server folder. Pictures of every page go to the test artifacts.
#include "fileio/server_connection_edit.h"
#include "wizard_pages_fixture.h"
#include "wizard_ui/destination_pages.h"
#include "wizard_ui/source_pages.h"

namespace wizard_ui_test {
namespace {

TEST_F(WizardPagesTest, AFolderRoadFromTheSourcePageToAJobInTheList) {
  Open();
  WizardPage* page = PageOf(1);
  EXPECT_FALSE(Enabled(page, WizardPage::kBack));
  EXPECT_FALSE(Enabled(page, WizardPage::kFinish));  // no job added in this program run yet
  Type(page, CSourcePathWizardPage::kSource, "Z");
  EXPECT_FALSE(Enabled(page, WizardPage::kNext));  // one character is no path
  Type(page, CSourcePathWizardPage::kSource, DriveForm(dir_ / "src").str());
  Type(page, CSourcePathWizardPage::kIdentifier, "Work");
  Shot(page, "wizard_241_source");
  Click(page, WizardPage::kNext);

  page = PageOf(2);
  auto* subdirectories = static_cast<CSubdirectoriesWizardPage*>(page);
  EXPECT_TRUE(Enabled(page, WizardPage::kBack));
  QTest::keyClick(page->GetWidget(), Qt::Key_Down);
  EXPECT_FALSE(subdirectories->YesChecked());
  QTest::keyClick(page->GetWidget(), Qt::Key_Up);
  EXPECT_TRUE(subdirectories->YesChecked());
  Shot(page, "wizard_242_subdirectories");
  Click(page, WizardPage::kNext);

  page = PageOf(3);
  const std::string proposed = DriveForm(dir_ / "dest").str() + "\\src";
  const std::string proposedShown = dir_ / "dest/src";  // on screen the Linux path
  EXPECT_EQ(page->FieldText(CDestinationWizardPage::kDestination).str(), proposedShown);
  Shot(page, "wizard_243_destination");
  // Backspace as the first key on a page goes back; the visited page comes again.
  QTest::keyClick(Control(page, CDestinationWizardPage::kDestination), Qt::Key_Backspace);
  page = PageOf(2);
  Click(page, WizardPage::kNext);
  page = PageOf(3);
  EXPECT_EQ(page->FieldText(CDestinationWizardPage::kDestination).str(), proposedShown);
  Click(page, WizardPage::kNext);

  // The pages that follow keep their standard answers up to the end of the wizard.
  NextUntilEnded();
  EXPECT_FALSE(frame_.wizardOpen);
  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  const SourcePathRecord job = *JobConfig().JobCopy(0);
  EXPECT_EQ(job.SourcePath.str(), DriveForm(dir_ / "src").str());
  EXPECT_EQ(job.DestPath.str(), proposed);
  EXPECT_EQ(job.Bezeichnung.str(), "Work");
  EXPECT_EQ(job.WithSubdirectories, 1);

  // The next run offers Finish on its first page and starts with an empty source.
  Open();
  page = PageOf(1);
  EXPECT_TRUE(page->FieldText(CSourcePathWizardPage::kSource).IsEmpty());
  Type(page, CSourcePathWizardPage::kSource, DriveForm(dir_ / "home").str());
  EXPECT_TRUE(Enabled(page, WizardPage::kFinish));
}

TEST_F(WizardPagesTest, AServerRoadStoresTheConnectionsPathForm) {
  ServerConnection connection;
  connection.number = 1;
  connection.name = "Backup server";
  connection.address = "127.0.0.1";
  ReplaceServerConnections({connection});
  Open();
  WizardPage* page = PageOf(1);
  Type(page, CSourcePathWizardPage::kSource, DriveForm(dir_ / "src").str());
  Click(page, WizardPage::kNext);
  page = PageOf(2);
  Click(page, WizardPage::kNext);
  page = PageOf(3);
  auto* destination = static_cast<CDestinationWizardPage*>(page);
  Click(page, CDestinationWizardPage::kFtpBox);
  EXPECT_TRUE(destination->FtpChecked());
  EXPECT_TRUE(page->FieldText(CDestinationWizardPage::kDestination).IsEmpty());
  EXPECT_FALSE(Enabled(page, CDestinationWizardPage::kDestination));
  EXPECT_TRUE(Enabled(page, WizardPage::kNext));
  Click(page, WizardPage::kNext);

  page = PageOf(4);
  EXPECT_EQ(SelectedFtpConnection(), 1);
  EXPECT_TRUE(Enabled(page, WizardPage::kNext));
  EXPECT_TRUE(Enabled(page, CFtpServerWizardPage::kTest));
  Shot(page, "wizard_244_ftp_server");
  Click(page, WizardPage::kNext);

  page = PageOf(5);
  // The local destination lost its drive: the rest is the folder on the server.
  const std::string serverFolder = (DriveForm(dir_ / "dest") + "\\src").str().substr(3);
  EXPECT_EQ(page->FieldText(CFtpPathWizardPage::kPath).str(), serverFolder);
  Shot(page, "wizard_245_ftp_path");
  // A drive letter is refused with its message; the page stays with the text.
  Type(page, CFtpPathWizardPage::kPath, "X:\\backup");
  Click(page, WizardPage::kNext);
  EXPECT_TRUE(boxes_.Said("must not start with a drive character"));
  EXPECT_EQ(OpenWizardFrame()->Controller().State(), 5);
  EXPECT_EQ(page->FieldText(CFtpPathWizardPage::kPath).str(), "X:\\backup");
  Type(page, CFtpPathWizardPage::kPath, "backup\\work");
  Click(page, WizardPage::kNext);
  NextUntilEnded();
  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  EXPECT_EQ(JobConfig().JobCopy(0)->DestPath.str(), "FTP01:\\backup\\work");
}

TEST_F(WizardPagesTest, CancelAsksOnceTheJobPagesBeganAndNoKeepsThePage) {
  Open();
  WizardPage* page = PageOf(1);
  Type(page, CSourcePathWizardPage::kSource, DriveForm(dir_ / "src").str());
  Click(page, WizardPage::kNext);
  page = PageOf(2);
  boxes_.answers = {IDNO};
  Click(page, WizardPage::kCancel);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_NE(boxes_.shown[0].text.find("will not be stored"), std::string::npos);
  EXPECT_EQ(PageOf(2), page);
  boxes_.answers = {IDYES};
  Click(page, WizardPage::kCancel);
  Settle([] { return OpenWizardFrame() == nullptr; });
  EXPECT_FALSE(frame_.wizardOpen);
  EXPECT_EQ(JobConfig().GetJobCount(), 0);
}

}  // namespace
}  // namespace wizard_ui_test
