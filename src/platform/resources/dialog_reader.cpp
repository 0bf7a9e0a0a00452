// Reads the text form of a dialog template (templates.h).
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/resources/control_styles.h"
#include "platform/resources/template_lines.h"
#include "platform/resources/templates.h"

namespace platform::resources {
namespace {

// The window styles (their names clash with nothing here; values as platform/ui/messages.h).
constexpr DWORD kPopup = 0x80000000, kChild = 0x40000000, kCaption = 0x00C00000, kBorder = 0x00800000,
                kSysMenu = 0x00080000, kTabStop = 0x00010000, kGroup = 0x00020000, kVScroll = 0x00200000,
                kHScroll = 0x00100000;

// A word of the template text and the bits it adds, which may be more than one.
struct Flag {
  const char* word;
  DWORD bits;
};

// The plain kind words. ControlKind::kClass is absent because ParseControl recognises its "class:"
// prefix itself.
const std::map<std::string, ControlKind>& Kinds() {
  static const std::map<std::string, ControlKind> kinds = {
      {"button", ControlKind::kButton}, {"check", ControlKind::kCheck},     {"radio", ControlKind::kRadio},
      {"edit", ControlKind::kEdit},     {"text", ControlKind::kText},       {"picture", ControlKind::kPicture},
      {"frame", ControlKind::kFrame},   {"list", ControlKind::kList},       {"combo", ControlKind::kCombo},
      {"tree", ControlKind::kTree},     {"up-down", ControlKind::kUpDown},
  };
  return kinds;
}

// Words every control takes.
constexpr Flag kCommonFlags[] = {{"tabstop", kTabStop}, {"group", kGroup}, {"border", kBorder},
                                 {"vscroll", kVScroll}, {"hscroll", kHScroll}};

// The flag words a kind takes besides kCommonFlags. The lists are separate because one word can
// mean different bits: "notify" is 0x100 for a text but 0x1 for a list, and "ownerdraw" is 0xB for
// a button but 0x10 for a list.
std::vector<Flag> KindFlags(ControlKind kind) {
  switch (kind) {
    case ControlKind::kButton: return {{"default", BS_DEFPUSHBUTTON}, {"ownerdraw", BS_OWNERDRAW}, {"bitmap", BS_BITMAP}, {"flat", BS_FLAT}};
    case ControlKind::kCheck:
    // For "auto", 0x1 is a mark that ParseControl turns into the automatic button type; it isn't a
    // style bit of its own.
    case ControlKind::kRadio: return {{"auto", 0x1}, {"ownerdraw", BS_OWNERDRAW}};
    case ControlKind::kEdit:
      return {{"center", ES_CENTER},   {"right", ES_RIGHT},           {"multiline", ES_MULTILINE},
              {"password", ES_PASSWORD}, {"autohscroll", ES_AUTOHSCROLL}, {"readonly", ES_READONLY},
              {"wantreturn", ES_WANTRETURN}, {"number", ES_NUMBER}};
    case ControlKind::kText:
      return {{"center", SS_CENTER}, {"right", SS_RIGHT}, {"notify", SS_NOTIFY}, {"sunken", SS_SUNKEN}};
    case ControlKind::kPicture: return {{"centerimage", SS_CENTERIMAGE}, {"notify", SS_NOTIFY}, {"sunken", SS_SUNKEN}};
    case ControlKind::kFrame: return {{"etched", SS_ETCHEDFRAME}};
    case ControlKind::kList:
      return {{"notify", LBS_NOTIFY},           {"sort", LBS_SORT},
              {"ownerdraw", LBS_OWNERDRAWFIXED}, {"ownerdrawvariable", LBS_OWNERDRAWVARIABLE},
              {"hasstrings", LBS_HASSTRINGS},    {"nointegralheight", LBS_NOINTEGRALHEIGHT},
              {"extendedsel", LBS_EXTENDEDSEL}};
    case ControlKind::kCombo:
      return {{"simple", CBS_SIMPLE},          {"dropdown", CBS_DROPDOWN}, {"dropdownlist", CBS_DROPDOWNLIST},
              {"ownerdraw", CBS_OWNERDRAWFIXED}, {"autohscroll", CBS_AUTOHSCROLL}, {"sort", CBS_SORT},
              {"hasstrings", CBS_HASSTRINGS}};
    case ControlKind::kTree:
      return {{"hasbuttons", TVS_HASBUTTONS}, {"haslines", TVS_HASLINES}, {"linesatroot", TVS_LINESATROOT},
              {"showselalways", TVS_SHOWSELALWAYS}, {"checkboxes", TVS_CHECKBOXES}};
    case ControlKind::kUpDown:
      return {{"wrap", UDS_WRAP},           {"setbuddyint", UDS_SETBUDDYINT}, {"alignright", UDS_ALIGNRIGHT},
              {"alignleft", UDS_ALIGNLEFT}, {"autobuddy", UDS_AUTOBUDDY},     {"arrowkeys", UDS_ARROWKEYS},
              {"horz", UDS_HORZ},           {"nothousands", UDS_NOTHOUSANDS}};
    case ControlKind::kClass: return {{"ownerdraw", BS_OWNERDRAW}, {"notify", SS_NOTIFY}};
  }
  return {};
}

// The style bits a kind has before its flags.
DWORD KindBase(ControlKind kind) {
  switch (kind) {
    case ControlKind::kCheck: return BS_CHECKBOX;
    case ControlKind::kRadio: return BS_RADIOBUTTON;
    case ControlKind::kPicture: return SS_BITMAP;
    case ControlKind::kFrame: return BS_GROUPBOX;
    // Zero is also BS_PUSHBUTTON and SS_LEFT, so a button or text without flags already has its
    // right type.
    default: return 0;
  }
}

// Ors together the bits of a comma-separated list: "tabstop,group" gives 0x30000. Matching is
// exact, including case. On failure *bits keeps what was gathered before the unknown word, so
// callers must drop it.
bool ParseFlags(const std::string& word, const std::vector<Flag>& allowed, const std::string& owner, DWORD* bits,
                std::string* what) {
  *bits = 0;
  // A lone dash stands for no flags, which keeps the column filled and the later words in their
  // places.
  if (word == "-") return true;
  size_t pos = 0;
  // The <= lets a trailing comma yield one last empty part, which is then refused as an unknown
  // flag; with < it would pass unnoticed.
  while (pos <= word.size()) {
    size_t end = word.find(',', pos);
    if (end == std::string::npos) end = word.size();
    const std::string flag = word.substr(pos, end - pos);
    bool known = false;
    for (const Flag& f : allowed) {
      if (flag == f.word) {
        *bits |= f.bits;
        known = true;
      }
    }
    if (!known) {
      *what = "unknown flag '" + flag + "' for " + owner;
      return false;
    }
    pos = end + 1;
  }
  return true;
}

// Accepts a decimal number that fills the whole text, leaving *value alone on failure. The range
// spans signed and unsigned 16-bit values, as both coordinates and ids come through here; callers
// narrow it further. On overflow strtol returns the limit of long, which is outside the range too.
bool ParseNumber(const std::string& text, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < -32768 || v > 65535) return false;
  *value = static_cast<int>(v);
  return true;
}

// Cuts at each comma, starting with one part, so an empty field stays as an empty part and fails
// in ParseNumber. *rect is written only when all four numbers are good.
bool ParseRect(const std::string& word, Rect* rect, std::string* what) {
  std::vector<std::string> parts(1);
  for (char ch : word) {
    if (ch == ',') {
      parts.emplace_back();
    } else {
      parts.back() += ch;
    }
  }
  int v[4] = {};
  bool ok = parts.size() == 4;
  // Testing ok first keeps the loop from reading parts that don't exist when there are fewer than
  // four. Position may be negative, size may not: "-5,0,100,14" passes and "0,0,-1,14" fails.
  for (size_t k = 0; ok && k < 4; ++k) ok = ParseNumber(parts[k], &v[k]) && (k < 2 || v[k] >= 0);
  if (!ok) {
    *what = "bad rectangle '" + word + "' (x,y,width,height)";
    return false;
  }
  *rect = {v[0], v[1], v[2], v[3]};
  return true;
}

// Kept apart from kCommonFlags, so "tabstop" on the dialog line is an unknown flag. Window styles
// and DS_ bits go into one style value without overlapping.
std::vector<Flag> DialogFlags() {
  return {{"popup", kPopup}, {"child", kChild}, {"caption", kCaption}, {"sysmenu", kSysMenu},
          {"border", kBorder}, {"modalframe", DS_MODALFRAME}, {"center", DS_CENTER}};
}

// The line must hold at least one word, as w[0] is read before the size is checked. Fields are
// stored as they are parsed, so a failure can leave *out partly filled.
bool ParseHeader(const Line& line, DialogTemplate* out, std::string* what) {
  const auto& w = line.words;
  if (w[0].quoted || w[0].text != "dialog") {
    *what = "the first line must be: dialog <flags> <x>,<y>,<w>,<h> \"<caption>\"";
    return false;
  }
  if (w.size() != 4 || w[1].quoted || w[2].quoted || !w[3].quoted) {
    *what = "expected: dialog <flags> <x>,<y>,<w>,<h> \"<caption>\"";
    return false;
  }
  if (!ParseFlags(w[1].text, DialogFlags(), "a dialog", &out->style, what)) return false;
  if (!ParseRect(w[2].text, &out->rect, what)) return false;
  out->caption = w[3].text;
  return true;
}

// Expects a fresh ControlTemplate, because hidden and disabled must start false for the repeat
// check at the end. For example, 100 button default,tabstop 10,10,50,14 "OK" gives id 100 and
// style 0x10001.
bool ParseControl(const Line& line, ControlTemplate* c, std::string* what) {
  const auto& w = line.words;
  if (w.size() < 5 || w[0].quoted || w[1].quoted || w[2].quoted || w[3].quoted || !w[4].quoted) {
    *what = "expected: <id> <kind> <flags> <x>,<y>,<w>,<h> \"<text>\" [hidden] [disabled]";
    return false;
  }
  c->line = line.number;
  // ParseNumber lets through 0 and values down to -32768, so these are ruled out here. -1 is for
  // controls without an id of their own and may be repeated.
  if (!ParseNumber(w[0].text, &c->id) || c->id < -1 || c->id == 0) {
    *what = "bad control id '" + w[0].text + "' (1 to 65535, or -1)";
    return false;
  }
  const std::string& kind = w[1].text;
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  if (kind.rfind("class:", 0) == 0) {
    c->kind = ControlKind::kClass;
    c->className = kind.substr(6);
    // The name must look like an identifier: "class:My_List" passes, while "class:" and "class:2x"
    // fail. The casts are needed because the ctype functions are undefined for negative char
    // values.
    bool valid = !c->className.empty() && !std::isdigit(static_cast<unsigned char>(c->className[0]));
    for (char ch : c->className) valid = valid && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_');
    if (!valid) {
      *what = "bad class name in '" + kind + "'";
      return false;
    }
  } else {
    const auto it = Kinds().find(kind);
    if (it == Kinds().end()) {
      *what = "unknown kind '" + kind + "'";
      return false;
    }
    c->kind = it->second;
  }
  std::vector<Flag> allowed(std::begin(kCommonFlags), std::end(kCommonFlags));
  for (const Flag& f : KindFlags(c->kind)) allowed.push_back(f);
  DWORD bits = 0;
  if (!ParseFlags(w[2].text, allowed, "a " + kind, &bits, what)) return false;
  c->style = KindBase(c->kind) | bits;
  // The type has to be replaced, not added to: an automatic radio would otherwise be 0x4 | 0x1 =
  // 0x5 instead of BS_AUTORADIOBUTTON (0x9). Bits outside BS_TYPEMASK, such as tabstop, are kept.
  if ((c->kind == ControlKind::kCheck || c->kind == ControlKind::kRadio) && (bits & 0x1)) {
    c->style = (c->style & ~BS_TYPEMASK) | (c->kind == ControlKind::kCheck ? BS_AUTOCHECKBOX : BS_AUTORADIOBUTTON);
  }
  if (!ParseRect(w[3].text, &c->rect, what)) return false;
  c->text = w[4].text;
  for (size_t k = 5; k < w.size(); ++k) {
    // The two words may come in either order, but each only once and unquoted; a repeat falls
    // through to the error.
    if (!w[k].quoted && w[k].text == "hidden" && !c->hidden) {
      c->hidden = true;
    } else if (!w[k].quoted && w[k].text == "disabled" && !c->disabled) {
      c->disabled = true;
    } else {
      *what = "unexpected '" + w[k].text + "' after the text (hidden, disabled)";
      return false;
    }
  }
  return true;
}

}  // namespace

// Stops at the first fault, with its place in *error. By then *out may already hold the header and
// the controls before the faulty line, so use it only after true.
bool ParseDialogTemplate(std::string_view text, const std::string& file, DialogTemplate* out, std::string* error) {
  // The id isn't in the text; the caller's value is carried over the reset.
  const UINT id = out->id;
  *out = DialogTemplate();
  out->id = id;
  std::vector<Line> lines;
  if (!SplitLines(text, file, &lines, error)) return false;
  if (lines.empty()) {
    *error = Located(file, 1, "no dialog line");
    return false;
  }
  std::string what;
  if (!ParseHeader(lines[0], out, &what)) {
    *error = Located(file, lines[0].number, what);
    return false;
  }
  // From a control id to the line that used it first, for the duplicate message.
  std::map<int, int> firstLine;
  for (size_t k = 1; k < lines.size(); ++k) {
    ControlTemplate c;
    if (lines[k].indent != 0) what = "control lines are not indented";
    // The indent test comes first, so ParseControl doesn't run on an indented line and can't
    // overwrite the message just set.
    if (lines[k].indent != 0 || !ParseControl(lines[k], &c, &what)) {
      *error = Located(file, lines[k].number, what);
      return false;
    }
    if (c.id != -1) {
      // emplace leaves an existing entry as it is, so it->second is still the line of the first
      // use.
      const auto [it, fresh] = firstLine.emplace(c.id, c.line);
      if (!fresh) {
        *error = Located(file, c.line, "duplicate id " + std::to_string(c.id) + " (first on line " +
                                           std::to_string(it->second) + ")");
        return false;
      }
    }
    out->controls.push_back(std::move(c));
  }
  return true;
}

// Takes the id from the part of the file name before its first dot: "dialogs/100.txt" gives 100,
// and so does "100.en.txt". Without a dot the whole name must be digits. *id is set only on
// success.
bool ResourceIdFromFileName(const std::string& path, UINT* id) {
  const size_t slash = path.find_last_of('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t dot = name.find('.');
  const std::string digits = name.substr(0, dot);
  // Refusing a leading zero rules out id 0 and leaves one spelling for each number. Five digits at
  // most keep strtoul from overflowing; the check after it catches values such as 70000.
  if (digits.empty() || digits.size() > 5 || digits[0] == '0') return false;
  for (char ch : digits) {
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
  }
  const unsigned long v = std::strtoul(digits.c_str(), nullptr, 10);
  if (v > 65535) return false;
  *id = static_cast<UINT>(v);
  return true;
}

}  // namespace platform::resources
