// File Properties on the recovery fixture's backups: the versions of a file, the location of the
// chosen one, and Recover restoring that version alone; the periods' rows and the Load question.
#include "recovery_dialogs_fixture.h"
#include "recovery_ui/file_properties_dialog.h"
#include "recovery_ui/recovery_settings_dialog.h"

namespace recovery_ui_test {
namespace {

class FilePropertiesTest : public RecoveryDialogsTest {
 protected:
  static std::string TextOf(CWnd* dialog, int id) {
    CString text;
    dialog->GetDlgItem(id)->GetWindowText(text);
    return text.str();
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
  EXPECT_EQ(location.substr(location.size() - 6), "\\a.txt");
  EXPECT_TRUE(Armed(kTimerRecoverForced));
  RecoverAfter([this] { Fire(kTimerRecoverForced); });
  EXPECT_EQ(rectest::ReadTree(dir / "older"), (rectest::SourceState{{"a.txt", "alpha one"}}));
  EXPECT_TRUE(window->LastRecoveryOutcome().Success());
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

}  // namespace
}  // namespace recovery_ui_test
