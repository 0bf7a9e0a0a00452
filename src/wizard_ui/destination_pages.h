/*
 * Declares the three pages on which the wizard asks for the destination. They derive from
 * WizardPage, get the controller through their constructors and override OnInitDialog, Next and
 * Back; the remaining handlers are reached through message maps or hotkeys.
 */
#pragma once
// The wizard's destination pages: a folder or share, or the backups sent by FTP (template 243);
// the server connection (template 244); the folder on the server (template 245).
#include "toolkit/check_buttons.h"
#include "wizard_ui/wizard_page.h"

class CComboBox;

namespace wizard {

class CDestinationWizardPage : public WizardPage {
 public:
  enum : int { kTemplate = 243, kDestination = 2765, kBrowse = 2766, kFtpBox = 2355, kDestinationLabel = 1061 };
  CDestinationWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL Next() override;
  void Back() override;
  void OnBrowse();
  void OnFtpToggle();
  // Reads the state kept in the control object, which OnFtpToggle flips itself on every click.
  bool FtpChecked() const { return ftpBox_.checked != FALSE; }

 protected:
  void OnDestinationChange();
  DECLARE_MESSAGE_MAP()

 private:
  void EnableForFtp();
  CCheckButton ftpBox_;
};

class CFtpServerWizardPage : public WizardPage {
 public:
  enum : int { kTemplate = 244, kConnections = 2778, kSettings = 2779, kTest = 2790, kOpenConnectionsTimer = 3 };
  CFtpServerWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL Next() override;
  void Back() override;
  // Reached from the Settings button, its hotkey and the opening timer.
  void OpenFtpConnections();
  void OnTest();

 protected:
  void OnSelectionChange();
  void OnSettings() { OpenFtpConnections(); }
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  CComboBox* Combo() const;
  void Refill();
};

class CFtpPathWizardPage : public WizardPage {
 public:
  // The field and button numbers equal those of CDestinationWizardPage; they do not clash because
  // each page has its own template.
  enum : int { kTemplate = 245, kPath = 2765, kBrowse = 2766 };
  CFtpPathWizardPage(CWnd* parent, WizardController& controller);
  BOOL OnInitDialog() override;
  BOOL Next() override;
  void Back() override;
  void OnBrowse();

 protected:
  void OnPathChange();
  DECLARE_MESSAGE_MAP()
};

}  // namespace wizard
