#pragma once
// KitDialog: CMyDialog with the helpers dialogs use on their own controls: placing them on their
// layout elements, button captions with the emphasised default, texts from the string table
// (one at a time or as a table), showing, moving and growing controls and the window.
#include <initializer_list>
#include <utility>

#include "base/mycstring.h"
#include "toolkit/my_dialog.h"

class KitDialog : public CMyDialog {
 public:
  using CMyDialog::CMyDialog;

 protected:
  // A control and the string-table row of its text.
  using TextRow = std::pair<int, UINT>;

  // Places the controls on their layout elements.
  void PlaceControls(std::initializer_list<int> ids);
  // Button captions from their classes; `emphasised` (the default button; 0 none) gets the
  // alternate look and is the button Return clicks.
  void SetButtonCaptions(std::initializer_list<int> ids, int emphasised = 0);
  // A control's text; an edit shows it from its start.
  void SetText(int id, const MyCString& text);
  // The texts of a table of controls, as SetText.
  void SetTexts(std::initializer_list<TextRow> rows);
  MyCString GetText(int id) const;
  // A path field: shows the Linux path, gives back the stored form (toolkit/path_fields.h).
  void SetPathText(int id, const MyCString& path);
  MyCString GetPathText(int id) const;
  void Show(int id, bool show);
  // A control's rectangle in client coordinates (empty when the dialog has no such control).
  CRect ControlRect(int id) const;
  void MoveControl(int id, const CRect& rect);
  void MoveBy(int id, int dx, int dy);
  void MoveAllBy(std::initializer_list<int> ids, int dx, int dy);
  void SetRightEdge(int id, int right);
  void GrowControl(int id, int dy);
  // The window grows (or shrinks) by dy at its bottom.
  void GrowWindow(int dy);
};
