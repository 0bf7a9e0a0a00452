// The dialog kit's helpers on a real dialog: placing, texts from a table, moving and growing.
#include <gtest/gtest.h>

#include "toolkit/kit_dialog.h"
#include "ui/gui_test.h"

namespace {

constexpr UINT kKitTemplate = 9910;
constexpr UINT kKitRow = 100;

// The using lines make the kit's helpers public here, so the test body can call them directly.
class KitTestDialog : public KitDialog {
 public:
  // The row id is set in the constructor because Create runs OnInitDialog, which already places
  // controls from that row.
  KitTestDialog() : KitDialog(kKitTemplate, nullptr, 3000) { SetLayoutRowId(kKitRow); }
  BOOL OnInitDialog() override {
    CMyDialog::OnInitDialog();
    // Seven ids are placed here; the arena check in the test counts on that number.
    PlaceControls({1060, 1064, 1063, 1061, 1062, 1239, 1});
    return TRUE;
  }
  using KitDialog::ControlRect;
  using KitDialog::GetText;
  using KitDialog::GrowWindow;
  using KitDialog::MoveAllBy;
  using KitDialog::SetTexts;
  using KitDialog::Show;
};

using KitDialogTest = ui_test::GuiTest;

TEST_F(KitDialogTest, PlacesSetsTextsFromATableMovesAndGrows) {
  KitTestDialog dialog;
  ASSERT_TRUE(dialog.Create(kKitTemplate));
  // The corners come from position plus size: 165 + 66 gives right edge 231, and 26 + 16 gives
  // bottom edge 42.
  EXPECT_EQ(dialog.ControlRect(1060), CRect(165, 26, 165 + 66, 26 + 16));
  EXPECT_EQ(dialog.ArenaUsed(), 7 * CMyDialog::kRowEntryBytes);
  // An id that was never placed yields an empty rectangle.
  EXPECT_TRUE(dialog.ControlRect(4711).IsRectEmpty());

  dialog.SetTexts({{1060, 6317}, {1061, 6300}});
  EXPECT_EQ(dialog.GetText(1060), LoadStr(6317));
  EXPECT_EQ(dialog.GetText(1061), LoadStr(6300));
  EXPECT_FALSE(dialog.GetText(1060).IsEmpty());

  const CRect before1060 = dialog.ControlRect(1060), before1239 = dialog.ControlRect(1239);
  // 4711 has no control; it must not keep the other two from moving 5 right and 3 up.
  dialog.MoveAllBy({1060, 1239, 4711}, 5, -3);
  CRect moved = before1060;
  moved.OffsetRect(5, -3);
  EXPECT_EQ(dialog.ControlRect(1060), moved);
  moved = before1239;
  moved.OffsetRect(5, -3);
  EXPECT_EQ(dialog.ControlRect(1239), moved);

  CRect window;
  dialog.GetWindowRect(&window);
  // A negative amount shrinks the window, in height only.
  dialog.GrowWindow(-20);
  CRect smaller;
  dialog.GetWindowRect(&smaller);
  EXPECT_EQ(smaller.Height(), window.Height() - 20);
  EXPECT_EQ(smaller.Width(), window.Width());

  dialog.Show(1060, false);
  EXPECT_FALSE(dialog.GetDlgItem(1060)->IsWindowVisible());
  dialog.DestroyWindow();
}

}  // namespace
