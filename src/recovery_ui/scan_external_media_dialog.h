#pragma once
// The path an external scan reads (template 663): a drive, a folder on a medium, a network path
// or an FTP folder, typed or chosen with Browse in a tree of the folders that lead to backups.
// OK only closes on a path that passes the path check; a bare drive is completed.
#include "recovery_ui/recovery_dialog.h"

inline constexpr UINT kScanExternalMediaTemplate = 663;

class ScanExternalMediaDialog : public RecoveryDialog {
 public:
  explicit ScanExternalMediaDialog(CWnd* parent);

  MyCString MediaPath;  // preset by the caller; after IDOK the checked path

  enum : int { kFrame = 6240, kTitle = 1060, kPath = 1022, kBrowse = 2766, kHelpButton = 57670 };

  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void OnBrowse();
  void OnHelpButton() { OnHelp(); }
  DECLARE_MESSAGE_MAP()
};
