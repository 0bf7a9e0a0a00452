// Reads the text form of a menu (templates.h): popups by indentation.
#include <cstdlib>
#include <map>

#include "platform/resources/template_lines.h"
#include "platform/resources/templates.h"

namespace platform::resources {
namespace {

// The message about uneven indentation spells out "two", so the text and this value change
// together.
constexpr int kIndentStep = 2;

// A word that is quoted, unknown or not allowed for a popup leaves flag null, and a repeated one
// finds its flag already true, so a single test refuses them all.
bool ParseFlagWords(const std::vector<Word>& words, size_t first, MenuItemTemplate* item, std::string* what) {
  for (size_t k = first; k < words.size(); ++k) {
    const Word& w = words[k];
    bool* flag = nullptr;
    if (!w.quoted && w.text == "grey") flag = &item->grey;
    if (!w.quoted && w.text == "checked" && !item->popup) flag = &item->checked;
    if (!w.quoted && w.text == "default" && !item->popup) flag = &item->isDefault;
    if (!flag || *flag) {
      *what = "unexpected '" + w.text + "'" + (item->popup ? " (popup flags: grey)" : " (item flags: grey, checked, default)");
      return false;
    }
    *flag = true;
  }
  return true;
}

// The first word is read unchecked because SplitLines passes on no line without words. On failure
// the item may be half filled; the caller drops it.
bool ParseEntry(const Line& line, MenuItemTemplate* item, std::string* what) {
  const auto& w = line.words;
  if (!w[0].quoted && w[0].text == "separator") {
    item->separator = true;
    if (w.size() > 1) {
      *what = "a separator takes nothing more";
      return false;
    }
    return true;
  }
  if (!w[0].quoted && w[0].text == "popup") {
    item->popup = true;
    if (w.size() < 2 || !w[1].quoted) {
      *what = "expected: popup \"<&text>\" [grey]";
      return false;
    }
    item->text = w[1].text;
    return ParseFlagWords(w, 2, item, what);
  }
  char* end = nullptr;
  const long id = w[0].quoted ? 0 : std::strtol(w[0].text.c_str(), &end, 10);
  // end is still null for a quoted word, so that test must come first. 12x stops at the x and is
  // refused; a number too big for long comes back as LONG_MAX and fails the range.
  if (w[0].quoted || *end != '\0' || id < 1 || id > 65535) {
    *what = "bad item id '" + w[0].text + "' (1 to 65535), or popup / separator";
    return false;
  }
  item->id = static_cast<UINT>(id);
  if (w.size() < 2 || !w[1].quoted) {
    *what = "expected: <id> \"<&text>\" [\"<shortcut>\"] [grey] [checked] [default]";
    return false;
  }
  item->text = w[1].text;
  size_t next = 2;
  // With a shortcut the flags begin at index 3, without one at index 2.
  if (w.size() > 2 && w[2].quoted) item->shortcut = w[next++].text;
  return ParseFlagWords(w, next, item, what);
}

}  // namespace

bool ParseMenuTemplate(std::string_view text, const std::string& file, MenuTemplate* out, std::string* error) {
  // The id is the caller's and must survive the reset below.
  const UINT id = out->id;
  *out = MenuTemplate();
  out->id = id;
  std::vector<Line> lines;
  if (!SplitLines(text, file, &lines, error)) return false;
  if (lines.empty()) {
    *error = Located(file, 1, "an empty menu");
    return false;
  }
  // The open popups: the list each level appends to.
  std::vector<std::vector<MenuItemTemplate>*> levels{&out->items};
  std::map<UINT, int> firstLine;
  MenuItemTemplate* last = nullptr;
  int lastLine = 0;
  auto fail = [&](int number, const std::string& what) {
    *error = Located(file, number, what);
    return false;
  };
  for (const Line& line : lines) {
    if (line.indent % kIndentStep != 0) {
      return fail(line.number, "indentation of " + std::to_string(line.indent) + " blanks; indent by two per popup level");
    }
    const size_t level = static_cast<size_t>(line.indent / kIndentStep);
    if (level >= levels.size()) {
      // Right after a popup at level 0 there is one list, so an indent of 2 (level 1) opens its
      // items while 4 (level 2) is refused.
      if (level != levels.size() || !last || !last->popup) {
        return fail(line.number, "indented deeper than a popup line above it allows");
      }
      levels.push_back(&last->items);
    } else if (last && last->popup) {
      return fail(lastLine, "popup without items");
    }
    // Closes the deeper popups before anything is appended: the push below may reallocate this
    // list, and pointers into its old items would dangle. After an indent of 4, a line at 0 cuts
    // three lists to one.
    levels.resize(level + 1);
    MenuItemTemplate item;
    std::string what;
    if (!ParseEntry(line, &item, &what)) return fail(line.number, what);
    // Popups and separators keep id 0 and may repeat.
    if (item.id != 0) {
      const auto [it, fresh] = firstLine.emplace(item.id, line.number);
      if (!fresh) {
        return fail(line.number, "duplicate id " + std::to_string(item.id) + " (first on line " + std::to_string(it->second) + ")");
      }
    }
    levels.back()->push_back(std::move(item));
    last = &levels.back()->back();
    lastLine = line.number;
  }
  // A popup on the last line has no following line to expose it.
  if (last && last->popup) return fail(lastLine, "popup without items");
  return true;
}

}  // namespace platform::resources
