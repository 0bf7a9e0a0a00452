#pragma once
// The installer call-back library's logic: before an installation replaces the system's files
// it stops the scheduler's service and closes every running program of the system; on removal
// it deletes the menu and desktop entries and the scheduler's service, deletes the whole
// configuration only after two confirmations, then closes the programs. The installer's
// questions reach the user through the call-back it hands over first (reason 1).
//
// One object per loaded library; calls come on the installer's thread only.
#include <functional>
#include <string>

#include "base/mycstring.h"

// The installer's question: (code 2, text, message-box type) → the button chosen (6 Yes, 1 OK).
using InstallerAsk = std::function<int(int code, const MyCString& text, int type)>;

// Asks the window of that title to close: a close request, then the configuration program's
// quit command (2261) or `message` with the terminate guard. 1 when a window had that title.
int CloseWindowByTitle(const MyCString& title, UINT message);
// Closes the user-mode scheduler window an older version of set `parSet` left; 1 when found.
int CloseOldSchedulerWindow(int parSet);

// What the present and the coming installation do with the scheduler.
struct InstallationRecord {
  bool schedulerIsService = false;     // the present installation runs it as a service
  bool newSchedulerIsService = false;  // the one being put in place does
  // The menu entry and the desktop entry the installation wrote (empty: none).
  std::string menuEntry;
  std::string desktopEntry;
};

class InstallerCallback {
 public:
  InstallerCallback();

  // The exported entry: reason 1 keeps `callback`, 11 removes, 13 prepares; -1 for those, -3
  // for every other reason (nothing done).
  int Call(int reason, InstallerAsk callback);

  void SetRecord(const InstallationRecord& record) { record_ = record; }
  // How long the programs get to end after a close request (2000 ms).
  void SetEndWaitMs(int ms) { endWaitMs_ = ms; }
  // Steps that failed since the library was loaded; each one is also in the event log.
  int FailedSteps() const { return failedSteps_; }

 private:
  void Remove();
  void Prepare();
  // Closes every program of the system; `closedBefore` counts as a closed window.
  void CloseRunningPrograms(bool closedBefore);
  bool ConfirmConfigurationRemoval();
  void RemoveConfiguration();
  int Ask(const MyCString& text, int type);
  void Check(BOOL ok, const char* step);

  InstallerAsk ask_;
  bool replacing_ = false;
  InstallationRecord record_;
  int endWaitMs_ = 2000;
  int failedSteps_ = 0;
};

// The end of an installation: the user's store gets JustInstalled, so that the next start of the
// configuration program finishes the installation. FALSE with the last error when it cannot be
// written.
BOOL MarkJustInstalled();

// The record the install script leaves ("<prefix>/share/chronoarchive/install.conf": lines
// menu=, desktop=, service=1); an absent file gives an empty record.
InstallationRecord ReadInstallationRecord(const std::string& file);
