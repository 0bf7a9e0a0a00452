/*
 * Maps mouse positions to picture buttons through a chain of rectangles, and remembers which
 * button is lit, which area is pressed and whether a help text is showing. The rectangles are
 * fixed when an area is added or updated, so they do not follow a moved control by themselves. The
 * chain owns the areas; the pressed pointer only refers into it and is cleared with it.
 */
#include "toolkit/hot_spots.h"

#include "toolkit/hover_tracking.h"

void CHotSpotList::Place(CHotSpotArea* area) const {
  CRect rect;
  area->control->GetWindowRect(&rect);
  if (IsValidWindow(ownerWindow)) ownerWindow->ScreenToClient(&rect);
  // For a control from x 10 to 30, extents 0 and 100 give an area from 30 to 130, while a left
  // extent of -5 starts it at 5.
  area->left = (area->leftExtent >= 0 ? rect.right : rect.left) + area->leftExtent;
  area->right = (area->rightExtent >= 0 ? rect.right : rect.left) + area->rightExtent;
  area->top = rect.top + area->topExtent;
  area->bottom = rect.bottom + area->bottomExtent;
}

CHotSpotArea* CHotSpotList::AddArea(CImageButton* control, int leftExtent, int rightExtent, int topExtent,
                                    int bottomExtent) {
  auto area = std::make_unique<CHotSpotArea>();
  area->control = control;
  area->leftExtent = leftExtent;
  area->rightExtent = rightExtent;
  area->topExtent = topExtent;
  area->bottomExtent = bottomExtent;
  Place(area.get());
  area->next = std::move(first_);
  first_ = std::move(area);
  return first_.get();
}

void CHotSpotList::UpdateArea(CImageButton* control) {
  for (CHotSpotArea* a = first_.get(); a; a = a->next.get()) {
    if (a->control == control) Place(a);
  }
}

void CHotSpotList::RemoveAll() {
  // A long chain is taken apart one by one rather than by recursion.
  while (first_) first_ = std::move(first_->next);
  pressed_ = nullptr;
  hot_ = nullptr;
}

CHotSpotArea* CHotSpotList::Find(int x, int y) const {
  for (CHotSpotArea* a = first_.get(); a; a = a->next.get()) {
    if (a->Contains(x, y)) return a;
  }
  return nullptr;
}

BOOL CHotSpotList::OnMouseMove(int x, int y) {
  CImageButton* previous = hot_;
  hot_ = nullptr;
  int id = 0;
  if (CHotSpotArea* area = Find(x, y)) {
    hot_ = area->control;
    id = hot_->textId;
    if (hot_ != previous) {
      hot_->LoadBitmaps(TRUE);
      hot_->Redraw();
    }
  } else {
    // Leaving all areas drops the press, so a later release clicks nothing.
    pressed_ = nullptr;
  }
  if (previous && previous != hot_ && IsValidWindow(previous)) {
    previous->LoadBitmaps(FALSE);
    previous->Redraw();
  }
  // The id 0 is posted once after leaving, to clear the text shown before.
  if (id != 0 || helpShown_) {
    if (IsValidWindow(ownerWindow)) ownerWindow->PostMessage(WM_USER, 0, id);
    helpShown_ = id != 0;
  }
  return helpShown_;
}

void CHotSpotList::OnLButtonDown(int x, int y) {
  // A press still pending is finished first, at the new position.
  if (pressed_) OnLButtonUp(x, y);
  for (CHotSpotArea* a = first_.get(); a; a = a->next.get()) {
    // A disabled control is passed over, so an older area under the same point can still take the
    // press.
    if (!a->Contains(x, y) || !a->control->IsEnabledByRecord()) continue;
    a->control->SetPressed(TRUE);
    pressed_ = a;
    return;
  }
}

void CHotSpotList::OnLButtonUp(int x, int y) {
  if (!pressed_) return;
  CHotSpotArea* area = pressed_;
  // Cleared before the click, whose handlers run at once and may call back into this list.
  pressed_ = nullptr;
  if (area->Contains(x, y)) {
    ClickLikeMouse(area->control);
  } else {
    area->control->LoadBitmaps(FALSE);
    area->control->Redraw();
  }
}
