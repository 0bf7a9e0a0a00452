#pragma once
// CFileDialog: the open and save dialogs over Qt's own (not the desktop's, so they behave
// alike everywhere). The filter is the platform's form "Text (*.txt)|*.txt|All (*.*)|*.*||";
// names are Linux paths (the caller turns them into the system's drive form).
#include "platform/afx/cstring.h"
#include "platform/ui/wnd.h"

enum : DWORD {
  OFN_READONLY = 0x1,
  OFN_OVERWRITEPROMPT = 0x2,
  OFN_HIDEREADONLY = 0x4,
  OFN_PATHMUSTEXIST = 0x800,
  OFN_FILEMUSTEXIST = 0x1000,
};

class QFileDialog;

class CFileDialog {
 public:
  CFileDialog(BOOL openDialog, LPCTSTR defaultExtension = nullptr, LPCTSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr, CWnd* parent = nullptr);
  // IDOK with a file chosen, else IDCANCEL.
  int DoModal();
  CString GetPathName() const { return path_; }
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFolderPath() const;
  // The folder the dialog opens in.
  CString m_initialDir;
  CString m_title;
  // The Qt dialog while DoModal shows it (tests answer it), else null.
  static QFileDialog* Active();

 private:
  BOOL open_;
  CString defaultExt_;
  CString fileName_;
  DWORD flags_;
  CString filter_;
  CWnd* parent_;
  CString path_;
};
