// The browser's options without windows: the machine's policies against deleting by hand keep
// the File menu's deletions disabled whatever rows are chosen.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "browser_ui/browser_options.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"

namespace {

struct RecordedMenu : BrowserMenuView {
  // Both maps are read with operator[], so an id the menu code never touched reads as false or as
  // an empty text.
  std::map<UINT, bool> disabled;
  std::map<UINT, std::string> texts;
  void SetItemDisabled(UINT id, bool off) override { disabled[id] = off; }
  void SetReplacementText(UINT id, const MyCString& text) override { texts[id] = text.str(); }
};

TEST(BrowserOptionsTest, PoliciesKeepTheDeletionsDisabledWhateverIsChosen) {
  TempDir dir;
  IsolateEnvironment(dir);
  // The fourth row's chosen rows allow deleting a file, as in the first, yet the policy of 1 alone
  // turns deleteFileOff to true.
  const struct {
    int fileDeletePolicy, backupDeletePolicy;
    FileMenuStates rows;
    bool propertiesOff, deleteFileOff, deleteBackupOff;
    bool filesText;
  } cases[] = {
      {0, 0, {true, true, false}, false, false, false, false},
      {0, 0, {false, true, true}, true, false, false, true},
      {0, 0, {false, false, false}, true, true, false, false},
      {1, 0, {true, true, false}, false, true, false, false},
      {0, 1, {true, true, true}, false, false, true, true},
  };
  for (const auto& c : cases) {
    // Both values are written in every round, zeros too, because the rows share one environment:
    // the 1 of the fourth row would otherwise still stand in the fifth, which expects file
    // deletion enabled.
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\NoManualFileDelete",
                     c.fileDeletePolicy);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\NoManualBackupDelete",
                     c.backupDeletePolicy);
    // Built anew after both writes, so no round can see options left from the row before.
    const BrowserOptions options;
    RecordedMenu menu;
    options.ShowFileMenu(c.rows, menu);
    SCOPED_TRACE(testing::Message() << c.fileDeletePolicy << c.backupDeletePolicy << c.rows.fileProperties
                                    << c.rows.deleteFile << c.rows.deleteFilesText);
    EXPECT_EQ(menu.disabled[3876], c.propertiesOff);
    EXPECT_EQ(menu.disabled[3878], c.deleteFileOff);
    // Follows the backup policy alone: the third row allows nothing, and this item still stays
    // enabled.
    EXPECT_EQ(menu.disabled[3877], c.deleteBackupOff);
    EXPECT_EQ(!menu.texts[3878].empty(), c.filesText);
  }
}

}  // namespace
