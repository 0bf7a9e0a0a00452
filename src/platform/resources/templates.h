#pragma once
// Dialog templates and menus as the programs' resources hold them, read from the text forms in
// resources/dialogs/<id>.dlg and resources/menus/<id>.menu. The build runs every file through
// the same readers (talvo_rc), so a broken line stops the build with its file and line; the
// programs carry the checked texts and read them again when a window asks for them.
//
// A dialog file, blank-separated fields, '#' starts a comment:
//   dialog  <flags>  <x>,<y>,<w>,<h>  "<caption>"
//   <id>  <kind>  <flags>  <x>,<y>,<w>,<h>  "<text>"  [hidden] [disabled]
// <flags> is a comma-separated list of style words (or "-"); kinds: button check radio edit
// text picture frame list combo tree up-down, or class:<Name> for a toolkit class. Ids are
// unique in a dialog except -1 (texts and frames nobody addresses). Rectangles are pixels of
// the client area; the layout rows of the string table may move them later. Texts take the
// escapes \" \\ \n \t.
//
// A menu file: one line per entry, indented two blanks per popup level:
//   popup "<&text>" [grey]
//     <id> "<&text>" ["<shortcut>"] [grey] [checked] [default]
//     separator
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/wintypes.h"

namespace platform::resources {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

enum class ControlKind { kButton, kCheck, kRadio, kEdit, kText, kPicture, kFrame, kList, kCombo, kTree, kUpDown, kClass };

struct ControlTemplate {
  int id = 0;
  ControlKind kind = ControlKind::kText;
  std::string className;  // kClass: the toolkit class
  DWORD style = 0;        // WS_* and the kind's own bits (control_styles.h)
  Rect rect;
  std::string text;
  bool hidden = false;
  bool disabled = false;
  int line = 0;
};

struct DialogTemplate {
  UINT id = 0;
  DWORD style = 0;
  Rect rect;
  std::string caption;
  std::vector<ControlTemplate> controls;
};

struct MenuItemTemplate {
  UINT id = 0;  // 0 for popups and separators
  std::string text;
  std::string shortcut;
  bool popup = false;
  bool separator = false;
  bool grey = false;
  bool checked = false;
  bool isDefault = false;
  std::vector<MenuItemTemplate> items;  // popups
};

struct MenuTemplate {
  UINT id = 0;
  std::vector<MenuItemTemplate> items;
};

// The readers: FALSE with `error` = "<file>:<line>: <what>" for the first fault.
bool ParseDialogTemplate(std::string_view text, const std::string& file, DialogTemplate* out, std::string* error);
bool ParseMenuTemplate(std::string_view text, const std::string& file, MenuTemplate* out, std::string* error);
// The id a resource file is named by ("675.dlg" -> 675): digits only, no leading zero.
bool ResourceIdFromFileName(const std::string& path, UINT* id);

// The resources this program carries (null / empty when there is none of that id).
const DialogTemplate* FindDialogTemplate(UINT id);
const MenuTemplate* FindMenuTemplate(UINT id);
std::vector<UINT> DialogTemplateIds();
std::vector<UINT> MenuTemplateIds();

}  // namespace platform::resources
