// Scan External Media from the browser window with the program's dialogs: the path (663), the
// scan on its own thread, the medium's identifier (281) and the rescan question asked from the
// scan thread; the medium's dates then show in the version list and the media list keeps it.
#include <QTest>

#include "recovery_dialogs_fixture.h"
#include "recovery_ui/external_media_dialog.h"
#include "recovery_ui/scan_external_media_dialog.h"
#include "ui/gui_test.h"

namespace recovery_ui_test {
namespace {

using ui_test::TextOf;

class ExternalScanWindowTest : public RecoveryDialogsTest {
 protected:
  void SetUp() override {
    RecoveryDialogsTest::SetUp();
    // The backups lie only on the stick, as the archiving leaves them: each date directory with
    // the database. The destination is empty.
    const fs::path job = fs::path(dir / "stick") / "Data";
    rectest::WriteBackups(job.string(), false);
    for (const auto& e : fs::directory_iterator(job)) {
      if (!e.is_regular_file()) continue;
      for (const auto& d : fs::directory_iterator(job))
        if (d.is_directory()) fs::copy_file(e.path(), d.path() / e.path().filename());
      fs::remove(e.path());
    }
    fs::create_directories(dir / "dest");
    Open(&lists, true);
    window->SetDialogs(&dialogs);
    window->InUse = true;
  }
  void WriteLabel(int id) {
    dir.WriteFile("stick/ArchMark.dat", "#0 Chronoarchive Archive Media\r\nMediaID: " + std::to_string(id) +
                                            "\r\nTime:    2024-05-26 18:00:00\r\nComment: stick\r\n");
  }
  // Scan External Media on `path`; the dialogs of 281 answered with Yes or No (and a comment
  // typed with Yes in modes 0 and 1).
  void Scan(const std::string& path, bool yes) {
    modes.clear();
    answer = [&, path, yes](CWnd* w) {
      if (dynamic_cast<ScanExternalMediaDialog*>(w)) {
        Type(w, ScanExternalMediaDialog::kPath, path);
        Command(w, IDOK);
        return;
      }
      if (auto* id = dynamic_cast<ExternalMediaDialog*>(w)) {
        modes.push_back(id->Mode);
        Command(w, yes ? ExternalMediaDialog::kYes : ExternalMediaDialog::kNo);
        if (yes && id->Mode != 5) Type(w, ExternalMediaDialog::kComment, "my stick");
        Command(w, IDOK);
      }
    };
    poll.start();
    window->Commands().media.ScanExternal();
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !window->Work().State().ExternalScanRunning; }, 120000));
    ui_test::ProcessEvents();
    Fire(kTimerSupervision);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return window->Work().Operations().Type() == kOpNone; }, 120000));
    poll.stop();
  }
  std::string StoredComment(int k) {
    MyCString key;
    key.Format("Media\\M%03d", k);
    return GetAppRegistryString(key, "Comment", "<none>").str();
  }
  int Kinds(size_t date) {
    window->Model().ShowTreeItem(std::string(rectest::kSource) + "\\");
    for (const VersionRow& row : lists.versions)
      if (row.Date == DayFromTime(rectest::Dates()[date])) return row.Kinds;
    return 0;
  }
  std::vector<int> modes;
};

TEST_F(ExternalScanWindowTest, AScannedStickIsNamedStoredAndShowsItsDates) {
  const std::string stick = DriveForm(dir / "stick").str();
  EXPECT_EQ(Kinds(0), 0);
  Scan(stick, true);
  EXPECT_EQ(modes, std::vector<int>{0});
  EXPECT_EQ(StoredComment(0), "my stick");
  EXPECT_EQ(StoredComment(1), "<none>");
  for (size_t d = 0; d < rectest::Dates().size(); ++d) EXPECT_EQ(Kinds(d), 2) << d;
  EXPECT_TRUE(window->Controls().Button(kIdScan).IsWindowEnabled());

  // The same content again: the medium was loaded before.
  Scan(stick, true);
  EXPECT_EQ(modes, std::vector<int>{1});
  EXPECT_EQ(StoredComment(1), "<none>");
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
}

TEST_F(ExternalScanWindowTest, AStickKnownByItsLabelIsReadAgainOnlyWhenTheUserSaysSo) {
  const std::string stick = DriveForm(dir / "stick").str();
  WriteLabel(4711);
  Scan(stick, true);
  ASSERT_EQ(modes, std::vector<int>{0});
  ASSERT_EQ(StoredComment(0), "my stick");
  // No: the scan ends before it reads anything; the stored medium stays as it was.
  Scan(stick, false);
  EXPECT_EQ(modes, std::vector<int>{5});
  EXPECT_EQ(StoredComment(0), "my stick");
  EXPECT_EQ(StoredComment(1), "<none>");
  EXPECT_FALSE(window->Work().Operations().WorkerDialogOpen);
  // Yes: read again under a new number, replacing the old record.
  Scan(stick, true);
  EXPECT_EQ(modes, std::vector<int>{5});
  EXPECT_EQ(StoredComment(1), "<none>");
  EXPECT_EQ(StoredComment(0), "stick");  // the label's identifier, confirmed as it stood
  EXPECT_EQ(Kinds(0), 2);
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
}

TEST_F(ExternalScanWindowTest, APathWithoutBackupsSaysSoAndKeepsNothing) {
  fs::create_directories(dir / "empty");
  const struct {
    const char* folder;
    const char* message;
  } cases[] = {{"empty", "No Chronoarchive file found in the specified path on the media."},
               {"missing", "Drive not ready or path does not exist."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    boxes.texts.clear();
    Scan(DriveForm(dir / c.folder).str(), true);
    EXPECT_TRUE(modes.empty());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], c.message);
    EXPECT_EQ(StoredComment(0), "<none>");
    EXPECT_TRUE(window->Controls().Button(kIdScan).IsWindowEnabled());
  }
}

// With no path stored yet, the path Scan External Media opens with is a folder of this system in
// its Linux form, not a drive letter that names nothing here.
TEST_F(ExternalScanWindowTest, TheFirstScanOffersAFolderInItsLinuxForm) {
  std::string shown = "<no dialog>";
  answer = [&](CWnd* w) {
    if (!dynamic_cast<ScanExternalMediaDialog*>(w)) return;
    shown = TextOf(w, ScanExternalMediaDialog::kPath);
    Command(w, IDCANCEL);
  };
  poll.start();
  window->Commands().media.ScanExternal();
  poll.stop();
  EXPECT_EQ(shown.rfind('/', 0), 0u) << shown;
  EXPECT_EQ(shown.find(':'), std::string::npos) << shown;
  EXPECT_FALSE(window->Work().State().ExternalScanRunning);
}

}  // namespace
}  // namespace recovery_ui_test
