#pragma once
// COwnerListBox: the owner-drawn list whose lines carry up to two small check boxes at their left
// edge (mode 0 none, 1 one, 2 two), a third "marked" state of check box 1, disabled boxes and
// dimmed text, and TAB-separated text parts placed at tab stops. The states move with their
// lines on every add, insert and remove. The user works the boxes with the mouse (hover and
// press looks, Shift ranges from the anchor line) and the space bar; every change the user makes
// is reported as OnControlNotify(1035, line, new state), a selection change as
// OnControlNotify(1048, 0, 0) while notifySelection is set.
//
// The list must be created with LBS_OWNERDRAWFIXED and LBS_NOTIFY (the selection change is
// reflected back to it). Setters and getters ignore lines outside the list (getters answer 0).
#include <vector>

#include "platform/ui/gdi.h"
#include "toolkit/help_lists.h"

inline constexpr int kCheckChangeNotice = 1035;
inline constexpr int kSelectionChangeNotice = 1048;
// The check-box pictures: unchecked, hovered, pressed, disabled, checked (+4 each), marked,
// marked hovered; the selected line's set starts 10 ids later.
inline constexpr UINT kFirstListCheckPicture = 6199;
inline constexpr int kListCheckPictureCount = 20;

class COwnerListBox : public CHelpListBox {
 public:
  COwnerListBox();

  BOOL stripOnly = FALSE;  // check box 1 reacts only within x 0..21
  int mode = 1;            // set before lines are added
  BOOL linkChecks = FALSE;  // mode 2: check box 2 disabled while check box 1 is unchecked
  BOOL notifySelection = FALSE;
  COLORREF backgroundColor = RGB(255, 255, 255);
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF dimmedTextColor = RGB(150, 150, 150);
  COLORREF dimmedSelectedTextColor = RGB(200, 200, 200);
  COLORREF selectionColor = RGB(0x31, 0x6A, 0xC5);

  // FALSE (nothing changes) for count < 0 or > 30; else stop 0 is 0 and the given stops follow.
  BOOL SetTabStops(int count, const int* stops);

  int AddPlainString(LPCTSTR text);
  int AddCheckString(LPCTSTR text, BOOL checked);
  int InsertPlainString(int position, LPCTSTR text);
  int InsertCheckString(int position, LPCTSTR text, BOOL checked);
  void RemoveString(int index);

  BOOL GetCheck(int index) const;
  void SetCheck(int index, BOOL value);
  BOOL GetSecondCheck(int index) const;
  void SetSecondCheck(int index, BOOL value);
  BOOL HasCheckBox(int index) const;
  void SetHasCheckBox(int index, BOOL value);
  BOOL IsCheckDisabled(int index) const;
  void SetCheckDisabled(int index, BOOL value);
  BOOL IsSecondCheckDisabled(int index) const;
  void SetSecondCheckDisabled(int index, BOOL value);
  BOOL GetItemMark(int index) const;
  // A set mark clears the check.
  void SetItemMark(int index, BOOL value);
  BOOL IsItemDimmed(int index) const;
  void SetItemDimmed(int index, BOOL value);
  // Selects a line and repaints the old and the new one; nothing when it is selected already.
  int SetCurSel(int index);

  // The line under a client point whose check box 1 / 2 is hit and enabled, else -1.
  int HitCheck(CPoint point) const;
  int HitSecondCheck(CPoint point) const;
  // The picture id check box 1 / 2 of a line shows now; 0 when the line shows none.
  UINT CheckPictureId(int index) const;
  UINT SecondCheckPictureId(int index) const;
  int TextIndent() const { return mode == 0 ? 4 : mode == 1 ? 22 : 46; }

  void DrawItem(LPDRAWITEMSTRUCT item) override;
  // Draws the line's check boxes (the data list's own line drawing ends with it).
  void DrawCheckBoxes(LPDRAWITEMSTRUCT item);
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  // The states of one line.
  struct LineState {
    int hasCheck = 0, checked = 0, disabled = 0, dimmed = 0, canMark = 0, marked = 0;
    int hasSecond = 0, secondChecked = 0, secondDisabled = 0;
  };
  // Press, hover, just-released and anchor line of one check box.
  struct BoxTrack {
    int pressed = -1, hovered = -1, released = -1, anchor = -1;
  };

  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnSelChange();
  DECLARE_MESSAGE_MAP()

  BOOL ValidLine(int index) const { return index >= 0 && index < static_cast<int>(states_.size()); }
  void InvalidateCheckStrip(int index);
  void InvalidateItem(int index);
  void Notify(int id, int line, int state) const;
  // Space bar / single click on check box 1: the mark cycle or the plain toggle.
  void ToggleFirstCheck(int line);
  void ApplyLink(int line);
  void SetNewLineStates(int index, BOOL withCheck, BOOL checked);
  void UpdateExtent(LPCTSTR text);

  std::vector<LineState> states_;
  BOOL marksExist_ = FALSE;
  BOOL tracking_ = FALSE;
  int pressAnchor_ = -1;  // the anchor line before the press (Shift ranges of check box 1)
  BoxTrack box1_, box2_;
  int tabStopCount_ = 1;
  int tabStops_[31] = {};
  int widestExtent_ = 0;
  CBitmap pictures_[kListCheckPictureCount];

 private:
  void TrackHover(BoxTrack& box, int hit, int helpNumber);
  BOOL ReleaseFirstBox(int line);
  BOOL ReleaseSecondBox(int line);
  UINT PictureFor(const LineState& s, const BoxTrack& box, int index, BOOL first, BOOL selected) const;
};
