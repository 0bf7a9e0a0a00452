#pragma once
// The name input (template 463): one line of text under a prompt; the job list's Rename uses it
// for a job's identifier. With a vertical shift the dialog is placed relative to its parent
// (-160: its top 160 pixels above the parent's bottom). An empty name or one with control
// characters is refused with its message; the dialog stays open and nothing is taken.
#include "toolkit/button_catalogue.h"
#include "toolkit/edit_controls.h"
#include "toolkit/my_dialog.h"

class CNameInputDialog : public CMyDialog {
 public:
  enum : int { kTemplate = 463, kPromptId = 1060, kEditId = 1100, kDefaultPrompt = 2556 };

  explicit CNameInputDialog(CWnd* parent, UINT templateId = kTemplate);
  ~CNameInputDialog() override;

  BOOL checkFlag = FALSE;  // no caller sets it
  int shift = 0;           // 0: where the platform places the dialog
  MyCString prompt;        // empty: string 2556, the file name prompt
  CString text;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(CDataExchange* dx) override;

  // The dialog's rectangle for a shift: moved by dx = 0.73 of the parent's width - 216 and
  // dy = parent bottom + shift - dialog top, then up by what lies below desktop bottom - 30.
  static CRect ShiftedPlace(const CRect& parent, const CRect& dialog, int shift, int desktopBottom);
  // The message id for a typed name that cannot be taken, 0 when it can.
  static int NameFault(const CString& name);

 private:
  CLabelEdit prompt_;
  CHelpEdit edit_;
  AbbrechenButton cancel_;
  OKButton ok_;
};
