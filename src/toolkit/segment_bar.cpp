/*
 * Builds a bar from a row of static pictures that share four bitmaps, and lights it by swapping
 * the bitmap of single segments. Create has to succeed before Show changes any picture; until then
 * Show only records the number.
 */
#include "toolkit/segment_bar.h"

#include <algorithm>

namespace {

constexpr UINT kLeftEnd = 117, kEmpty = 115, kFull = 116, kRightEnd = 118;
constexpr int kPictureWidth = 8, kPictureHeight = 13;

}  // namespace

BOOL SegmentBar::Create(CWnd* parent, int left, int top, UINT id, int segments) {
  count_ = segments;
  pictures_ = std::vector<CStatic>(static_cast<size_t>(segments) + 2);
  // The end pieces take the first and last index. With `left` 12 the left end stands at 12, the
  // first segment at 16 and the second at 24.
  const auto place = [left](int i) { return i == 0 ? left : left + 4 + kPictureWidth * (i - 1); };
  for (size_t i = 0; i < pictures_.size(); ++i) {
    const int x = place(static_cast<int>(i));
    if (!pictures_[i].Create("STATIC", "", WS_CHILD | WS_VISIBLE | SS_BITMAP,
                             CRect(x, top, x + kPictureWidth, top + kPictureHeight), parent, id)) {
      return FALSE;
    }
  }
  const UINT ids[] = {kLeftEnd, kEmpty, kFull, kRightEnd};
  for (size_t i = 0; i < 4; ++i) {
    if (!bitmaps_[i].LoadBitmap(ids[i])) return FALSE;
  }
  pictures_.front().SetBitmap(&bitmaps_[0]);
  for (int i = 1; i <= count_; ++i) pictures_[i].SetBitmap(&bitmaps_[1]);
  pictures_.back().SetBitmap(&bitmaps_[3]);
  ready_ = TRUE;
  shown_ = 0;
  return TRUE;
}

void SegmentBar::Show(int segments) {
  segments = std::clamp(segments, 0, count_);
  if (ready_) {
    for (int i = 0; i < count_; ++i) {
      CBitmap* wanted = &bitmaps_[i < segments ? 2 : 1];
      // Pictures that already show the right bitmap are left alone, which spares needless
      // repainting.
      if (pictures_[i + 1].GetBitmap() != wanted) pictures_[i + 1].SetBitmap(wanted);
    }
  }
  shown_ = segments;
}

BOOL SegmentBar::Lit(int index) const {
  return ready_ && index >= 0 && index < count_ && pictures_[index + 1].GetBitmap() == &bitmaps_[2];
}
