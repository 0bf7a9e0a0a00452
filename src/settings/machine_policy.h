#pragma once
// Machine-wide policy values: what may run and be deleted, and where companion programs are
// started from. They are read from HKEY_LOCAL_MACHINE only (the key Settings of the product
// below Software\Talvo), which only the administrator can write; a value the user set in the
// user's part of the registry never counts.
#include "base/mycstring.h"

// Names of the policy values.
constexpr const char* kPolicyForcedRunPath = "ForcedRunPath";
constexpr const char* kPolicyShutdownForbidden = "ShutdownForbidden";
constexpr const char* kPolicyNoManualFileDelete = "NoManualFileDelete";
constexpr const char* kPolicyNoManualBackupDelete = "NoManualBackupDelete";
constexpr const char* kPolicyNoRunInterrupt = "NoRunInterrupt";

// The policy as the windows ask it: each answer is false when the administrator set nothing.
struct MachinePolicy {
  bool shutdownForbidden = false;     // no shutdown after a run
  bool noManualFileDelete = false;    // the browser deletes no single file version
  bool noManualBackupDelete = false;  // the browser deletes no whole backup
  static MachinePolicy Read();
};

// The text, or `defaultText` when the value is missing or not a text.
MyCString GetMachinePolicyString(LPCTSTR name, LPCTSTR defaultText = "");
// The number, or `defaultValue` when the value is missing or not a number.
int GetMachinePolicyInt(LPCTSTR name, int defaultValue = 0);
