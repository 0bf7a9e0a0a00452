/*
 * Lists the network's shares in a box and hands the picked line back in `chosen`. OnInitDialog
 * fills `shares` and then the box, or ends the dialog at once when nothing was found; OnOK, also
 * reached by a double click, reads the selection.
 */
#include "pages_ui/network_connections_dialog.h"

#include <algorithm>
#include <initializer_list>

#include "base/message_box.h"
#include "base/text_width.h"
#include "interop/network_resources.h"
#include "platform/afx/cstringlist.h"
#include "platform/ui/wait_cursor.h"
#include "toolkit/button_catalogue.h"

namespace pages {

BEGIN_MESSAGE_MAP(NetworkConnectionsDialog, CMyDialog)
  ON_LBN_DBLCLK(kList, OnDoubleClick)
END_MESSAGE_MAP()

NetworkConnectionsDialog::NetworkConnectionsDialog(CWnd* parent)
    : CMyDialog(kNetworkConnectionsTemplate, parent, 3000) {
  RegisterButtonClasses();
}

BOOL NetworkConnectionsDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  for (int id : std::initializer_list<int>{kLabel, kList, IDOK, IDCANCEL}) PlaceControl(id, GetDlgItem(id));
  for (int id : std::initializer_list<int>{IDOK, IDCANCEL})
    if (auto* button = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) button->SetText();
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
  GetDlgItem(kLabel)->SetWindowText(LoadStr(2700));
  {
    // The block ends the wait cursor before a message box can appear.
    CWaitCursor wait;
    CStringList list;
    ListNetworkShares(nullptr, list);
    shares.clear();
    for (POSITION pos = list.GetHeadPosition(); pos;) shares.emplace_back(list.GetNext(pos));
  }
  if (shares.empty()) {
    ShowMessageBox(this, LoadStr(2701), MB_ICONEXCLAMATION);
    EndDialog(IDCANCEL);
    return TRUE;
  }
  auto* box = dynamic_cast<CListBox*>(GetDlgItem(kList));
  int widest = 0;
  for (const MyCString& share : shares) {
    box->AddString(share);
    widest = std::max(widest, GetTextWidth(share));
  }
  // The widest text sets the scroll range, so long share names can be read to their end.
  box->SetHorizontalExtent(widest);
  box->SetCurSel(0);
  return TRUE;
}

void NetworkConnectionsDialog::OnOK() {
  auto* box = dynamic_cast<CListBox*>(GetDlgItem(kList));
  // The text comes from the box, not from `shares` by row number. Without a selection `chosen`
  // keeps its value and the dialog still ends with IDOK.
  const int row = box ? box->GetCurSel() : -1;
  if (row >= 0) {
    CString text;
    box->GetText(row, text);
    chosen = text;
  }
  EndDialog(IDOK);
}

}  // namespace pages
