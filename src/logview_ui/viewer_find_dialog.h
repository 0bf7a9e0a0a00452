#pragma once
// The viewer's search dialog (template 273, layout row 273): the search text, whether capitals
// differ and the direction. It stands centred over the view, 150 pixels above it, and is kept
// on the desktop. The Find button works only while there is a search text.
#include <QString>

#include "toolkit/button_catalogue.h"
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"
#include "toolkit/my_dialog.h"

inline constexpr UINT kFindDialogTemplate = 273;

// Where the dialog of size `dialog` goes over a parent window `parent` on `desktop`.
CRect PlaceFindDialog(const CRect& dialog, const CRect& parent, const CRect& desktop);

class CViewerFindDlg : public CMyDialog {
 public:
  explicit CViewerFindDlg(CWnd* parent);
  ~CViewerFindDlg() override;

  QString searchText;
  BOOL caseFlag = FALSE;
  BOOL directionFlag = TRUE;  // upwards

  BOOL OnInitDialog() override;
  void OnOK() override;

  // The controls, for the tests.
  CHelpEdit& TextEdit() { return text_; }
  CCheckButton& CaseBox() { return case_; }
  CRadioButton& Upwards() { return up_; }
  CRadioButton& Downwards() { return down_; }
  SuchenButton& FindButton() { return find_; }

 protected:
  void OnTextChange();
  void OnCaseClicked();
  void OnUpwardsClicked();
  void OnDownwardsClicked();
  void OnShowWindow(BOOL show, UINT status);
  DECLARE_MESSAGE_MAP()

 private:
  void ReadControls();
  void Place();

  CWnd* view_;
  BOOL placedShown_ = FALSE;
  CLabelEdit searchLabel_, directionLabel_;
  CCheckLabel caseLabel_, upLabel_, downLabel_;
  CHelpEdit text_;
  CCheckButton case_;
  CRadioButton up_, down_;
  CRadioGroup group_;
  HelpButton help_;
  CloseButton2 close_;
  SuchenButton find_;
};

// The search dialog while it is open (null otherwise).
CViewerFindDlg* ActiveFindDialog();
