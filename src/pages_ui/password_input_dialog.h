#pragma once
// The Password Input dialog (template 477): one password with a prompt and an optional message
// above it; the manager has a new backup password typed here a second time.
#include "base/mycstring.h"
#include "toolkit/kit_dialog.h"

namespace pages {

inline constexpr UINT kPasswordInputTemplate = 477;

class PasswordInputDialog : public KitDialog {
 public:
  // `hide`: the edit masks what is typed (the application's hide-password option).
  PasswordInputDialog(bool hide, CWnd* parent = nullptr);
  ~PasswordInputDialog() override;

  MyCString prompt;    // empty: "Please repeat your password input:"
  MyCString message;   // empty: no message row
  bool showHelp = false;
  // The typed password after IDOK.
  MyCString password;

  BOOL OnInitDialog() override;
  void OnOK() override;

  enum : int { kPrompt = 1060, kMessage = 1061, kEdit = 2783, kHelpButton = 57670 };

 protected:
  void OnEditChanged();
  void OnHelpButton() { OnHelp(); }
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // The steps of OnInitDialog.
  void SetUpButtons();
  // The message row, or none: the rest moves up.
  void ArrangeMessage();
  void ArrangePrompt();
  bool hide_;
};

}  // namespace pages
