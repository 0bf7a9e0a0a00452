/*
 * Gives dialogs helpers that address their controls by id. The moving and growing ones read the
 * rectangle with ControlRect, change it and write it back with MoveControl, so an id without a
 * control does nothing. Texts and captions go to the control found under the id, with edits
 * scrolled back to their start.
 */
#include "toolkit/kit_dialog.h"

#include "toolkit/button_catalogue.h"
#include "toolkit/image_button.h"
#include "toolkit/path_fields.h"

void KitDialog::PlaceControls(std::initializer_list<int> ids) {
  for (int id : ids) PlaceControl(id, GetDlgItem(id));
}

void KitDialog::SetButtonCaptions(std::initializer_list<int> ids, int emphasised) {
  // An id whose control is missing or is not a CatalogueButton is skipped.
  for (int id : ids)
    if (auto* button = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) button->SetText();
  if (emphasised == 0) return;
  // The button drawn as the default one is the one Return clicks.
  SetDefID(static_cast<UINT>(emphasised));
  if (auto* button = dynamic_cast<CImageButton*>(GetDlgItem(emphasised))) {
    // Has to be set before Refresh, whose forced reload picks the pictures through LoadBitmaps.
    button->alternate = TRUE;
    button->Refresh(FALSE, TRUE, FALSE);
  }
}

void KitDialog::SetText(int id, const MyCString& text) {
  CWnd* w = GetDlgItem(id);
  if (!w) return;
  w->SetWindowText(text);
  // A label is an edit: it shows its text from the start.
  if (auto* edit = dynamic_cast<CEdit*>(w)) edit->SetSel(0, 0);
}

void KitDialog::SetTexts(std::initializer_list<TextRow> rows) {
  for (const auto& [id, textId] : rows) SetText(id, LoadStr(textId));
}

MyCString KitDialog::GetText(int id) const {
  CString text;
  if (CWnd* w = GetDlgItem(id)) w->GetWindowText(text);
  return MyCString(text.str());
}

void KitDialog::SetPathText(int id, const MyCString& path) {
  CWnd* w = GetDlgItem(id);
  if (!w) return;
  SetPathField(w, path);
  if (auto* edit = dynamic_cast<CEdit*>(w)) edit->SetSel(0, 0);
}

MyCString KitDialog::GetPathText(int id) const { return PathFieldValue(GetDlgItem(id)); }

void KitDialog::Show(int id, bool show) {
  if (CWnd* w = GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

CRect KitDialog::ControlRect(int id) const {
  CRect r;
  if (CWnd* w = GetDlgItem(id)) {
    w->GetWindowRect(&r);
    // GetWindowRect answers in screen coordinates, while MoveWindow places a child in its parent's
    // client coordinates.
    ScreenToClient(&r);
  }
  return r;
}

void KitDialog::MoveControl(int id, const CRect& rect) {
  if (CWnd* w = GetDlgItem(id)) w->MoveWindow(&rect);
}

void KitDialog::MoveBy(int id, int dx, int dy) {
  CRect r = ControlRect(id);
  // For a missing control this shifts an empty rectangle, which MoveControl then drops.
  r.OffsetRect(dx, dy);
  MoveControl(id, r);
}

void KitDialog::MoveAllBy(std::initializer_list<int> ids, int dx, int dy) {
  for (int id : ids) MoveBy(id, dx, dy);
}

void KitDialog::SetRightEdge(int id, int right) {
  CRect r = ControlRect(id);
  // The left edge stays, so this changes the width and does not move the control.
  r.right = right;
  MoveControl(id, r);
}

void KitDialog::GrowControl(int id, int dy) {
  CRect r = ControlRect(id);
  r.bottom += dy;
  MoveControl(id, r);
}

void KitDialog::GrowWindow(int dy) {
  CRect r;
  GetWindowRect(&r);
  // SWP_NOMOVE makes the two zeros meaningless: the window keeps its place and its bottom edge
  // moves.
  SetWindowPos(nullptr, 0, 0, r.Width(), r.Height() + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
