/*
 * Checks the picture buttons against the catalogue table: which pictures each class loads, whether
 * the pictures and caption rows exist, and how captions give hot keys. The table drives the loops,
 * so a new entry is tested without a change here. Buttons whose pictures follow a mode or a
 * number, and the group buttons that react to a drag, have tests of their own. A last test lays
 * out the whole catalogue on one sheet and compares its picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <memory>
#include <vector>

#include "base/text_helpers.h"
#include "platform/ui/controls.h"
#include "platform/ui/pictures.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/my_dialog.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

using Ids = CImageButton::PictureIds;

// Works out the four ids from a table row. The alternate set counts only when it has a plain
// picture, and a missing alternate disabled picture falls back to the ordinary one. The third id
// repeats the normal one only if there is a disabled picture. With altPlain 20, altHover 21,
// altPressed 22, altDisabled 0 and disabled 13, hovering in the alternate look gives {21, 22, 21,
// 13}.
Ids Expected(const ButtonPictures& p, bool hover, bool alternate) {
  const bool alt = alternate && p.altPlain;
  const UINT plain = alt ? p.altPlain : p.plain;
  const UINT normal = hover ? (alt ? p.altHover : p.hover) : plain;
  const UINT disabled = alt && p.altDisabled ? p.altDisabled : p.disabled;
  return {normal, alt ? p.altPressed : p.pressed, disabled ? normal : 0, disabled};
}

class CatalogueTest : public ui_test::GuiTest {};

TEST_F(CatalogueTest, EachClassLoadsExactlyItsPicturesInBothLooks) {
  for (const CatalogueEntry& entry : ButtonCatalogue()) {
    SCOPED_TRACE(entry.pictures->name);
    std::unique_ptr<CImageButton> button(entry.make());
    // One button object goes through all four combinations, so each load must replace what the one
    // before it left.
    for (bool alternate : {false, true}) {
      button->alternate = alternate;
      for (bool hover : {false, true}) {
        button->UpdateBitmaps(hover, TRUE, TRUE);
        EXPECT_EQ(button->LoadedPictures(), Expected(*entry.pictures, hover, alternate)) << hover << alternate;
      }
    }
  }
}

TEST_F(CatalogueTest, EveryPictureOfTheCatalogueIsThere) {
  for (const CatalogueEntry& entry : ButtonCatalogue()) {
    const ButtonPictures& p = *entry.pictures;
    for (UINT id : {p.plain, p.hover, p.pressed, p.disabled, p.altPlain, p.altHover, p.altPressed, p.altDisabled}) {
      // An id of 0 means the button has no picture for that look.
      if (id) {
        EXPECT_FALSE(platform::ui::LoadBitmapImage(id).isNull()) << p.name << " " << id;
      }
    }
  }
  for (UINT id : {389u, 411u, 412u, 3122u, 3123u, 5001u, 5002u}) {
    EXPECT_FALSE(platform::ui::LoadBitmapImage(id).isNull()) << id;
  }
  EXPECT_EQ(platform::ui::LoadBitmapImage(5001).size(), QSize(52, 25));
}

// Every caption row reads "caption | ClassName FLAGS"; its hot key is the letter after '&'.
TEST_F(CatalogueTest, CaptionRowsHaveOneForm) {
  // The caption holds no bar and does not end in a blank, so exactly one blank stands before the
  // bar. "OK | OkButton AB" fits; with two blanks before the bar it does not.
  const std::regex form(R"(^[^|]*[^ |] \| [A-Za-z0-9]+Button[0-9]? [A-Z]+$)");
  for (UINT id = 6300; id <= 6371; ++id) {
    CString row;
    ASSERT_TRUE(row.LoadString(id)) << id;
    EXPECT_TRUE(std::regex_match(static_cast<LPCTSTR>(row), form)) << id << " " << static_cast<LPCTSTR>(row);
  }
  struct Case {
    UINT row;
    int key;
  };
  // Letters are expected in upper case. Row 6313 has no '&', and the answer for it is 10, not 0.
  const Case cases[] = {{6300, 'C'}, {6317, 'H'}, {6309, 'C'}, {6319, 'Y'}, {6325, 'N'}, {6329, 'O'},
                        {6316, 'O'}, {6352, 'A'}, {6353, 'S'}, {6304, 10}, {6322, 10}, {6313, 10}, {6358, 10}};
  for (const Case& c : cases) EXPECT_EQ(GetResourceMnemonic(c.row), c.key) << c.row;
}

TEST_F(CatalogueTest, SpecialButtons) {
  JobOrderButton order;
  order.SetText(1);
  EXPECT_EQ(order.LoadedPictures(), Ids({389, 389, 389, 389}));
  order.SetText(0);
  EXPECT_EQ(order.LoadedPictures(), Ids({386, 386, 386, 388}));
  NoticeModeButton notice;
  notice.UpdateBitmaps(TRUE, TRUE, TRUE);
  EXPECT_EQ(notice.LoadedPictures(), Ids({412, 411, 0, 0}));
  notice.mode = 1;
  notice.UpdateBitmaps(FALSE, TRUE, TRUE);
  EXPECT_EQ(notice.LoadedPictures(), Ids({3122, 3122, 0, 0}));
  CImageSetButton set;
  set.SetBitmaps(208, 5, -1);
  set.alternate = TRUE;
  // The set's five ids run from 208 to 212. Hovering in the alternate look takes 208 + 4 for the
  // first and third, 208 + 3 for the second and 208 + 2 for the last.
  set.UpdateBitmaps(TRUE, TRUE, TRUE);
  EXPECT_EQ(set.LoadedPictures(), Ids({212, 211, 212, 210}));
}

TEST_F(CatalogueTest, CaptionRowsGiveTextAndHotKey) {
  CMyDialog dialog(9910, nullptr, 3000);
  ASSERT_TRUE(dialog.Create(9910));
  struct Case {
    std::unique_ptr<CatalogueButton> button;
    const char* text;
    int key;
  };
  // The key is the upper-case form of the marked letter, so "Y&es, all" gives 'E'. A caption
  // without '&' leaves a fresh button at 0.
  Case cases[3] = {{std::make_unique<AbbrechenButton>(), "&Cancel", 'C'},
                   {std::make_unique<EinschaltenButton>(), "Reset", 0},
                   {std::make_unique<JaAlleButton>(), "Y&es, all", 'E'}};
  for (Case& c : cases) {
    ASSERT_TRUE(c.button->SubclassDlgItem(1, &dialog));
    c.button->SetText();
    CString text;
    c.button->GetWindowText(text);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(c.button->Hotkey(), c.key);
  }
  // A row without '&' leaves an earlier letter in place.
  cases[2].button->CImageButton::SetText(6313);
  EXPECT_EQ(cases[2].button->Hotkey(), 'E');
  dialog.DestroyWindow();
}

// ---- the group column: a drag along it switches groups

class GroupColumn : public CMyDialog, public GroupColumnOwner {
 public:
  GroupColumn() : CMyDialog(9910, nullptr, 3000) {}
  BOOL dragging = FALSE;
  std::vector<int> switches;
  // Not owned. When set, its window is destroyed inside the switch, while that button is still
  // handling the mouse message.
  CImageButton* destroyOnSwitch = nullptr;
  BOOL DraggingGroups() const override { return dragging; }
  void SwitchToGroup(int group) override {
    switches.push_back(group);
    if (destroyOnSwitch) destroyOnSwitch->DestroyWindow();  // the old page goes with its buttons
  }
};

TEST_F(CatalogueTest, MovingOverAGroupButtonWhileDraggingSwitchesToItsGroup) {
  GroupColumn column;
  ASSERT_TRUE(column.Create(9910));
  StartGroupButton start;
  ArchivingGroupButton archiving;
  // A new button has no group yet; the switches expected below show 0 for the first button and 3
  // for this one.
  EXPECT_EQ(archiving.group, -1);
  start.Create(nullptr, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 56, 52), &column, 2001);
  archiving.Create(nullptr, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 55, 56, 107), &column, 2002);
  start.SetOwner(&column);
  archiving.SetOwner(&column);
  const LPARAM inside = MAKELPARAM(10, 10);

  // Without a drag: the picture button's hover, no switch.
  archiving.SendMessage(WM_MOUSEMOVE, 0, inside);
  EXPECT_TRUE(archiving.HoverShown());
  EXPECT_TRUE(column.switches.empty());
  archiving.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(500, 500));  // leaves: capture released
  EXPECT_FALSE(archiving.HoverShown());

  column.dragging = TRUE;
  // SendMessage goes straight to the named window, so mouse capture does not decide which button
  // gets the move.
  start.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, inside);
  archiving.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, inside);
  EXPECT_EQ(column.switches, std::vector<int>({0, 3}));
  EXPECT_FALSE(start.HoverShown());

  // A switch that takes the button's window away leaves the button untouched after it.
  column.destroyOnSwitch = &archiving;
  // The group is reported again although it was the last one switched to. Only the window goes
  // away; the button object lives on the stack and stays valid while its handler returns.
  archiving.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, inside);
  EXPECT_EQ(column.switches, std::vector<int>({0, 3, 3}));
  EXPECT_EQ(archiving.GetSafeHwnd(), nullptr);
  column.DestroyWindow();
}

// ---- a sheet of every button in its plain, hover, default and disabled looks

TEST_F(CatalogueTest, ScreenshotOfEveryButton) {
  CMyDialog sheet(9910, nullptr, 3000);
  ASSERT_TRUE(sheet.Create(9910));
  // The dialog's own controls are hidden so that they do not get into the picture.
  for (int id : {1060, 1064, 1063, 1061, 1062, 1239, 1}) sheet.GetDlgItem(id)->ShowWindow(SW_HIDE);
  std::vector<std::unique_ptr<CImageButton>> buttons;
  constexpr int kColumns = 3, kGap = 4;
  const auto& catalogue = ButtonCatalogue();
  int x = kGap, y = kGap, rowHeight = 0, widest = 0;
  for (size_t i = 0; i < catalogue.size(); ++i) {
    const ButtonPictures& p = *catalogue[i].pictures;
    const QSize size = platform::ui::LoadBitmapImage(p.plain).size();
    for (int look = 0; look < 4; ++look) {  // plain, hover, default (alternate), disabled
      std::unique_ptr<CImageButton> b(catalogue[i].make());
      const CRect r(x, y, x + size.width(), y + size.height());
      // Four ids per entry keep the control ids apart: entry 2 in look 3 gets 3000 + 8 + 3 = 3011.
      b->Create(nullptr, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, r, &sheet, static_cast<UINT>(3000 + 4 * i + look));
      // The cast is unchecked, so an entry with a caption row must make a class derived from
      // CatalogueButton.
      if (p.captionRow) static_cast<CatalogueButton*>(b.get())->SetText();
      b->alternate = look == 2;
      b->UpdateBitmaps(look == 1, TRUE, FALSE);
      if (look == 3) b->EnableWindow(FALSE);
      buttons.push_back(std::move(b));
      x += size.width() + kGap;
    }
    // With the gap already added after each look, 16 pixels separate one entry's four looks from
    // the next entry.
    x += 3 * kGap;
    rowHeight = std::max(rowHeight, size.height());
    // A row ends after three entries or at the end of the catalogue, so a short last row still
    // counts for the width and height. With seven entries the rows end at 2, 5 and 6.
    if ((i + 1) % kColumns == 0 || i + 1 == catalogue.size()) {
      widest = std::max(widest, x);
      x = kGap;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
  }
  sheet.MoveWindow(0, 0, widest, y);
  sheet.ShowWindow(SW_SHOW);
  ui_test::ProcessEvents();
  const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(sheet.GetWidget(), "toolkit_button_catalogue");
  // Only kDiffers fails the test; other outcomes of the comparison pass.
  EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
  sheet.DestroyWindow();
}

}  // namespace
