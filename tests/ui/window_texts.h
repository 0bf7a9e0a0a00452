#pragma once
// Every text a window shows a person: its title, each control's text, the rows and columns of
// its lists and trees, the items of its combo boxes, its bubble help and the texts its paint puts
// on the screen (owner-drawn lists, headings), for checks over all of a window's words.
#include <string>
#include <vector>

class QWidget;

namespace ui_test {

// The texts of `window` and of every window inside it, each prefixed with where it was found
// ("title", "control 1072", "painted"), in no particular order.
std::vector<std::string> WindowTexts(QWidget* window);

// The texts among `texts` that hold a path in its stored form: a drive form ("C:\", or the
// letter alone, "C:") or a share form ("\\server\share").
std::vector<std::string> StoredPathForms(const std::vector<std::string>& texts);

}  // namespace ui_test
