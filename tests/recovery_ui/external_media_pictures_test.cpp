// Pictures of the external media dialogs: the medium's identifier (281) in its modes, the stored
// media list (285) with rows, the scan path (663), and the backup-folder choice with its progress
// window during the search and its tree after it, on a drive and on an FTP server.
#include <fstream>
#include <memory>

#include "base/date_texts.h"
#include "base/text_width.h"
#include "fileio/drive_queries.h"
#include "fileio/server_connection_edit.h"
#include "fileio/server_sessions.h"
#include "platform/volumes/volumes.h"
#include "recovery_dialogs_fixture.h"
#include "recovery_ui/external_media_dialog.h"
#include "recovery_ui/scan_external_media_dialog.h"
#include "recovery_ui/select_backup_directory_dialog.h"
#include "recovery_ui/stored_media_dialog.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "toolkit/progress_dialog.h"
#include "ui/screenshot.h"

namespace recovery_ui_test {
namespace {

// Takes pictures of the external media dialogs and compares them with the stored ones. A timer
// calls `answer` while a dialog is up modally, and that callback prepares the dialog, shoots it
// and closes it. Two tests also measure that dates and times fit their fields and columns, and the
// folder choice is driven through its search by firing its timers by hand. Fonts, text scale, the
// user drive and the FTP access are settings outside the dialogs, so tests set them before a
// dialog opens, and the font and FTP tests put theirs back at the end.
class ExternalMediaPicturesTest : public RecoveryDialogsTest {
 protected:
  void SetUp() override {
    RecoveryDialogsTest::SetUp();
    Open(nullptr, true);
  }
  static void Shoot(QWidget* widget, const std::string& name) {
    // Pending layout and paint events have to run first, or the picture could show an unfinished
    // window.
    ui_test::ProcessEvents();
    const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(widget, name);
    // Only a picture that differs fails the test. Other outcomes of the check are let through.
    EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << name << ": " << shot.details;
  }
  // Shows `dialog` modally, lets `prepare` set it up, takes its picture as `name` and closes it.
  void Picture(CDialog& dialog, const std::string& name, std::function<void(CWnd*)> prepare = nullptr) {
    answer = [&, name, prepare](CWnd* w) {
      if (prepare) prepare(w);
      Shoot(w->GetWidget(), name);
      // Ends the modal loop, without which DoModal in Picture would not return.
      w->SendMessage(WM_CLOSE, 0, 0);
    };
    poll.start();
    dialog.DoModal();
    poll.stop();
    answer = nullptr;
  }
};

// A cut date or time is a wrong one: each field's text in its own font fits inside the field,
// with the layer's default font and with the program's fonts and their calibrated text scale.
TEST_F(ExternalMediaPicturesTest, TheIdentifierShowsItsWholeDateAndTime) {
  struct Case {
    bool programFonts, german;
  };
  // Covers each pairing of font and date language, because both change how much room the text
  // needs.
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SetGermanDateDisplay(c.german);
    ui_test::UseProgramFonts(c.programFonts);
    if (c.programFonts) ASSERT_TRUE(ui_test::TestApp().CalibrateTextWidths());
    else SetTextScaleFactor(1.0);
    // Comes after the font and scale are chosen and before the dialog is built, so its size is
    // worked out from the new values.
    ResetScaleSizeFactor();
    ArchiveMediumRecord medium;
    medium.Index = 3;
    medium.Time = TimeValue(2024, 11, 28, 20, 58, 48, -1);
    ExternalMediaDialog dialog(medium, window.get());
    dialog.Mode = 3;
    std::vector<std::string> cut;
    answer = [&](CWnd* w) {
      auto* d = dynamic_cast<ExternalMediaDialog*>(w);
      ui_test::ProcessEvents();
      // The two fields are of different types, so both are cast to their common base to share one
      // loop.
      for (CDateTimeEdit* field : {static_cast<CDateTimeEdit*>(&d->DateField()), static_cast<CDateTimeEdit*>(&d->TimeField())})
        if (field->TextExtent() > field->TextRoom())
          cut.push_back(field->DisplayText() + ": " + std::to_string(field->TextExtent()) + " > " +
                        std::to_string(field->TextRoom()));
      w->SendMessage(WM_CLOSE, 0, 0);
    };
    poll.start();
    dialog.DoModal();
    poll.stop();
    answer = nullptr;
    // cut.front() is safe on an empty list here, because GoogleTest evaluates the streamed message
    // only when the check fails.
    EXPECT_TRUE(cut.empty()) << (c.programFonts ? "program fonts, " : "default font, ")
                             << (c.german ? "German: " : "") << cut.front();
  }
  // These settings outlive the test, so the defaults are restored for the tests that follow, in
  // the same order as in the loop.
  SetGermanDateDisplay(false);
  ui_test::UseProgramFonts(false);
  SetTextScaleFactor(1.0);
  ResetScaleSizeFactor();
}

TEST_F(ExternalMediaPicturesTest, TheExternalMediaDialogs) {
  for (const int mode : {0, 1, 2, 3, 5}) {
    ArchiveMediumRecord medium;
    medium.Index = 3;
    medium.Time = TimeValue(2024, 11, 21, 10, 0, 0, -1);
    medium.Comment = "stick";
    medium.DatPath = "E:\\Arch";
    ExternalMediaDialog dialog(medium, window.get());
    dialog.Mode = mode;
    // Modes 1 and 5 are pictured with No chosen, the state in which their identifier fields are
    // locked.
    dialog.PresetNo = mode == 1 || mode == 5;
    dialog.DirectoryCount = 12;
    Picture(dialog, "external_media_mode" + std::to_string(mode));
  }

  // Declared before the dialog and therefore destroyed after it, since the dialog holds plain
  // pointers to these records.
  std::vector<std::unique_ptr<ArchiveMediumRecord>> media;
  StoredMediaDialog stored(window.get());
  for (int i = 0; i < 4; ++i) {
    auto m = std::make_unique<ArchiveMediumRecord>();
    m->Index = i + 1;
    m->Time = TimeValue(2024, 11, 21 - i, 10 + i, 0, 0, -1);
    m->Comment = MyCString("Box ") + MyCString(std::to_string(i + 1));
    // The last row, index 4, lies on a server, so the picture shows both kinds of path.
    m->DatPath = i == 3 ? "FTP01:\\box" : "E:\\Arch";
    stored.Rows.push_back(BuildMediumRow(*m));
    // The pointer must be taken before the move below empties `m`. The record itself stays where
    // it is.
    stored.Records.push_back(m.get());
    media.push_back(std::move(m));
  }
  std::vector<std::string> cut;
  Picture(stored, "external_media_stored_list", [&cut](CWnd* w) {
    WDataListBox& list = dynamic_cast<StoredMediaDialog*>(w)->List();
    list.SetSel(1, TRUE);
    // The date and time columns show their cells whole.
    for (const int column : {1, 2})
      if (list.Column(column)->width < list.NeededColumnWidth(column))
        cut.push_back("column " + std::to_string(column) + ": " + std::to_string(list.Column(column)->width) +
                      " < " + std::to_string(list.NeededColumnWidth(column)));
  });
  EXPECT_TRUE(cut.empty()) << cut.front();

  ScanExternalMediaDialog path(window.get());
  path.MediaPath = "E:\\Arch\\";
  Picture(path, "external_media_scan_path");
}

TEST_F(ExternalMediaPicturesTest, TheBackupFolderChoiceWithItsProgressAndItsTree) {
  for (const char* folder : {"medium/Archive 2023", "medium/Stick/Office", "medium/Stick/Home", "medium/Old/Set/Projects"}) {
    fs::create_directories(dir / (std::string(folder) + "/2024-05-24"));
    dir.WriteFile(std::string(folder) + "/2024-05-24/Chronoarchive.txt", "#\r\n");
  }
  // Enough plain folders that the search is still running when the dialog first looks.
  for (int i = 0; i < 3000; ++i) fs::create_directories(dir / ("medium/Plain/Folder " + std::to_string(i)));
  // On a drive of its own: the picture shows no name of the test's folder.
  ASSERT_TRUE(platform::SetUserDrive('E', dir / "medium"));
  // Drive E has just been mapped to the test's folder, so what was cached about drives before must
  // be dropped.
  ResetDriveCaches();
  const std::string medium = "E:\\";
  SelectBackupDirectoryDialog dialog(window.get());
  dialog.path = MyCString(medium);
  bool progressShown = false, treeShown = false;
  answer = [&](CWnd* w) {
    auto* select = dynamic_cast<SelectBackupDirectoryDialog*>(w);
    if (!select) return;
    select->FillTree(MyCString(medium));
    // One look by the dialog at its running search, after which its progress window can be
    // pictured.
    platform::ui::FireTimer(w, SelectBackupDirectoryDialog::kFillTimer);
    if (select->Searching() && select->Progress()) {
      progressShown = true;
      Shoot(select->Progress()->GetWidget(), "external_media_folder_search");
    }
    ASSERT_TRUE(platform::ui::PumpUntil(
        [&] {
          platform::ui::FireTimer(w, SelectBackupDirectoryDialog::kFillTimer);
          return !select->Searching();
        },
        60000));
    // More than the root alone: at least one folder leading to backups was listed.
    treeShown = select->Tree().GetCount() > 1;
    Shoot(w->GetWidget(), "external_media_folder_tree");
    Command(w, IDCANCEL);
  };
  poll.start();
  dialog.DoModal();
  poll.stop();
  EXPECT_TRUE(progressShown) << "the search had ended before the dialog first looked: no picture of its progress";
  EXPECT_TRUE(treeShown);
}

TEST_F(ExternalMediaPicturesTest, TheBackupFolderChoiceOnAServer) {
  InstallTestFtpAccess();
  FtpServer server;
  ASSERT_TRUE(server.Start()) << server.error();
  for (const char* folder : {"Archive 2023", "Stick/Office", "Stick/Home", "Old/Set/Projects"}) {
    const fs::path day = fs::path(server.root()) / folder / "2024-05-24";
    fs::create_directories(day);
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // server lists it.
    std::ofstream(day / "Chronoarchive.txt") << "#\r\n";
  }
  fs::create_directories(fs::path(server.root()) / "Plain/Folder");
  ServerConnection c;
  // Must equal the dialog's `connection` set below, which is how the dialog finds this server.
  c.number = 1;
  c.name = "Backup server";
  c.address = server.address().c_str();
  c.user = server.user().c_str();
  c.password = server.password().c_str();
  c.plainFtpAllowed = TRUE;
  ReplaceServerConnections({c});
  SelectBackupDirectoryDialog dialog(window.get());
  dialog.connection = 1;
  std::string shown;
  answer = [&](CWnd* w) {
    auto* select = dynamic_cast<SelectBackupDirectoryDialog*>(w);
    if (!select) return;
    // The base dialog's timer 4 starts the search of the server.
    platform::ui::FireTimer(w, 4);
    ASSERT_TRUE(platform::ui::PumpUntil(
        [&] {
          // The timer is fired only while the search runs, so it is not sent again once the search
          // has ended.
          if (select->Searching()) platform::ui::FireTimer(w, SelectBackupDirectoryDialog::kFillTimer);
          return !select->Searching();
        },
        60000));
    CTreeCtrl& tree = select->Tree();
    // Goes through the first level below the root only. "Archive 2023" holds its date directory
    // directly and "Plain" has no backups, which leaves "Old Stick".
    for (HTREEITEM item = tree.GetChildItem(tree.GetRootItem()); item; item = tree.GetNextSiblingItem(item))
      shown += (shown.empty() ? "" : " ") + MyCString(tree.GetItemText(item)).str();
    Shoot(w->GetWidget(), "external_media_folder_tree_server");
    Command(w, IDCANCEL);
  };
  poll.start();
  dialog.DoModal();
  poll.stop();
  EXPECT_EQ(shown, "Old Stick");
  // The sessions are closed while the server still runs and before the FTP access they use is
  // taken away.
  CloseThreadFTP();
  CloseFTP();
  SetFtpFileAccess(nullptr);
}

}  // namespace
}  // namespace recovery_ui_test
