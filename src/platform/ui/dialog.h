#pragma once
// CDialog: a window built from a dialog template (resources/dialogs/<id>.dlg): the frame with
// its caption, then one control per template line, at its place, with its text, hidden or
// disabled as the line says; then WM_INITDIALOG (OnInitDialog). Sizes are client sizes: Qt
// sizes the frame, so a dialog looks alike offscreen and under any window manager.
//
// DoModal shows the dialog, keeps the other windows of the program from input and runs until
// EndDialog, whose value it answers (-1 when the dialog could not be made). Create makes a
// modeless dialog. Keys: Enter clicks the focused push button, else the default button, else
// sends IDOK; Esc sends IDCANCEL; the close box sends IDCANCEL too. IDOK runs OnOK (UpdateData,
// then EndDialog(IDOK)), IDCANCEL runs OnCancel (EndDialog(IDCANCEL)).
//
// Controls the dialog makes are owned by it; a member control takes one over with
// SubclassDlgItem or DDX_Control. A template entry of class:<Name> is made by the factory
// registered for that name (controls.h).
#include <memory>
#include <vector>

#include "platform/afx/message_box_types.h"
#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"

class CDataExchange;
using INT_PTR = std::intptr_t;

class CDialog : public CWnd {
 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;

  virtual INT_PTR DoModal();
  // A modeless dialog from the template (shown when the template or `show` says so).
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  BOOL Create(LPCTSTR, LPCTSTR, DWORD, const RECT&, CWnd*, UINT) override { return FALSE; }
  void EndDialog(int result);
  UINT GetTemplateId() const { return templateId_; }
  // The value of the last EndDialog.
  int GetResult() const { return result_; }

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // Moves data between members and controls (saveAndValidate TRUE: controls -> members);
  // FALSE when a DDX/DDV step failed.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange*) {}

  // The control of `id` that Enter clicks (0: none, IDOK is sent then).
  void SetDefID(UINT id) { defaultId_ = id; }
  UINT GetDefID() const;
  // Gives the keyboard to the first control that takes it, as the dialog opens; when that is a
  // button other than the default one, the default button takes it instead, so that Return
  // clicks the button drawn as the default (a focused button takes Return).
  void NextDlgCtrl();
  void GotoDlgCtrl(CWnd* control);

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void OnClose();
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

 private:
  BOOL CreateFromTemplate(bool modal);
  LRESULT OnInitDialogMessage(WPARAM, LPARAM);
  void OnOkCommand() { OnOK(); }
  void OnCancelCommand() { OnCancel(); }

  UINT templateId_ = 0;
  UINT defaultId_ = 0;
  int result_ = 0;
  bool ended_ = false;
  bool modal_ = false;
  bool focusFirst_ = false;  // OnInitDialog left the focus to the dialog
  std::vector<std::unique_ptr<CWnd>> controls_;
};

// Data exchange between dialog members and controls.
class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CDialog* m_pDlgWnd;
  bool failed = false;
  // Marks the exchange failed (the caller stops it).
  void Fail() { failed = true; }
  CWnd* Control(int id) const;
};

void DDX_Text(CDataExchange* dx, int id, CString& value);
// A number; saving a text that is not a whole number fails the exchange.
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The index of the checked radio of the group that starts at `id` (-1: none).
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
// Binds `control` to the dialog's control of that id (once).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
