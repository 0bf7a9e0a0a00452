#pragma once
// ProgressDialog: the modeless window of a long operation (template 651): a text line, an
// optional second line, a bar of 35 segments, the percentage and a Cancel (or Break) button.
// The operation calls SetProgress with a fraction 0..1 between steps of its work and stops when
// it answers TRUE: the user asked to cancel with the enabled button, Escape or the button's
// hot key. The request is answered once. The bar and the percentage never fall unless the owner
// sets forceRedraw first; the owner ends the dialog by destroying it.
#include <array>
#include <atomic>

#include "base/mycstring.h"
#include "platform/ui/gdi.h"
#include "toolkit/image_button.h"
#include "toolkit/my_dialog.h"
#include "toolkit/segment_bar.h"

inline constexpr UINT kProgressTemplate = 651;
inline constexpr int kProgressSegments = kBarSegments;

// Segments lit for a fraction (already clamped): integer part of 34.4 f + 0.9, within 0..35.
int ProgressSegments(double fraction);
// The percentage shown: integer part of 100 f, at least 1 once a segment is lit.
int ProgressPercent(double fraction, int segments);
// Set once files have been copied (the smallest fraction shown is then 0.01); cleared when a
// recovery run starts.
void SetProgressDataTransferred(BOOL transferred);

class ProgressDialog : public CMyDialog {
 public:
  ProgressDialog(CWnd* parent, int cancelTextId);
  ~ProgressDialog() override;

  BOOL breakMode = FALSE;         // Break pictures and caption; cancelling says "Process suspended."
  BOOL extraLine = FALSE;         // the second text line, 22 pixels more
  BOOL cancelEnabledWanted = TRUE;
  BOOL forceRedraw = FALSE;       // the next SetProgress may lower the bar and the percentage

  // Made modeless and shown; an empty text shows "... Copying.", an empty caption the product.
  BOOL Create(CWnd* parent, const MyCString& text, const MyCString& caption, const MyCString& alternativeText);
  using CMyDialog::Create;
  // The display follows `fraction`; answers whether cancelling was asked for since the last call.
  BOOL SetProgress(double fraction, BOOL backToMainText = FALSE);
  void Reset();
  // Nothing happens for a null dialog.
  static void SetText(ProgressDialog* dialog, const MyCString& text);
  static void SetSecondLine(ProgressDialog* dialog, const MyCString& text);
  static void RestoreText(ProgressDialog* dialog);

  // What the window shows (tests).
  int ShownSegments() const { return bar_.Shown(); }
  int ShownPercent() const { return shownPercent_; }
  MyCString TextLine() const;
  BOOL SegmentLit(int index) const;
  CImageSetButton& CancelButton() { return cancel_; }

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnCancelAction();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void ShowLine(int id, const MyCString& text);
  MyCString LineText(int id) const;

  SegmentBar bar_;
  BOOL cancelRequested_ = FALSE;
  int shownPercent_ = 0;
  int cancelTextId_ = 0;
  std::array<MyCString, 4> texts_;  // main, kept line, kept second line, alternative
  BOOL alternativeShown_ = FALSE;
  BOOL cancelEnabledShown_ = TRUE;
  CImageSetButton cancel_;
};
