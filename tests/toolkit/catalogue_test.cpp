#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/controls.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/my_dialog.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

using Ids = CImageButton::PictureIds;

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
    for (bool alternate : {false, true}) {
      button->alternate = alternate;
      for (bool hover : {false, true}) {
        button->UpdateBitmaps(hover, TRUE, TRUE);
        EXPECT_EQ(button->LoadedPictures(), Expected(*entry.pictures, hover, alternate)) << hover << alternate;
      }
    }
  }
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

}  // namespace
