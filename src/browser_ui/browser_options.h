#pragma once
// The browser's options, without windows: the machine's policies that forbid deleting files or
// backups by hand, the display interval read when the window is made, the entries of the File
// menu that follow the file list's rows and those policies, and the frame's place and panes
// stored on closing.
#include "base/mycstring.h"
#include "browser_ui/browser_panes.h"
#include "platform/errors/wintypes.h"
#include "settings/window_placement.h"

// The file list's rows as the File menu sees them.
struct FileMenuStates {
  bool fileProperties = false;   // one file under the caret
  bool deleteFile = false;       // rows chosen
  bool deleteFilesText = false;  // several rows or a folder: "Delete Files"
};

// The menu entries the options set.
class BrowserMenuView {
 public:
  virtual ~BrowserMenuView() = default;
  virtual void SetItemDisabled(UINT id, bool disabled) = 0;
  // Empty: the entry's own text.
  virtual void SetReplacementText(UINT id, const MyCString& text) = 0;
};

class BrowserOptions {
 public:
  // Reads the machine's policies.
  BrowserOptions();

  bool NoManualFileDelete() const { return noManualFileDelete_; }
  bool NoManualBackupDelete() const { return noManualBackupDelete_; }
  // Days shown back from today when the window is made.
  int DisplayInterval() const { return displayInterval_; }
  // Settings\DisplayIntervall, corrected and stored when out of range.
  void ReadDisplayInterval();
  // File Properties (3876), Delete File (3878) and Delete Backup (3877): the deletions never while
  // a policy forbids them.
  void ShowFileMenu(const FileMenuStates& states, BrowserMenuView& menu) const;
  // The frame's place (BrowseViewPos) and the panes.
  void Save(const WindowRect& frame, const BrowserPanes& panes) const;

 private:
  bool noManualFileDelete_ = false, noManualBackupDelete_ = false;
  int displayInterval_ = 183;
};
