#pragma once
// The titles the desktop tests wait for, as patterns that match that one window alone.
#include <string>

#include "interop/window_messages.h"
#include "shell_ui/page_numbers.h"

namespace ui_test {

inline std::string Exactly(const MyCString& title) { return "^" + title.str() + "$"; }

// The main window while it shows configuration page `page` (the title names the page).
inline std::string PageTitle(int page) { return Exactly(GetConfigWindowTitle(0, GetPageIndex(page, FALSE, FALSE))); }

}  // namespace ui_test
