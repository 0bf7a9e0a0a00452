// The recovery settings dialog alone: its presets from the browser's choices and the job, what
// it stores and when, its sizes by list mode, and the destination check.
#include "recovery_dialogs_fixture.h"
#include "recovery_ui/overwrite_query_dialog.h"
#include "recovery_ui/recovery_settings_dialog.h"
#include "platform/ui/list_box.h"
#include "settings/job_configuration.h"
#include "settings/registry_keys.h"

namespace recovery_ui_test {
namespace {

class SettingsDialogTest : public RecoveryDialogsTest {
 protected:
  void SetUp() override {
    RecoveryDialogsTest::SetUp();
    Open(nullptr, true);
  }
  // Shows the dialog for `q`; `act` plays the user. The dialog's result.
  INT_PTR Show(RecoverySettingsQuestion& q, const std::function<void(RecoverySettingsDialog&)>& act) {
    RecoverySettingsDialog dialog(q, window.get());
    answer = [&](CWnd* w) { act(*dynamic_cast<RecoverySettingsDialog*>(w)); };
    poll.start();
    const INT_PTR result = dialog.DoModal();
    poll.stop();
    return result;
  }
  static int StoredFlags() { return GetAppRegistryInt(MakePathName(0), "Flags", -1); }
};

TEST_F(SettingsDialogTest, ClearingWriteProtectionIsPresetForReadOnlyUnpackedBackupsAndStoredOnlyWhenItChanges) {
  struct Case {
    const char* name;
    bool withJob;
    int zip, readOnly, chosen, unprotect;
    bool checked;
  };
  const Case cases[] = {
      {"no job", false, 0, 0, 0, 0, true},
      {"read-only unpacked copies", true, 0, 1, 0, 0, true},
      {"read-only ZIP parts", true, 1, 1, 0, 1, false},
      {"writable copies", true, 0, 0, 0, 1, false},
      {"the user chose to keep it", true, 0, 1, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    job.ZipPacking = c.zip;
    job.ReadOnlyCopies = c.readOnly;
    job.RecoveryUnprotectSet = c.chosen;
    job.RecoveryUnprotect = c.unprotect;
    DeleteAppRegistryValue(MakePathName(0), "Flags", FALSE);
    RecoverySettingsQuestion q;
    q.OriginalPath = "C:\\Data";
    q.Job = c.withJob ? &job : nullptr;
    bool checked = !c.checked;
    EXPECT_EQ(Show(q, [&](RecoverySettingsDialog& d) {
                checked = d.Checked(RecoverySettingsDialog::kUnprotect);
                Command(&d, IDOK);
              }),
              IDOK);
    EXPECT_EQ(checked, c.checked);
    EXPECT_EQ(q.RemoveWriteProtection, c.checked);
    if (!c.withJob) {
      EXPECT_EQ(StoredFlags(), -1);
      continue;
    }
    // Confirmed: the choice is the job's now, stored even when it equals the preset...
    EXPECT_EQ(job.RecoveryUnprotectSet, 1);
    EXPECT_EQ(job.RecoveryUnprotect, c.checked ? 1 : 0);
    EXPECT_EQ(StoredFlags() == -1, c.chosen == 1 && c.unprotect == (c.checked ? 1 : 0));
    // ...and not written again when confirmed unchanged.
    DeleteAppRegistryValue(MakePathName(0), "Flags", FALSE);
    Show(q, [&](RecoverySettingsDialog& d) { Command(&d, IDOK); });
    EXPECT_EQ(StoredFlags(), -1);
  }
}

TEST_F(SettingsDialogTest, TheOptionsStartFromTheBrowserAndAForcedVersionLeavesTheCopyChoiceAlone) {
  struct Case {
    bool forced, oldest, dayOnly, otherDate;
    bool oldestChecked, oldestEnabled, dayChecked, dayEnabled;
  };
  const Case cases[] = {
      {false, true, true, true, true, true, true, true},
      {false, false, false, false, false, true, false, false},
      {true, true, true, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    RecoverySettingsQuestion q;
    q.Forced = c.forced;
    q.OldestMedia = c.oldest;
    q.SelectedDayOnly = c.dayOnly;
    q.OtherDateChosen = c.otherDate;
    q.AppendDate = true;
    Show(q, [&](RecoverySettingsDialog& d) {
      EXPECT_EQ(d.Checked(RecoverySettingsDialog::kOldest), c.oldestChecked);
      EXPECT_EQ(d.IsEnabled(RecoverySettingsDialog::kOldest), c.oldestEnabled);
      EXPECT_EQ(d.Checked(RecoverySettingsDialog::kDayOnly), c.dayChecked);
      EXPECT_EQ(d.IsEnabled(RecoverySettingsDialog::kDayOnly), c.dayEnabled);
      EXPECT_TRUE(d.Checked(RecoverySettingsDialog::kAppendDate));
      // Overwriting protected files follows overwriting at all, and comes back as it was left.
      EXPECT_FALSE(d.IsEnabled(RecoverySettingsDialog::kProtected));
      Command(&d, RecoverySettingsDialog::kOverwrite);
      EXPECT_TRUE(d.IsEnabled(RecoverySettingsDialog::kProtected));
      Command(&d, RecoverySettingsDialog::kProtected);
      Command(&d, RecoverySettingsDialog::kOverwrite);
      EXPECT_FALSE(d.Checked(RecoverySettingsDialog::kProtected));
      EXPECT_FALSE(d.IsEnabled(RecoverySettingsDialog::kProtected));
      Command(&d, RecoverySettingsDialog::kOverwrite);
      EXPECT_TRUE(d.Checked(RecoverySettingsDialog::kProtected));
      Command(&d, IDOK);
    });
    EXPECT_TRUE(q.OverwriteAll);
    EXPECT_TRUE(q.OverwriteProtected);
    // A forced version keeps the browser's copy choices as they were.
    EXPECT_EQ(q.OldestMedia, c.forced ? c.oldest : c.oldestChecked);
  }
}

TEST_F(SettingsDialogTest, TheListsDecideTheHeightAndHowFarItGrows) {
  const std::vector<std::string> older = {"C:\\Data\\old.txt"}, newer = {"C:\\Data\\new.txt", "C:\\Data\\d.txt"};
  struct Case {
    int mode;
    const std::vector<std::string>* newerList;
    int firstCount, firstHelp;
    bool secondShown;
  };
  const Case cases[] = {{0, nullptr, 0, 2772, false}, {1, &newer, 2, 2772, false}, {1, nullptr, 1, 2773, false},
                        {2, &newer, 2, 2772, true}};
  // The list frame of the layout is 275 pixels high; without lists the window loses it and 10
  // pixels more, keeping the buttons below the option rows.
  const int frameHeight = 275;
  int fullHeight = 0;
  for (const Case& c : {cases[3], cases[0], cases[1], cases[2]}) {
    SCOPED_TRACE(c.mode);
    RecoverySettingsQuestion q;
    q.ListMode = c.mode;
    q.OlderOnly = &older;
    q.NewerOnly = c.newerList;
    Show(q, [&](RecoverySettingsDialog& d) {
      if (c.mode == 2) fullHeight = d.MinTrackHeight;
      const int expected =
          c.mode == 0 ? fullHeight - frameHeight - 10 : c.mode == 1 ? fullHeight - frameHeight / 2 : fullHeight;
      EXPECT_EQ(d.MinTrackHeight, expected);
      EXPECT_EQ(d.MaxTrackHeight, c.mode == 0 ? expected : std::min(expected + 400, 900));
      auto* first = dynamic_cast<CListBox*>(d.GetDlgItem(RecoverySettingsDialog::kFirstList));
      EXPECT_EQ(first->GetCount(), c.firstCount);
      EXPECT_EQ(first->IsWindowVisible() != FALSE, c.mode != 0);
      EXPECT_EQ(d.FirstListHelp(), c.firstHelp);
      EXPECT_EQ(d.GetDlgItem(RecoverySettingsDialog::kSecondList)->IsWindowVisible() != FALSE, c.secondShown);
      Command(&d, IDCANCEL);
    });
  }
}

TEST_F(SettingsDialogTest, ABadOtherFolderKeepsTheDialogAndTheTypedFolderIsKeptEvenOnCancel) {
  const std::string good = DriveForm(dir / "restored").str();
  const char* const bad[] = {"", "relative\\dir", "C:\\bad|name", "[NoSuchServer]\\x"};
  for (const char* path : bad) {
    SCOPED_TRACE(path);
    RecoverySettingsQuestion q;
    q.OriginalPath = "C:\\Data";
    boxes.texts.clear();
    EXPECT_EQ(Show(q, [&](RecoverySettingsDialog& d) {
                Command(&d, RecoverySettingsDialog::kOtherRadio);
                Type(&d, RecoverySettingsDialog::kOtherPath, path);
                Command(&d, IDOK);
                // Refused: still open, the field as typed.
                EXPECT_TRUE(d.IsWindowVisible());
                CString field;
                d.GetDlgItem(RecoverySettingsDialog::kOtherPath)->GetWindowText(field);
                EXPECT_EQ(field.str(), path);
                Command(&d, IDCANCEL);
              }),
              IDCANCEL);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("Destination Path"), std::string::npos) << boxes.texts[0];
    EXPECT_TRUE(q.Destination.IsEmpty());
    EXPECT_EQ(GetAppRegistryString("Settings", "NewRestorePath", "x").str(), path);
  }
  RecoverySettingsQuestion q;
  q.OriginalPath = "C:\\Data";
  EXPECT_EQ(Show(q, [&](RecoverySettingsDialog& d) {
              Command(&d, RecoverySettingsDialog::kOtherRadio);
              Type(&d, RecoverySettingsDialog::kOtherPath, good);
              Command(&d, IDOK);
            }),
            IDOK);
  EXPECT_EQ(q.Destination.str(), good);
  EXPECT_FALSE(RecoverToOriginalPath());
  // The next restore starts on the other folder.
  Show(q, [&](RecoverySettingsDialog& d) {
    EXPECT_TRUE(d.Checked(RecoverySettingsDialog::kOtherRadio));
    EXPECT_EQ(d.OtherPath.str(), good);
    Command(&d, RecoverySettingsDialog::kOriginalRadio);
    Command(&d, IDOK);
  });
  EXPECT_EQ(q.Destination.str(), "C:\\Data");
  EXPECT_TRUE(RecoverToOriginalPath());
}

// Return clicks the button drawn as the default one and Esc cancels, wherever the keyboard is
// when the dialog opens (here a radio button, which Return does not click).
TEST_F(SettingsDialogTest, ReturnClicksTheDefaultButtonAndEscCancelsFromTheControlThatHasTheKeyboard) {
  const auto press = [this](CDialog& dialog, Qt::Key key) {
    std::string focused = "none";
    answer = [&](CWnd*) {
      QWidget* focus = dialog.GetWidget()->focusWidget();
      if (auto* host = dynamic_cast<platform::ui::WndHostBase*>(focus); host && host->owner())
        focused = std::to_string(host->owner()->GetDlgCtrlID());
      QTest::keyClick(focus ? focus : dialog.GetWidget(), key);
      // A key that ended nothing leaves the dialog to Cancel.
      if (dialog.GetResult() == 0) Command(&dialog, IDCANCEL);
    };
    poll.start();
    const INT_PTR result = dialog.DoModal();
    poll.stop();
    answered.clear();
    return std::make_pair(result, focused);
  };
  const struct {
    Qt::Key key;
    INT_PTR result;
  } cases[] = {{Qt::Key_Return, IDOK}, {Qt::Key_Enter, IDOK}, {Qt::Key_Escape, IDCANCEL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    RecoverySettingsQuestion q;
    q.OriginalPath = "C:\\Data";
    q.Job = &job;
    RecoverySettingsDialog settings(q, window.get());
    const auto [result, focused] = press(settings, c.key);
    EXPECT_EQ(result, c.result) << "the keyboard on " << focused;
    if (c.result == IDOK) {
      EXPECT_EQ(q.Destination, MyCString("C:\\Data")) << q.Destination.str();
    }
    // The overwrite question: Yes is drawn as the default button; Esc is Cancel (-1).
    OverwriteQueryDialog overwrite(window.get());
    overwrite.MessageText = "File >C:\\Restored\\b.txt<\r\nalready exists.";
    press(overwrite, c.key);
    EXPECT_EQ(overwrite.Answer, c.key == Qt::Key_Escape ? -1 : 1);
  }
}

// The other folder is kept from the last restore; what the user types replaces it. Driven by
// keys: Tab to "Original Path", Down chooses "Different Path" and leads the keyboard into the
// field with the old folder selected; the new folder is typed key by key and Return confirms. The next restore opens on the other folder
// with the keyboard already in the field, and typing replaces it again.
TEST_F(SettingsDialogTest, TypingADifferentPathReplacesTheLastOneInsteadOfAddingToIt) {
  const std::string old = dir / "restored-before", first = dir / "restored-now",
                    second = dir / "restored-again";
  WriteAppProfileString("Settings", "NewRestorePath", DriveForm(old).str().c_str(), FALSE);
  SetRecoverToOriginalPath(true);
  const auto focused = [](CDialog& d) -> QWidget* {
    QWidget* focus = d.GetWidget()->focusWidget();
    return focus ? focus : d.GetWidget();
  };
  const auto focusedId = [&](CDialog& d) {
    auto* host = dynamic_cast<platform::ui::WndHostBase*>(focused(d));
    return host && host->owner() ? host->owner()->GetDlgCtrlID() : 0;
  };
  const auto field = [](CDialog& d) {
    CString text;
    d.GetDlgItem(RecoverySettingsDialog::kOtherPath)->GetWindowText(text);
    return text.str();
  };
  struct Step {
    const char* name;
    bool otherAtOpen;
    std::string before, typed;
  };
  const Step steps[] = {{"from the original folder", false, old, first}, {"the next restore", true, first, second}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    RecoverySettingsQuestion q;
    q.OriginalPath = "C:\\Data";
    std::string shownBefore, shownAfter;
    int idAfterChoice = 0;
    EXPECT_EQ(Show(q, [&](RecoverySettingsDialog& d) {
                EXPECT_EQ(d.Checked(RecoverySettingsDialog::kOtherRadio), step.otherAtOpen);
                shownBefore = field(d);
                if (!step.otherAtOpen) {
                  for (int i = 0; i < 30 && focusedId(d) != RecoverySettingsDialog::kOriginalRadio; ++i)
                    QTest::keyClick(focused(d), Qt::Key_Tab);
                  EXPECT_EQ(focusedId(d), RecoverySettingsDialog::kOriginalRadio);
                  QTest::keyClick(focused(d), Qt::Key_Down);
                  EXPECT_TRUE(d.Checked(RecoverySettingsDialog::kOtherRadio));
                }
                idAfterChoice = focusedId(d);
                QTest::keyClicks(focused(d), QString::fromStdString(step.typed));
                shownAfter = field(d);
                QTest::keyClick(focused(d), Qt::Key_Return);
                if (d.GetResult() == 0) Command(&d, IDCANCEL);
              }),
              IDOK);
    EXPECT_EQ(shownBefore, step.before);
    EXPECT_EQ(idAfterChoice, RecoverySettingsDialog::kOtherPath);
    EXPECT_EQ(shownAfter, step.typed);
    EXPECT_EQ(q.Destination.str(), DriveForm(step.typed).str());
    EXPECT_EQ(GetAppRegistryString("Settings", "NewRestorePath", "").str(), DriveForm(step.typed).str());
  }
}

}  // namespace
}  // namespace recovery_ui_test
