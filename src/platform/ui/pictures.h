#pragma once
// The program's pictures by id: bitmaps (resources/bitmaps/<id>.png) and icons
// (resources/icons/<id>.png), two separate sets of ids, both separate from the string ids.
#include <QIcon>
#include <QImage>
#include <vector>

#include "platform/errors/wintypes.h"

namespace platform::ui {

// A null image / icon when there is none of that id.
QImage LoadBitmapImage(UINT id);
QIcon LoadIconPicture(UINT id);
std::vector<UINT> BitmapIds();
std::vector<UINT> IconIds();

}  // namespace platform::ui
