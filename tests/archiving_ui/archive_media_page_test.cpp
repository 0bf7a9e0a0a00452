// The Archive Media page on the registry store of the test: the paths it shows and stores back,
// the checks of a typed destination, a removable drive found again by its file system, the
// enabled states of its controls, what bad input leaves untouched, and a run from page 30 that
// goes where this page pointed it.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "archiving_page_fixture.h"
#include "archiving_ui/archive_media_page.h"
#include "archiving_ui/disc_options_dialog.h"
#include "fileio/drive_queries.h"
#include "fileio/drive_watcher.h"
#include "fileio/screen_paths.h"
#include "pages_ui/ftp_connections_dialog.h"
#include "pages_ui/ftp_destination_choice.h"
#include "platform/ui/controls.h"
#include "platform/ui/host.h"
#include "settings/schedule_records.h"
#include "support/drive_form.h"
#include "support/registry_dump.h"
#include "plugged_sticks.h"

namespace pagetest {
namespace {

using MediaPage = CArchiveMediaPage;

class ArchiveMediaPageTest : public ArchivingPageTest {
 protected:
  void SetUp() override {
    ArchivingPageTest::SetUp();
    sticks_ = std::make_unique<PluggedSticks>(dir_.path());
    pages::FtpDestinationChoice::ForArchive().connection = -1;
    pages::FtpDestinationChoice::ForArchive().localRoot.Empty();
  }
  void TearDown() override {
    ArchivingPageTest::TearDown();
    sticks_.reset();
  }
  MediaPage* OpenMedia() {
    Open();
    page_->SwitchToPage(31);
    ui_test::ProcessEvents();
    media_ = dynamic_cast<MediaPage*>(frame_->pages[31]);
    EXPECT_NE(media_, nullptr);
    return media_;
  }
  void Click(int id) { ui_test::Click(*media_, id); }
  static MyCString Stored(const char* name) { return GetParSetRegistryString(0, "Settings", name, "<none>"); }
  std::string Plug(const std::string& folder, const std::string& uuid, DWORD serial, const std::string& label) {
    return sticks_->Plug(folder, uuid, serial, label);
  }

  std::unique_ptr<PluggedSticks> sticks_;
  MediaPage* media_ = nullptr;
};

TEST_F(ArchiveMediaPageTest, PathsAreShownInTheirPageFormAndStoredBackTheSame) {
  // A disc destination: the subdirectory without its drive, stored back with the letter.
  SetGenFlags(archiving::kGenDiskDestination);
  struct Case {
    const char* stored;
    const char* shown;
    const char* typed;  // nullptr: unchanged
    const char* written;
  };
  const Case cases[] = {
      {"E:\\Disc\\Run", "Disc\\Run", nullptr, "E:\\Disc\\Run"},
      {"E:\\Disc\\Run", "Disc\\Run", "", "E:\\"},
      {"E:", "", "Next\\One", "E:\\Next\\One"},
      {"\\\\server\\Disc", "Disc", nullptr, "-:\\Disc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteParSetRegistryString(0, "Settings", "ExternMediaPath", c.stored, FALSE);
    if (!media_) OpenMedia();
    media_->LoadPageData();
    EXPECT_EQ(media_->FieldText(MediaPage::kSubdirectory).str(), c.shown);
    if (c.typed) media_->TypeField(MediaPage::kSubdirectory, c.typed);
    EXPECT_TRUE(media_->CheckLeavePage(TRUE));
    EXPECT_EQ(Stored("ExternMediaPath").str(), c.written);
  }
  ui_test::SaveScreenshot(media_->GetWidget(), "archive_media_page_disc");

  // A directory destination with neither ArchPath nor BackupPath shows the default, which
  // leaving the page never writes.
  SetGenFlags(0);
  DeleteParSetRegistryValue(0, "Settings", "ArchPath", FALSE);
  DeleteParSetRegistryValue(0, "Settings", "BackupPath", FALSE);
  media_->LoadPageData();
  EXPECT_EQ(media_->FieldText(MediaPage::kPath).str(), "C:\\CX_Arch");
  EXPECT_TRUE(media_->CheckLeavePage(TRUE));
  EXPECT_EQ(Stored("ArchPath").str(), "<none>");
  ui_test::SaveScreenshot(media_->GetWidget(), "archive_media_page_directory");
}

TEST_F(ArchiveMediaPageTest, TypedPathsAreCheckedForTheirDriveAndCharacters) {
  OpenMedia();
  struct Case {
    const char* path;
    bool letterRadio;
    bool valid;
    const char* message;  // part of the message shown, nullptr none
  };
  const Case cases[] = {
      {"D:\\Archive", true, true, nullptr},
      {"d:", true, true, nullptr},
      {"\\\\server\\share\\x", true, true, nullptr},
      {"-:\\Archive", false, true, nullptr},
      {"-:\\Archive", true, false, "has to be a whole folder path"},
      {"Archive", true, false, "has to be a whole folder path"},
      {"D:Archive", true, false, "has to be a whole folder path"},
      {"D:\\Arch|ive", true, false, "Illegal character:  | in the backup path."},
      {"D:\\Arch?ive", true, false, "Illegal character:  ? in the backup path."},
      {"D:\\a:b", true, false, "Illegal character:  : in the backup path."},
      {"D:\\a\"b", true, false, "Illegal character:  \" in the backup path."},
      {"D:\\a<b>", true, false, "Illegal character:  < in the backup path."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    boxes_.texts.clear();
    boxes_.answer = IDOK;
    media_->Radio(c.letterRadio ? MediaPage::kByLetter : MediaPage::kBySerial).SetChecked(TRUE);
    if (c.letterRadio) media_->Radio(MediaPage::kBySerial).SetUnchecked(TRUE);
    else media_->Radio(MediaPage::kByLetter).SetUnchecked(TRUE);
    media_->TypeField(MediaPage::kPath, c.path);
    EXPECT_EQ(media_->Paths().Validate(false, true), c.valid);
    if (c.message) {
      ASSERT_EQ(boxes_.texts.size(), 1u);
      EXPECT_NE(boxes_.texts[0].find(c.message), std::string::npos) << boxes_.texts[0];
    } else {
      EXPECT_TRUE(boxes_.texts.empty());
    }
  }
  media_->Radio(MediaPage::kByLetter).SetChecked(TRUE);

  // OK keeps the asterisk and selects it; Cancel removes it.
  media_->TypeField(MediaPage::kPath, "D:\\Archiv*");
  boxes_.answer = IDOK;
  EXPECT_FALSE(media_->Paths().Validate(false, true));
  EXPECT_EQ(media_->FieldText(MediaPage::kPath).str(), "D:\\Archiv*");
  auto* edit = dynamic_cast<CEdit*>(media_->GetDlgItem(MediaPage::kPath));
  ASSERT_NE(edit, nullptr);
  int from = 0, to = 0;
  edit->GetSel(from, to);
  EXPECT_EQ(from, 9);
  EXPECT_EQ(to, 10);
  boxes_.answer = IDCANCEL;
  EXPECT_FALSE(media_->Paths().Validate(false, true));
  EXPECT_EQ(media_->FieldText(MediaPage::kPath).str(), "D:\\Archiv");
  EXPECT_TRUE(media_->Paths().Validate(false, true));
}

TEST_F(ArchiveMediaPageTest, BadInputKeepsTheStoreAsItWas) {
  OpenMedia();
  SetGenFlags(0);
  WriteParSetRegistryString(0, "Settings", "ArchPath", "D:\\Archive", FALSE);
  WriteParSetRegistryInt(0, "Settings", "ArchiveMediaSize", 650, FALSE);
  media_->LoadPageData();
  ASSERT_TRUE(media_->CheckLeavePage(TRUE));
  const std::string before = DumpStore();
  boxes_.answer = IDOK;
  struct Case {
    int field;
    const char* typed;
  };
  const Case cases[] = {
      {MediaPage::kPath, "D:\\Arch>ive"}, {MediaPage::kPath, "Archive"}, {MediaPage::kSize, "0"}, {MediaPage::kSize, "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    media_->TypeField(c.field, c.typed);
    media_->CheckLeavePage(TRUE);
    EXPECT_EQ(DumpStore(), before);
  }
  // While automatic archiving is planned the page keeps the user until the path is valid.
  JobConfig().Lock().Schedules().Add(JobConfig().NewScheduleRecord(4, 0));
  JobConfig().SaveScheduleRecords(FALSE, FALSE);
  const std::string planned = DumpStore();
  media_->TypeField(MediaPage::kPath, "D:\\Arch>ive");
  EXPECT_FALSE(media_->CheckLeavePage(TRUE));
  EXPECT_EQ(DumpStore(), planned);
  {
    auto view = JobConfig().Lock();
    JobConfig().ReleaseScheduleRecords(view.Schedules());
  }
  JobConfig().SaveScheduleRecords(FALSE, FALSE);
  media_->TypeField(MediaPage::kPath, "D:\\Archive");
  media_->TypeField(MediaPage::kSize, "4400");
  EXPECT_EQ(GetParSetRegistryInt(0, "Settings", "ArchiveMediaSize", 0), 4400);
}

TEST_F(ArchiveMediaPageTest, ARemovableDriveIsFoundAgainByItsFileSystem) {
  const std::string drive = Plug("mnt/one", "1234-ABCD", 0x1234ABCD, "ARCHIVE");
  OpenMedia();
  SetGenFlags(0);
  media_->LoadPageData();
  media_->TypeField(MediaPage::kPath, (drive + "Arch").c_str());
  // The stick's identity is read and stored by its serial number and label.
  EXPECT_EQ(media_->FieldText(MediaPage::kSerialField).str(), std::to_string(0x1234ABCDu));
  EXPECT_EQ(media_->FieldText(MediaPage::kNameField).str(), "ARCHIVE");
  EXPECT_EQ(GetParSetRegistryInt(0, "Settings", "ArchDriveLocSNr", 0), static_cast<int>(0x1234ABCD));
  EXPECT_EQ(Stored("ArchDriveLocName").str(), "ARCHIVE");
  Click(MediaPage::kBySerial);
  EXPECT_TRUE(StoredGenFlags() & archiving::kGenDriveBySerial);
  ASSERT_TRUE(media_->CheckLeavePage(TRUE));
  ui_test::SaveScreenshot(media_->GetWidget(), "archive_media_page_stick");

  // Stored with another letter, the path follows the stick to the letter it has now.
  WriteParSetRegistryString(0, "Settings", "ArchPath", "Q:\\Arch", FALSE);
  media_->LoadPageData();
  EXPECT_EQ(media_->FieldText(MediaPage::kPath).str(), drive + "Arch");

  // Another stick's letter typed while the drive is found by its serial number asks first.
  const std::string other = Plug("mnt/two", "5678-0002", 0x56780002, "OTHER");
  boxes_.texts.clear();
  boxes_.answer = IDNO;
  media_->TypeField(MediaPage::kPath, (other + "Arch").c_str());
  EXPECT_EQ(boxes_.Count("You changed the drive for the archiving directory."), 1);
  // The drive is named as the folder the user knows.
  EXPECT_EQ(boxes_.Count(">" + ScreenPathOf(MyCString(other.substr(0, 3).c_str())).str() + "<"), 1);
  EXPECT_EQ(boxes_.Count("its Serial Number"), 1);

  // A fixed disk is found by its letter: the serial-number choice does not hold.
  fs::create_directories(dir_ / "home/fixed");
  media_->TypeField(MediaPage::kPath, "C:\\fixed");
  media_->Drive().Refresh(true);
  EXPECT_TRUE(media_->Radio(MediaPage::kByLetter).checked);
  EXPECT_FALSE(media_->Radio(MediaPage::kBySerial).checked);
  EXPECT_FALSE(StoredGenFlags() & archiving::kGenDriveBySerial);
}

TEST_F(ArchiveMediaPageTest, TwoDrivesWithTheSameLabelAreNotTakenForTheArchiveDrive) {
  const std::string first = Plug("mnt/a", "AAAA-0001", 0xAAAA0001, "TWIN");
  Plug("mnt/b", "BBBB-0002", 0xBBBB0002, "TWIN");
  const MyCString found = ResolveDriveOfPath(FALSE, TRUE, 0, "TWIN", ' ', (first + "Arch").c_str());
  EXPECT_EQ(found.Left(2), MyCString("-:"));
  sticks_->UnplugLast();
  EXPECT_EQ(ResolveDriveOfPath(FALSE, TRUE, 0, "TWIN", ' ', "Q:\\Arch").str(), first + "Arch");
}

TEST_F(ArchiveMediaPageTest, ControlsFollowTheKindSplittingAndPath) {
  OpenMedia();
  struct Case {
    const char* name;
    unsigned genFlags;
    int mediaPars;
    const char* path;
    bool sizeEnabled, splitEnabled, pathEnabled, burnerEnabled, ftpEnabled, numberingEnabled, startEnabled;
  };
  const Case cases[] = {
      {"folder, split", 0, 0, "D:\\Archive", true, true, true, false, false, true, true},
      {"folder, not split", archiving::kGenNoSizeBound, 0, "D:\\Archive", false, true, true, false, false, true, true},
      {"folder at a drive root", 0, 0, "D:\\", true, true, true, false, false, false, true},
      {"folder, empty path", 0, 0, "", true, true, true, false, false, false, false},
      {"disc", archiving::kGenDiskDestination, 0, "D:\\Archive", false, false, false, true, false, true, true},
      {"disc, size by hand", archiving::kGenDiskDestination, 0x01, "D:\\Archive", true, false, false, true, false, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetGenFlags(c.genFlags);
    WriteParSetRegistryInt(0, "Settings", "ArchiveMediaPars", c.mediaPars, FALSE);
    WriteParSetRegistryString(0, "Settings", "ArchPath", c.path, FALSE);
    WriteParSetRegistryString(0, "Settings", "ExternMediaPath", "E:\\Run", FALSE);
    media_->LoadPageData();
    if (*c.path == 0) media_->TypeField(MediaPage::kPath, "");
    auto enabled = [this](int id) { return media_->GetDlgItem(id)->IsWindowEnabled() != FALSE; };
    EXPECT_EQ(enabled(MediaPage::kSize), c.sizeEnabled);
    EXPECT_EQ(media_->Check(MediaPage::kSplit).IsEnabledByRecord() != FALSE, c.splitEnabled);
    EXPECT_EQ(enabled(MediaPage::kPath), c.pathEnabled);
    EXPECT_EQ(enabled(MediaPage::kBurnerList), c.burnerEnabled);
    EXPECT_EQ(enabled(MediaPage::kFtpList), c.ftpEnabled);
    EXPECT_EQ(media_->Check(MediaPage::kNumbered).IsEnabledByRecord() != FALSE, c.numberingEnabled);
    EXPECT_EQ(enabled(MediaPage::kStart), c.startEnabled);
    // Page 30 asks the same of its Start button.
    EXPECT_EQ(media_->Destination().DiscOrFtp(), (c.genFlags & archiving::kGenDiskDestination) != 0);
  }
  // No burner: choosing CD/DVD is refused and the choice disabled.
  SetGenFlags(0);
  media_->LoadPageData();
  Click(MediaPage::kDisc);
  EXPECT_FALSE(media_->Radio(MediaPage::kDisc).checked);
  EXPECT_FALSE(media_->Radio(MediaPage::kDisc).IsEnabledByRecord());
  EXPECT_EQ(StoredGenFlags() & archiving::kGenDiskDestination, 0u);
}

TEST_F(ArchiveMediaPageTest, FtpWithoutAConfiguredServerSetsTheKindBack) {
  // No server is configured: choosing FTP opens the connections dialog; left without one, the
  // user hears that FTP needs a server and the page is back on the kind it had.
  WriteParSetRegistryString(0, "Settings", "BurnerPseudoDrives", ("stdio:" + (dir_ / "disc.iso")).c_str(), FALSE);
  struct Case {
    const char* name;
    unsigned genFlags;
    int kindBefore;
  };
  for (const Case& c : {Case{"from a folder", 0, MediaPage::kFolder}, Case{"from CD/DVD", archiving::kGenDiskDestination, MediaPage::kDisc}}) {
    SCOPED_TRACE(c.name);
    SetGenFlags(c.genFlags);
    WriteParSetRegistryString(0, "Settings", "ArchPath", "D:\\Archive", FALSE);
    OpenMedia();
    ASSERT_TRUE(media_->Radio(c.kindBefore).checked);
    const std::string before = DumpStore();
    boxes_.texts.clear();
    bool asked = false;
    ui_test::WhenReady([&asked] {
      auto* host = dynamic_cast<platform::ui::WndHostBase*>(QApplication::activeModalWidget());
      auto* dialog = host ? dynamic_cast<pages::FtpConnectionsDialog*>(host->owner()) : nullptr;
      if (!dialog) return false;
      asked = true;
      dialog->SendMessage(WM_COMMAND, IDCANCEL, 0);
      return true;
    });
    Click(MediaPage::kFtp);
    EXPECT_TRUE(asked);
    EXPECT_EQ(boxes_.Count("Without definition of a FTP server, no FTP backups are possible."), 1);
    EXPECT_TRUE(media_->Radio(c.kindBefore).checked);
    EXPECT_FALSE(media_->Radio(MediaPage::kFtp).checked);
    EXPECT_EQ(pages::FtpDestinationChoice::ForArchive().connection, -1);
    EXPECT_EQ(media_->FieldText(MediaPage::kPath).str(), "D:\\Archive");
    EXPECT_FALSE(media_->GetDlgItem(MediaPage::kFtpList)->IsWindowEnabled());
    EXPECT_EQ(DumpStore(), before);
    frame_->DestroyPages();
    frame_.reset();
  }
  DeleteParSetRegistryValue(0, "Settings", "BurnerPseudoDrives", FALSE);
}

TEST_F(ArchiveMediaPageTest, TheBurnerListIsFilledAgainWhenItOpens) {
  // A burner that appears while the page is shown is in the list the next time it opens.
  const std::string first = "stdio:" + (dir_ / "first.iso"), second = "stdio:" + (dir_ / "second.iso");
  WriteParSetRegistryString(0, "Settings", "BurnerPseudoDrives", first.c_str(), FALSE);
  WriteParSetRegistryString(0, "Settings", "BurnerDrive", first.c_str(), FALSE);
  SetGenFlags(archiving::kGenDiskDestination);
  OpenMedia();
  auto* list = dynamic_cast<CComboBox*>(media_->GetDlgItem(MediaPage::kBurnerList));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 1);
  WriteParSetRegistryString(0, "Settings", "BurnerPseudoDrives", (first + ";" + second).c_str(), FALSE);
  QTest::mouseClick(list->GetWidget(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([list] { return list->GetCount() == 2; }));
  // The chosen burner stays chosen; the new one is chosen as the user picks it.
  CString text;
  list->GetLBText(list->GetCurSel(), text);
  EXPECT_EQ(text, first.c_str());
  list->ShowDropDown(FALSE);
  list->SetCurSel(1);
  media_->SendMessage(WM_COMMAND, MAKEWPARAM(MediaPage::kBurnerList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list->GetSafeHwnd()));
  EXPECT_EQ(Stored("BurnerDrive").str(), second);
  for (const char* name : {"BurnerPseudoDrives", "BurnerDrive"}) DeleteParSetRegistryValue(0, "Settings", name, FALSE);
}

TEST_F(ArchiveMediaPageTest, SeveralMediaAskForConsecutiveMediaFirst) {
  OpenMedia();
  for (int answer : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(answer);
    SetGenFlags(archiving::kGenAllDays);
    media_->LoadPageData();
    boxes_.texts.clear();
    boxes_.answer = answer;
    Click(MediaPage::kSeveralMedia);
    EXPECT_EQ(boxes_.Count("you will not get consecutive archive media"), 1);
    EXPECT_EQ(media_->Radio(MediaPage::kSeveralMedia).checked != FALSE, answer == IDOK);
    EXPECT_EQ(StoredGenFlags(), answer == IDOK ? archiving::kGenSeveralMedia : archiving::kGenAllDays);
  }
  // Page 30 shows what was switched on for it.
  EXPECT_TRUE(page_->Radio(CArchivingSourcePage::kDaysNotArchived).checked);
}

TEST_F(ArchiveMediaPageTest, DiscOptionsRoundTripThroughTheirSettings) {
  struct Case {
    std::vector<int> boxes;
    const char* name;
    int pars;           // -1: the value is gone
    const char* stored;  // "<none>": the value is gone
  };
  const Case cases[] = {
      {{ArchiveMediumOptionsDialog::kManualSize}, "Weekly", 0x01, "Weekly"},
      {{ArchiveMediumOptionsDialog::kVerify, ArchiveMediumOptionsDialog::kEject}, "ABCDEFGHIJKLMNOPQ", 0x0A,
       "ABCDEFGHIJKLMNOP"},
      {{ArchiveMediumOptionsDialog::kNoBuffering, ArchiveMediumOptionsDialog::kMultiSession}, "Chronoarchive", 0x30,
       "<none>"},
      {{}, "", -1, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteParSetRegistryValue(0, "Settings", "ArchiveMediaPars", FALSE);
    boxes_.texts.clear();
    ArchiveMediumOptionsDialog dialog(nullptr);
    QTimer::singleShot(0, [&dialog, &c] {
      for (int id : c.boxes) dialog.SendMessage(WM_COMMAND, static_cast<WPARAM>(id), 0);
      dialog.NameEdit().SetWindowText(c.name);
      dialog.OnOK();
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(GetParSetRegistryInt(0, "Settings", "ArchiveMediaPars", -1), c.pars);
    EXPECT_EQ(Stored("ArchiveMediaName").str(), c.stored);
    // Multi session switched on newly warns once and does not count as kept on.
    const bool multi = c.pars > 0 && (c.pars & 0x10);
    EXPECT_EQ(boxes_.Count("Multi session CDs or DVDs"), multi ? 1 : 0);
    EXPECT_FALSE(dialog.multiSessionStaysOn);
  }
  // The next open shows what was stored; verify clears the unbuffered switch; Cancel keeps all.
  WriteParSetRegistryInt(0, "Settings", "ArchiveMediaPars", 0x30, FALSE);
  ArchiveMediumOptionsDialog dialog(nullptr);
  QTimer::singleShot(0, [&dialog] {
    EXPECT_TRUE(dialog.Box(ArchiveMediumOptionsDialog::kMultiSession).checked);
    EXPECT_TRUE(dialog.Box(ArchiveMediumOptionsDialog::kNoBuffering).checked);
    EXPECT_EQ(dialog.NameEdit().GetWindowTextLength(), 13);
    dialog.SendMessage(WM_COMMAND, ArchiveMediumOptionsDialog::kVerify, 0);
    EXPECT_FALSE(dialog.Box(ArchiveMediumOptionsDialog::kNoBuffering).checked);
    ui_test::SaveScreenshot(dialog.GetWidget(), "disc_options_dialog");
    dialog.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(GetParSetRegistryInt(0, "Settings", "ArchiveMediaPars", 0), 0x30);
}

TEST_F(ArchiveMediaPageTest, DiscOptionsDialogAnswersTheLettersOfItsButtons) {
  // Alt with the letter of a button presses it: Help keeps the dialog open, OK stores, Cancel
  // keeps the settings as they were.
  struct Case {
    Qt::Key key;
    int result;
    int stored;
  };
  for (const Case& c : {Case{Qt::Key_O, IDOK, 0x02}, Case{Qt::Key_C, IDCANCEL, -1}}) {
    SCOPED_TRACE(c.result);
    DeleteParSetRegistryValue(0, "Settings", "ArchiveMediaPars", FALSE);
    ui_test::TestApp().helpCalls = 0;
    ArchiveMediumOptionsDialog dialog(nullptr);
    QTimer::singleShot(0, [&dialog, &c] {
      dialog.SendMessage(WM_COMMAND, ArchiveMediumOptionsDialog::kVerify, 0);
      QTest::keyClick(dialog.NameEdit().GetWidget(), Qt::Key_H, Qt::AltModifier);
      EXPECT_EQ(ui_test::TestApp().helpCalls, 1);
      EXPECT_TRUE(dialog.IsWindowVisible());
      QTest::keyClick(dialog.NameEdit().GetWidget(), c.key, Qt::AltModifier);
    });
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(GetParSetRegistryInt(0, "Settings", "ArchiveMediaPars", -1), c.stored);
  }
}

TEST_F(ArchiveMediaPageTest, ARunFromPageThirtyGoesToTheStickThePageChose) {
  const std::string drive = Plug("mnt/stick", "C0DE-0001", 0xC0DE0001, "RUNSTICK");
  TwoJobs();
  OpenMedia();
  media_->TypeField(MediaPage::kPath, (drive + "Archive").c_str());
  Click(MediaPage::kByName);
  boxes_.answer = IDOK;  // the folder on the stick is made
  media_->SwitchToPage(30);
  ui_test::ProcessEvents();
  ASSERT_EQ(frame_->currentPage, 30);
  EXPECT_EQ(Stored("ArchPath").str(), drive + "Archive");
  page_->StartRun(true);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(fs::exists(dir_ / "mnt/stick/Archive"));
  bool archived = false;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "mnt/stick/Archive"))
    archived = archived || e.path().filename() == "a.txt";
  EXPECT_TRUE(archived);
}

TEST_F(ArchiveMediaPageTest, StartOnEitherPageRunsIntoTheFolderTheMediaPageShows) {
  TwoJobs();
  OpenMedia();
  const auto archivedInto = [this](const std::string& folder) {
    return Exists(folder + "/Projects/2008-11-10/a.txt") && Exists(folder + "/Letters/2008-11-12/c.txt");
  };
  // Each day goes again, without the question whether it should.
  SetGenFlags(archiving::kGenAllDays);
  WriteParSetRegistryInt(0, "Settings", "HideDialogs", 1 << CArchivingSourcePage::kOnceOnlyHide, FALSE);
  // Typed and started on this page, twice, with the commit timer never run: each run goes to the
  // folder typed last, and the store holds it.
  for (const char* folder : {"typed1", "typed2"}) {
    SCOPED_TRACE(folder);
    shownLogs_.clear();
    media_->TypeField(MediaPage::kPath, DriveForm(dir_ / folder));
    Click(MediaPage::kStart);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(archivedInto(folder)) << testing::PrintToString(Tree(folder));
    EXPECT_EQ(Stored("ArchPath").str(), DriveForm(dir_ / folder).str());
    EXPECT_NE(Read("logs/CX_ArchiveResult.Log").find("--> " + dir_.path() + "/" + folder), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(dir_ / "medium"));  // the folder stored when the page opened
  // The source page's Start after an edit here (still on this page) takes the edit too.
  shownLogs_.clear();
  media_->TypeField(MediaPage::kPath, DriveForm(dir_ / "typed3"));
  page_->OnStart();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(archivedInto("typed3"));
  // A bad field stops the start with its message; nothing runs and the store keeps the last.
  shownLogs_.clear();
  boxes_.texts.clear();
  boxes_.answer = IDOK;
  media_->TypeField(MediaPage::kPath, DriveForm(dir_ / "bad") + "\\a>b");
  Click(MediaPage::kStart);
  ui_test::ProcessEvents();
  EXPECT_FALSE(page_->RunActive());
  EXPECT_EQ(boxes_.Count("Illegal character:  >"), 1) << testing::PrintToString(boxes_.texts);
  EXPECT_FALSE(fs::exists(dir_ / "bad"));
  EXPECT_EQ(Stored("ArchPath").str(), DriveForm(dir_ / "typed3").str());
  // The program's default, typed over another stored path, is stored as well: the run goes there.
  media_->TypeField(MediaPage::kPath, ArchivePathChecks::kDefaultPath);
  EXPECT_TRUE(media_->CheckLeavePage(TRUE));
  EXPECT_EQ(Stored("ArchPath").str(), ArchivePathChecks::kDefaultPath);
}

}  // namespace
}  // namespace pagetest
