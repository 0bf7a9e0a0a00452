#pragma once
// The fonts windows draw with. The layer carries Liberation Sans and Liberation Mono inside the
// program and registers them at start, so text measures the same on every machine. The faces
// the system's code names map to them: "MS Sans Serif", "Arial" and the other sans-serif faces
// to Liberation Sans, "Courier" and the other fixed faces to Liberation Mono. Any other face
// must be installed; otherwise creating the font fails with a message that names it.
#include <QFont>
#include <string>

#include "platform/errors/wintypes.h"

namespace platform::ui {

// Registers the carried fonts once (needs the Qt application). FALSE, with LastFontError(),
// when one of them cannot be loaded.
BOOL RegisterEmbeddedFonts();
// Registers one more font file. FALSE, with LastFontError(), when it cannot be read or is not
// a font.
BOOL RegisterFontFile(const std::string& path);
// The family drawn for `face` ("" when none: neither mapped nor installed).
std::string ResolveFontFamily(const std::string& face);
// Why the last font operation failed, e.g. "Font \"Wingdings\" is not available".
const std::string& LastFontError();
// Liberation Sans at 13 pixels: what windows draw with until a font is set.
QFont DefaultFont();

}  // namespace platform::ui
