#pragma once
// The overwrite question of a restore (template 648): for one file that exists at the
// destination, or is write-protected there, the caller's message and five answers. Cancel, Esc
// and the close box answer -1; every button ends the dialog at once with IDOK.
#include "recovery_ui/recovery_dialog.h"

inline constexpr UINT kOverwriteQueryTemplate = 648;

class OverwriteQueryDialog : public RecoveryDialog {
 public:
  explicit OverwriteQueryDialog(CWnd* parent = nullptr);

  MyCString MessageText;
  // 0 Yes to all, 1 Yes, 2 No, 3 No to all, -1 Cancel.
  int Answer = -1;

  enum : int { kMessage = 1060, kQuestion = 1061, kCancelButton = 1019, kYesAll = 7, kYes = 1083, kNo = 8, kNoAll = 9 };

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 protected:
  void OnYesAll() { Close(0); }
  void OnYes() { Close(1); }
  void OnNo() { Close(2); }
  void OnNoAll() { Close(3); }
  void OnCancelButton() { OnCancel(); }
  DECLARE_MESSAGE_MAP()

 private:
  void Close(int answer);
};
