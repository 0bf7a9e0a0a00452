#pragma once
// The CD/DVD options dialog (template 505): the medium name written to the disc (at most 16
// characters) and the switches of the burning process, stored in ArchiveMediaPars and
// ArchiveMediaName when the user confirms; Cancel changes nothing.
#include "toolkit/button_catalogue.h"
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"
#include "toolkit/my_dialog.h"

class ArchiveMediumOptionsDialog : public CMyDialog {
 public:
  enum : int {
    kTemplate = 505, kArena = 3000,
    kName = 1092, kManualSize = 1181, kVerify = 1180, kNoBuffering = 2378, kEject = 1182, kMultiSession = 1183,
    kHelpId = 57670, kMultiSessionWarning = 2841, kMultiSessionHideNumber = 29,
  };

  explicit ArchiveMediumOptionsDialog(CWnd* parent);
  ~ArchiveMediumOptionsDialog() override;

  BOOL OnInitDialog() override;
  void OnOK() override;

  // Multi session was on when the dialog opened and still is after OK.
  bool multiSessionStaysOn = false;
  bool MultiSessionChecked() const { return multiSession_.checked != FALSE; }

  // The controls, for the tests.
  CCheckButton& Box(int id);
  CHelpEdit& NameEdit() { return name_; }

 protected:
  void OnBox(UINT id);
  DECLARE_MESSAGE_MAP()

 private:
  CLabelEdit title_, nameLabel_;
  CCheckLabel labels_[5];
  CHelpEdit name_;
  CCheckButton manualSize_, verify_, noBuffering_, eject_, multiSession_;
  HelpButton help_;
  OKButton ok_;
  AbbrechenButton cancel_;
  bool multiSessionAtOpen_ = false;
};
