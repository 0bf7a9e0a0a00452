#pragma once
// CImageButton: the picture button every toolkit button derives from. Each look is a bitmap
// (normal, pressed, focus, disabled) chosen by the class's LoadBitmaps; while the mouse is over
// the button it shows its hover pictures. The caption row ("&Cancel | AbbrechenButton URIGF")
// gives the window text (before the '|') and the hot-key letter (after the first '&'), which
// the dialog base asks through IsHotkey. Bubble help is its second base.
#include <array>

#include "platform/ui/controls.h"
#include "toolkit/bubble_help.h"

class CImageButton : public CBitmapButton, public CBubbleHelp {
 public:
  CImageButton();
  ~CImageButton() override;

  // Loads the pictures of the plain or the hover look; each class supplies its own.
  virtual void LoadBitmaps(BOOL hover) = 0;
  // Caption and hot key from row `stringId`; 0 only reloads the plain look.
  virtual void SetText(int stringId);
  virtual void SetPressed(BOOL) {}

  BOOL alternate = FALSE;  // set by the owner before the button shows: the alternate pictures

  BOOL IsHotkey(int key) const;
  int Hotkey() const { return hotkey_; }
  BOOL EnableWindow(BOOL enable = TRUE);
  // Enabled as the last EnableWindow of this class left it.
  BOOL IsEnabledByRecord() const { return enabled_; }
  BOOL ShowWindow(int command);
  void SetHelp(CWnd* window, int id);
  void UpdateBitmaps(BOOL hover, BOOL force, BOOL noRedraw);
  void Refresh(BOOL hover, BOOL force, BOOL noRedraw) { UpdateBitmaps(hover, force, noRedraw); }
  void Redraw();
  void ResetHover();
  BOOL HoverShown() const { return hoverShown_; }

  // The picture ids of the last load: normal, pressed, focus, disabled (0: none).
  using PictureIds = std::array<UINT, 4>;
  const PictureIds& LoadedPictures() const { return loaded_; }

  UINT_PTR SetTimer(UINT_PTR id, UINT elapse) override;
  BOOL KillTimer(UINT_PTR id) override;

 protected:
  // What the classes' LoadBitmaps call: records the ids and loads the pictures.
  void LoadPictures(UINT normal, UINT pressed, UINT focus, UINT disabled);
  // The hover / plain convention: hover H or plain U as normal and focus, P pressed, D disabled
  // (no disabled picture: neither focus nor disabled is passed).
  void LoadLook(BOOL hover, UINT plain, UINT hoverPicture, UINT pressed, UINT disabled);
  // Window text and hot key from a caption text.
  void TakeCaption(const CString& row);

  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  BOOL enabled_ = TRUE;
  int hotkey_ = 0;
  BOOL hoverShown_ = FALSE;
  BOOL alternateShown_ = FALSE;
  BOOL visible_ = TRUE;
  PictureIds loaded_{};
};

// A picture button whose five pictures are data: up, hover, disabled, alternate up, alternate
// hover (the OK button's 203..207 to start with).
class CImageSetButton : public CImageButton {
 public:
  UINT up = 203, hover = 204, disabled = 205, alternateUp = 206, alternateHover = 207;

  void LoadBitmaps(BOOL hoverLook) override;
  // up = first, hover = first + 1, then disabled, alternate up, alternate hover as count
  // allows; with stringId >= 0 also the caption of that row.
  void SetBitmaps(UINT first, int count, int stringId);
};
