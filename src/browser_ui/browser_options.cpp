/*
 * Applies the machine's policies, read once at construction, to the File menu's entries, and hands
 * the frame's place and the panes to the stored settings.
 */
#include "browser_ui/browser_options.h"

#include "settings/browser_values.h"
#include "settings/machine_policy.h"

BrowserOptions::BrowserOptions() {
  const MachinePolicy policy = MachinePolicy::Read();
  noManualFileDelete_ = policy.noManualFileDelete;
  noManualBackupDelete_ = policy.noManualBackupDelete;
}

void BrowserOptions::ReadDisplayInterval() { displayInterval_ = ::ReadDisplayInterval(); }

void BrowserOptions::ShowFileMenu(const FileMenuStates& states, BrowserMenuView& menu) const {
  menu.SetItemDisabled(3876, !states.fileProperties);
  menu.SetItemDisabled(3878, !states.deleteFile || noManualFileDelete_);
  menu.SetItemDisabled(3877, noManualBackupDelete_);
  // The text stays empty for a single file; passing it on even then takes back a plural set by an
  // earlier call.
  MyCString text;
  if (states.deleteFilesText) text.LoadString(2842);
  menu.SetReplacementText(3878, text);
}

void BrowserOptions::Save(const WindowRect& frame, const BrowserPanes& panes) const {
  StoreBrowserPlacement(frame);
  panes.Save();
}
