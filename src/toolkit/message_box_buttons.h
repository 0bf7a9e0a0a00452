#pragma once
// The button sets of the program's message box: the OK box (OK, Cancel, Help), the question box
// (Yes, No, Cancel, Help) and the link box (an OK box with a button that opens the maker's site
// or its download page). The buttons stand in a centred row; the default button is counted
// from the right (1: Cancel or No, 2: OK or Yes, 3: Help, or Cancel of a Yes/No/Cancel box,
// 4: Help). WM_USER+4 from another window gives the box's default answer.
#include <functional>

#include "toolkit/button_catalogue.h"
#include "toolkit/message_box_dialog.h"

class COkMessageBox : public CMessageBoxDialog {
 public:
  using CMessageBoxDialog::CMessageBoxDialog;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override;
  void OnHelp() override;
  void SetDefaultButton(int index) override;
  int OnButtonLetter(int key) override;

 protected:
  LRESULT OnCloseRequest(WPARAM, LPARAM);
  void OnOkCommand() { OnOK(); }
  void OnCancelCommand() { OnCancel(); }
  void OnHelpCommand() { OnHelp(); }
  DECLARE_MESSAGE_MAP()

  CImageSetButton ok_, cancel_, help_;
};

class CYesNoMessageBox : public CMessageBoxDialog {
 public:
  using CMessageBoxDialog::CMessageBoxDialog;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnHelp() override;
  void SetDefaultButton(int index) override;
  int OnButtonLetter(int key) override;
  void OnYes() { EndBox(IDYES); }
  void OnNo() { EndBox(IDNO); }

 protected:
  LRESULT OnCloseRequest(WPARAM, LPARAM);
  void OnHelpCommand() { OnHelp(); }
  DECLARE_MESSAGE_MAP()

  CImageSetButton yes_, no_, help_;
  AbbrechenButton cancel_;
};

class CLinkMessageBox : public COkMessageBox {
 public:
  CLinkMessageBox(CWnd* parent, const NextBoxSettings& settings);
  int linkMode = 1;  // 1: the maker's site, 2: its download page

  BOOL OnInitDialog() override;
  void OnLink();
  CWnd* LinkButton() { return &link_; }

 protected:
  DECLARE_MESSAGE_MAP()
  NoticeModeButton link_;
};

// The maker's site and the page a link mode opens.
inline constexpr const char* kMakerSite = "https://www.chronoarchive.org/";
MyCString LinkAddress(int linkMode);
// What opens a link (OpenUrlInBrowser unless a test sets another; null restores it).
void SetLinkOpener(std::function<void(const MyCString& address, CWnd* parent)> opener);

// The help button's action shared by both sets: the page of the box's help number.
void ShowBoxHelp(int helpId);
