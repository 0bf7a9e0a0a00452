#pragma once
// HTML Help's stand-in where the desktop has no program for web pages: one window of the program
// that shows a page of the help folder, follows the page's links inside the folder and hands
// links to the web to the desktop. It is made on first use and kept; a later page replaces the
// one shown and brings the window to the front.
#include <string>

#include "platform/errors/wintypes.h"

class QWidget;

namespace platform::ui {

// Shows the HTML file `path`; FALSE when the file cannot be read (nothing opens then).
BOOL ShowHelpPage(const std::string& path);
// The help window when one was made (tests look at it).
QWidget* HelpViewerWindow();

}  // namespace platform::ui
