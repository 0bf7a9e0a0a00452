#pragma once
// Hot spots: mouse areas of a window (in its client coordinates) that make the text beside a
// check box or radio button behave like the control: hovering lights the control up and tells
// the owner the control's help text id (WM_USER, posted), pressing shows the pressed look, and a
// release inside the pressed area clicks the control. The owner window calls the three mouse
// operations from its own handlers. The newest area is found first.
#include <memory>

#include "toolkit/image_button.h"

class CHotSpotArea : public CObject {
 public:
  int left = 0, right = 0, top = 0, bottom = 0;  // inclusive
  int leftExtent = 0, rightExtent = 0, topExtent = 0, bottomExtent = 0;
  CImageButton* control = nullptr;
  std::unique_ptr<CHotSpotArea> next;  // deleting an area deletes the chain behind it

  BOOL Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

class CHotSpotList : public CObject {
 public:
  CWnd* ownerWindow = nullptr;

  ~CHotSpotList() override { RemoveAll(); }
  // A control's area: x edges from the control's right edge (extent >= 0) or left edge (< 0).
  CHotSpotArea* AddArea(CImageButton* control, int leftExtent, int rightExtent, int topExtent, int bottomExtent);
  // Recomputes the area of `control` after it moved.
  void UpdateArea(CImageButton* control);
  void RemoveAll();
  // TRUE when a help text is shown.
  BOOL OnMouseMove(int x, int y);
  void OnLButtonDown(int x, int y);
  void OnLButtonUp(int x, int y);

  CHotSpotArea* First() const { return first_.get(); }
  CHotSpotArea* Pressed() const { return pressed_; }
  CImageButton* Hot() const { return hot_; }

 private:
  CHotSpotArea* Find(int x, int y) const;
  void Place(CHotSpotArea* area) const;

  std::unique_ptr<CHotSpotArea> first_;
  CHotSpotArea* pressed_ = nullptr;
  CImageButton* hot_ = nullptr;
  BOOL helpShown_ = FALSE;
};
