/*
 * Maps the style and checked state of check boxes and radio buttons to picture numbers, and keeps
 * radio buttons in a group exclusive. State changes store the new value first and then call
 * UpdateBitmaps, while LoadBitmaps derives the pictures from style and checked. A CRadioGroup
 * walks its buttons on selection and then notifies its owner window.
 */
#include "toolkit/check_buttons.h"

namespace {
// Indexed by style, then by unchecked (0) or checked (1): style 1 checked is the set starting with
// 325.
constexpr CheckPictures kCheckSets[5][2] = {
    {{313, 314, 316, 315}, {317, 318, 320, 319}},
    {{321, 322, 324, 323}, {325, 326, 328, 327}},
    {{3997, 3998, 4000, 3999}, {4001, 4002, 4004, 4003}},
    {{6199, 6200, 6201, 6202}, {6203, 6204, 6205, 6206}},
    {{6209, 6210, 6211, 6212}, {6213, 6214, 6215, 6216}},
};
constexpr CheckPictures kRadioSets[2][2] = {
    {{100, 311, 102, 201}, {103, 312, 102, 200}},
    {{3990, 3992, 3994, 3991}, {3993, 3996, 3994, 3995}},
};
}  // namespace

BOOL CheckBoxPictures(int style, BOOL checked, CheckPictures* out) {
  if (style < 0 || style > 4) return FALSE;
  *out = kCheckSets[style][checked ? 1 : 0];
  return TRUE;
}

// Unlike check boxes, no style is refused: every value other than 0 takes the second set.
CheckPictures RadioPictures(int style, BOOL checked) { return kRadioSets[style == 0 ? 0 : 1][checked ? 1 : 0]; }

// ---- CCheckButton

void CCheckButton::SetStyle(BOOL check, int newStyle) {
  style = newStyle;
  SetCheck(check);
}

void CCheckButton::SetCheck(BOOL check) {
  checked = check;
  UpdateBitmaps(FALSE, TRUE, TRUE);
  if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE);
}

void CCheckButton::Toggle() { SetCheck(!checked); }

void CCheckButton::LoadBitmaps(BOOL hover) {
  CheckPictures p{};
  if (!CheckBoxPictures(style, checked, &p)) return;
  const UINT normal = hover ? p.hover : p.plain;
  LoadPictures(normal, p.pressed, normal, p.disabled);
}

// ---- CRadioButton

void CRadioButton::SetGroup(CRadioGroup* radioGroup, int newStyle, BOOL check) {
  // The style is set before the state because the pictures depend on it. The state is forced, as
  // checked may already hold the wanted value while the pictures still belong to the old style.
  style = newStyle;
  if (check) {
    SetChecked(TRUE);
  } else {
    SetUnchecked(TRUE);
  }
  group = radioGroup;
  if (group) group->Add(this);
}

void CRadioButton::SetChecked(BOOL force) {
  if (!force && checked) return;
  checked = TRUE;
  UpdateBitmaps(FALSE, TRUE, FALSE);
}

void CRadioButton::SetUnchecked(BOOL force) {
  if (!force && !checked) return;
  checked = FALSE;
  UpdateBitmaps(FALSE, TRUE, FALSE);
}

void CRadioButton::LoadBitmaps(BOOL hover) {
  const CheckPictures p = RadioPictures(style, checked);
  const UINT normal = hover ? p.hover : p.plain;
  LoadPictures(normal, p.pressed, normal, p.disabled);
}

void CRadioButton::SetPressed(BOOL pressed) {
  // Uses the unchecked set whatever the state is, and leaves checked alone.
  const CheckPictures p = RadioPictures(style, FALSE);
  LoadPictures(pressed ? p.pressed : p.plain, p.pressed, 0, 0);
  Redraw();
}

// ---- CRadioGroup

void CRadioGroup::Add(CRadioButton* button) { buttons_.push_back(button); }

LRESULT CRadioGroup::Select(CRadioButton* button) {
  for (CRadioButton* b : buttons_) {
    if (b == button) {
      b->SetChecked(FALSE);
    } else {
      b->SetUnchecked(FALSE);
    }
  }
  // Sent after all buttons are updated, so the handler can read the new selection. It is sent even
  // when the button was already checked.
  if (ownerWindow && IsValidWindow(ownerWindow)) return ownerWindow->SendMessage(notifyMessage, 0, 0);
  return 0;
}
