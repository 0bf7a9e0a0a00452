#pragma once
// The dialogs the browser opens for a restore, as the program supplies them. Until the recovery
// windows exist, the destination is chosen with the platform's file dialog and the running
// recovery gets the answers of a run without a user (never overwrite; a missing medium cancels).
#include "base/mycstring.h"
#include "recovery/recovery_ui.h"

class CWnd;

class BrowserDialogs {
 public:
  virtual ~BrowserDialogs() = default;
  // The folder the chosen files are restored into (drive form); FALSE when the user cancelled.
  virtual bool ChooseRecoveryFolder(CWnd* parent, MyCString* folder);
};

// Why a folder cannot take a restore: 0 when it can (it is missing and its parent is writable,
// or it is an empty writable folder); else the string id of the message (not empty, not
// writable, drive not available).
UINT CheckRecoveryFolder(const MyCString& folder);
