// Fonts: the faces the system names map to the fonts the layer carries, text measures the
// same everywhere, and a face that is not there fails with a message naming it.
#include <QFontInfo>
#include <string>

#include "platform/errors/errors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/gdi.h"
#include "support/temp_dir.h"
#include "ui/gui_test.h"

namespace {

// Checks font lookup in three ways: the family name a face resolves to, the family Qt really loads
// for it, and the pixel size of a sample text. Each test builds its own CFont through CreateFont.
// The failure test reads LastFontError right after each failing call, because the next failure
// replaces the text.
class FontsTest : public ui_test::GuiTest {};

TEST_F(FontsTest, TheSystemsFacesMapToTheCarriedFonts) {
  const std::pair<const char*, const char*> cases[] = {
      {"MS Sans Serif", "Liberation Sans"}, {"Arial", "Liberation Sans"},   {"arial", "Liberation Sans"},
      {"", "Liberation Sans"},               {"Courier", "Liberation Mono"}, {"Courier New", "Liberation Mono"},
  };
  // Both steps are needed: QFontInfo reports the family Qt really picked, so a right name with a
  // font that did not load still fails.
  for (const auto& [face, family] : cases) {
    EXPECT_EQ(platform::ui::ResolveFontFamily(face), family) << face;
    CFont font;
    ASSERT_TRUE(font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, face));
    EXPECT_EQ(QFontInfo(font.GetQFont()).family().toStdString(), family) << face;
  }
}

TEST_F(FontsTest, ASampleTextHasItsPinnedWidth) {
  const struct {
    const char* face;
    // As in Windows, a negative height is the character height and a positive one the whole cell:
    // -13 gives a line of 15 pixels, 16 gives exactly 16.
    int height;
    int weight;
    CSize extent;
  } cases[] = {
      {"MS Sans Serif", -13, FW_NORMAL, CSize(131, 15)},
      {"Arial", -13, FW_BOLD, CSize(142, 15)},
      {"Courier", -13, FW_NORMAL, CSize(156, 15)},  // 20 characters of one width
      {"MS Sans Serif", 16, FW_NORMAL, CSize(142, 16)},  // a cell of 16 pixels
  };
  CDC dc;
  // A memory device context is enough for measuring, so no window is needed.
  dc.CreateCompatibleDC(nullptr);
  for (const auto& c : cases) {
    CFont font;
    ASSERT_TRUE(font.CreateFont(c.height, 0, 0, 0, c.weight, 0, 0, 0, 0, 0, 0, 0, 0, c.face));
    dc.SelectObject(&font);
    const CSize extent = dc.GetTextExtent("Chronoarchive Backup");
    EXPECT_EQ(extent.cx, c.extent.cx) << c.face << " " << c.height << " " << c.weight;
    EXPECT_EQ(extent.cy, c.extent.cy) << c.face << " " << c.height << " " << c.weight;
  }
}

TEST_F(FontsTest, AMissingFontFailsClearly) {
  CFont font;
  // Cleared first, so that the code read below can only come from this CreateFont.
  SetLastError(0);
  EXPECT_FALSE(font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "No Such Face Talvo"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(platform::ui::LastFontError(), "Font \"No Such Face Talvo\" is not available");
  EXPECT_FALSE(font.IsCreated());

  TempDir dir;
  EXPECT_FALSE(platform::ui::RegisterFontFile(dir / "missing.ttf"));
  EXPECT_EQ(platform::ui::LastFontError(), "Font file not found: " + (dir / "missing.ttf"));
  const std::string notAFont = dir.WriteFile("broken.ttf", "not a font");
  EXPECT_FALSE(platform::ui::RegisterFontFile(notAFont));
  EXPECT_EQ(platform::ui::LastFontError(), "Not a usable font file: " + notAFont);
}

}  // namespace
