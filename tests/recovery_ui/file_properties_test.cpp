// File Properties on the recovery fixture's backups: the versions of a file, the location of the
// chosen one, and Recover restoring that version alone; the periods' rows and the Load question.
// Load reads the older database parts once; a file gone from a rebuilt index is said, not shown.
#include "recovery_dialogs_fixture.h"
#include "pipeline/copy_run_database.h"
#include "recovery_ui/file_properties_dialog.h"
#include "recovery_ui/recovery_settings_dialog.h"
#include "ui/gui_test.h"

namespace recovery_ui_test {
namespace {

using ui_test::TextOf;

class FilePropertiesTest : public RecoveryDialogsTest {
 protected:
  static std::vector<std::string> Dates(FilePropertiesDialog* p) {
    std::vector<std::string> rows;
    for (int line = 0; line < p->Versions().GetCount(); ++line) rows.push_back(p->Versions().CellText(line, 0).str());
    return rows;
  }
  static bool Shown(CWnd* dialog, int id) { return dialog->GetDlgItem(id)->IsWindowVisible() != FALSE; }
  int PartOfToday() const { return GetDataBasePartIndex(TimeValue(2024, 5, 30, 12, 0, 0, -1)); }

  // One file, a.txt, backed up in winter and in spring: the two versions lie in two database
  // parts, and the spring part's record says the file exists since the winter.
  static constexpr const char* kWinter = "alpha in winter";
  void WriteWinterAndSpring(bool winterPart) {
    const std::string dest = dir / "dest";
    const DateValue dates[] = {DateValue(2024, 2, 14), DateValue(2024, 5, 10)};
    const std::string contents[] = {kWinter, "alpha in spring"};
    CopyRunDatabase db;
    db.Job().sourcePath = rectest::kSource;
    db.Roots().Add(MyCString(rectest::kSource));
    db.Run().runStart = TimeValue(2024, 5, 10, 21, 0, 0, -1);
    db.Run().backupDate = db.Run().copyDate = db.Job().lastCopyDoneDate = dates[1];
    FileRecord* r = db.Files().NewRecord(MyCString("C:\\Data\\a.txt"), 0, static_cast<LONGLONG>(contents[1].size()));
    r->flags |= FR_FOUND;
    r->SetPresenceHistory(MyCString("?240214-240510"));
    for (size_t i = 0; i < 2; ++i) {
      auto* d = new BackupDateRecord();
      d->date = dates[i];
      d->flags = i == 0 ? BD_FULL_BACKUP : 0;
      d->volume = 1;
      db.Dates().Append(d);
      const std::string stored = dir.WriteFile("dest/" + rectest::Iso(dates[i]) + "/a.txt", contents[i]);
      const time_t t = TimeValue(dates[i].GetYear(), dates[i].GetMonth(), dates[i].GetDay(), 8, 0, 0, -1).GetTime();
      rectest::SetTimes(stored, t);
      VersionRecord* v = NewVersionRecord(r->GetPool());
      v->state = VS_STORED;
      v->fileTime = TimeValue(t);
      v->backupDate = dates[i];
      v->zipPart = -1;
      r->AddVersion(v);
    }
    const int part = GetDataBasePartIndex(dates[winterPart ? 0 : 1]);
    ASSERT_TRUE(db.WriteDataBase(DriveForm(dest) + "\\" + MakeDataBaseFileName(part), part));
  }
};

TEST_F(FilePropertiesTest, AnOlderVersionChosenThereComesBackAlone) {
  OpenOn(2, false);
  const std::string out = DriveForm(dir / "older").str();
  std::vector<std::string> rows;
  std::string name, location;
  answer = [&](CWnd* w) {
    if (auto* p = dynamic_cast<FilePropertiesDialog*>(w)) {
      name = TextOf(p, FilePropertiesDialog::kName);
      WDataListBox& list = p->Versions();
      for (int line = 0; line < list.GetCount(); ++line) rows.push_back(list.CellText(line, 0).str());
      // The older of the two versions (rows are newest first).
      for (int line = 0; line < list.GetCount(); ++line)
        if (list.GetItemNumber(line) == 1) list.SetCurSel(line);
      p->SendMessage(WM_USER + 24, 0, 0);
      location = TextOf(p, FilePropertiesDialog::kLocation);
      Command(p, FilePropertiesDialog::kRecover);
    } else if (auto* s = dynamic_cast<RecoverySettingsDialog*>(w)) {
      // One version: the copy choices are not offered.
      EXPECT_FALSE(s->IsEnabled(RecoverySettingsDialog::kOldest));
      Command(s, RecoverySettingsDialog::kOtherRadio);
      Type(s, RecoverySettingsDialog::kOtherPath, out);
      Command(s, IDOK);
    }
  };
  poll.start();
  window->SendMessage(WM_COMMAND, MAKEWPARAM(3876, BN_CLICKED), 0);
  ASSERT_EQ(name, "a.txt");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], rectest::Iso(rectest::Dates()[1]));
  EXPECT_EQ(rows[1], rectest::Iso(rectest::Dates()[0]));
  EXPECT_NE(location.find(rectest::Iso(rectest::Dates()[0])), std::string::npos) << location;
  EXPECT_EQ(location.substr(location.size() - 6), "/a.txt");  // shown as a Linux path
  EXPECT_TRUE(Armed(kTimerRecoverForced));
  RecoverAfter([this] { Fire(kTimerRecoverForced); });
  EXPECT_EQ(rectest::ReadTree(dir / "older"), (rectest::SourceState{{"a.txt", "alpha one"}}));
  EXPECT_TRUE(window->Commands().recover.LastOutcome().Success());
}

TEST_F(FilePropertiesTest, ThePeriodsListKeepsTwoToFourRowsAndTheQuestionOnlyWhenOlderPartsMayHoldVersions) {
  OpenOn(2, false);
  struct Case {
    const char* file;
    size_t periods;
  };
  // old.txt existed once; a.txt through all three dates.
  for (const Case& c : {Case{"C:\\Data\\old.txt", 1}, Case{"C:\\Data\\a.txt", 1}}) {
    SCOPED_TRACE(c.file);
    FilePropertiesDialog dialog(*window, c.file);
    int delta = 1, periods = -1;
    bool older = true, loadShown = true;
    answer = [&](CWnd* w) {
      auto* p = dynamic_cast<FilePropertiesDialog*>(w);
      delta = p->HeightDelta();
      periods = dynamic_cast<CListBox*>(p->GetDlgItem(FilePropertiesDialog::kPeriods))->GetCount();
      older = p->OlderVersionsPossible();
      loadShown = p->GetDlgItem(FilePropertiesDialog::kLoad)->IsWindowVisible() != FALSE;
      Command(p, FilePropertiesDialog::kClose);
    };
    poll.start();
    dialog.DoModal();
    poll.stop();
    EXPECT_EQ(periods, static_cast<int>(c.periods));
    EXPECT_LT(delta, 0);  // one period: the rows of two, two rows fewer than four
    EXPECT_FALSE(older);
    EXPECT_FALSE(loadShown);
  }
}

TEST_F(FilePropertiesTest, LoadReadsTheOlderPartsOnceAndTheirVersionsComeBack) {
  WriteWinterAndSpring(false);
  Open(&lists, true);
  window->SetDialogs(&dialogs);
  window->InUse = true;
  // The browser has read the current part only; the winter part lies beside it unread.
  WriteWinterAndSpring(true);
  window->Work().State().ScannedFirstPart = window->Work().State().ScannedLastPart = PartOfToday();
  const std::string out = DriveForm(dir / "winter").str();
  std::vector<std::string> before, afterLoad, afterSecond;
  bool olderBefore = false, olderAfter = true, loadShownAfter = true, loadEnabled = true, secondScan = true;
  long long readByLoad = -1, readBySecond = -1;
  answer = [&](CWnd* w) {
    if (auto* p = dynamic_cast<FilePropertiesDialog*>(w)) {
      before = Dates(p);
      olderBefore = p->OlderVersionsPossible() && Shown(p, FilePropertiesDialog::kLoad) &&
                    Shown(p, FilePropertiesDialog::kQuestion);
      const long long added = window->Work().Index().Read().VersionsAdded();
      Command(p, FilePropertiesDialog::kLoad);
      loadEnabled = p->GetDlgItem(FilePropertiesDialog::kLoad)->IsWindowEnabled() != FALSE;
      ASSERT_TRUE(platform::ui::PumpUntil([&] { return !window->Work().State().InternalScanRunning; }, 120000));
      ASSERT_TRUE(platform::ui::IsTimerArmed(p->GetSafeHwnd(), FilePropertiesDialog::kLoadWatchTimer));
      platform::ui::FireTimer(p, FilePropertiesDialog::kLoadWatchTimer);
      afterLoad = Dates(p);
      readByLoad = window->Work().Index().Read().VersionsAdded() - added;
      olderAfter = p->OlderVersionsPossible();
      loadShownAfter = Shown(p, FilePropertiesDialog::kLoad) || Shown(p, FilePropertiesDialog::kQuestion);
      // Load again (its key still reaches it): the parts are read, nothing is read twice.
      Command(p, FilePropertiesDialog::kLoad);
      secondScan = window->Work().State().InternalScanRunning;
      ASSERT_TRUE(platform::ui::PumpUntil([&] { return !window->Work().State().InternalScanRunning; }, 120000));
      platform::ui::FireTimer(p, FilePropertiesDialog::kLoadWatchTimer);
      afterSecond = Dates(p);
      readBySecond = window->Work().Index().Read().VersionsAdded() - added - readByLoad;
      // The winter version, found by the Load, restored alone.
      for (int line = 0; line < p->Versions().GetCount(); ++line)
        if (p->Versions().CellText(line, 0).str() == "2024-02-14") p->Versions().SetCurSel(line);
      Command(p, FilePropertiesDialog::kRecover);
    } else if (auto* s = dynamic_cast<RecoverySettingsDialog*>(w)) {
      Command(s, RecoverySettingsDialog::kOtherRadio);
      Type(s, RecoverySettingsDialog::kOtherPath, out);
      Command(s, IDOK);
    }
  };
  poll.start();
  window->Model().ShowTreeItem(std::string(rectest::kSource) + "\\");
  window->SendMessage(WM_COMMAND, MAKEWPARAM(3876, BN_CLICKED), 0);
  EXPECT_EQ(before, (std::vector<std::string>{"2024-05-10"}));
  EXPECT_TRUE(olderBefore);
  EXPECT_FALSE(loadEnabled);
  EXPECT_EQ(afterLoad, (std::vector<std::string>{"2024-05-10", "2024-02-14"}));
  EXPECT_EQ(readByLoad, 1);
  EXPECT_FALSE(olderAfter);
  EXPECT_FALSE(loadShownAfter);
  EXPECT_FALSE(secondScan);
  EXPECT_EQ(afterSecond, afterLoad);
  EXPECT_EQ(readBySecond, 0);
  ASSERT_TRUE(Armed(kTimerRecoverForced));
  RecoverAfter([this] { Fire(kTimerRecoverForced); });
  EXPECT_EQ(rectest::ReadTree(dir / "winter"), (rectest::SourceState{{"a.txt", kWinter}}));
  EXPECT_TRUE(window->Commands().recover.LastOutcome().Success());
}

// The index is read again from scratch while File Properties is open (the backups were
// removed meanwhile): Load looks the file up by its path, says that it is gone and closes; a
// version chosen before the rebuild no longer names anything, and Recover restores nothing.
TEST_F(FilePropertiesTest, AFileGoneFromTheRebuiltIndexIsSaidAndNothingIsRestored) {
  struct Case {
    const char* name;
    int button;
    bool message;
  } cases[] = {
      {"Load", FilePropertiesDialog::kLoad, true},
      {"Recover", FilePropertiesDialog::kRecover, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenOn(2, false);
    const size_t boxesBefore = boxes.texts.size();
    std::string location = "unset";
    answer = [&](CWnd* w) {
      auto* p = dynamic_cast<FilePropertiesDialog*>(w);
      if (!p) return;
      fs::remove_all(dir / "dest");
      window->Commands().scans.RescanAndRefresh();
      ASSERT_TRUE(platform::ui::PumpUntil([&] { return !window->Work().State().InternalScanRunning; }, 120000));
      Fire(kTimerSupervision);
      p->SendMessage(WM_USER + 24, 0, 0);  // the row chosen again: its version is no more
      location = TextOf(p, FilePropertiesDialog::kLocation);
      Command(p, c.button);
      if (c.button == FilePropertiesDialog::kLoad) {
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return !window->Work().State().InternalScanRunning; }, 120000));
        platform::ui::FireTimer(p, FilePropertiesDialog::kLoadWatchTimer);
      }
    };
    poll.start();
    // Returns once the dialog has closed.
    window->SendMessage(WM_COMMAND, MAKEWPARAM(3876, BN_CLICKED), 0);
    poll.stop();
    ui_test::ProcessEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(location, "");
    std::vector<std::string> said(boxes.texts.begin() + static_cast<std::ptrdiff_t>(boxesBefore), boxes.texts.end());
    if (c.message) {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_NE(said[0].find("C:\\Data\\a.txt"), std::string::npos) << said[0];
      EXPECT_NE(said[0].find("no longer"), std::string::npos) << said[0];
    } else {
      EXPECT_TRUE(said.empty());
    }
    if (Armed(kTimerRecoverForced)) Fire(kTimerRecoverForced);
    ui_test::ProcessEvents();
    EXPECT_NE(window->Work().Operations().Type(), kOpPreparation);
    EXPECT_FALSE(window->Work().Operations().PreparationRunning);
    window.reset();
    fs::remove_all(dir / "dest");
  }
}

}  // namespace
}  // namespace recovery_ui_test
