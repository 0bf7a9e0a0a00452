// The string table compiled from resources/strings/*.txt: "id<TAB>text" rows, escapes
// \n, \t and \\ in the text; empty lines and lines starting with '#' are skipped.
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "platform/afx/cstring.h"

extern const char* const kTalvoStringTableText;

namespace {
// Reads the text once from left to right and steps past both characters of an escape, so an
// escaped backslash followed by n stays a backslash and an n. An unknown escape, or a backslash at
// the very end, is kept as written.
std::string Unescape(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      char n = raw[i + 1];
      if (n == 'n') { out += '\n'; ++i; continue; }
      if (n == 't') { out += '\t'; ++i; continue; }
      if (n == 'r') { out += '\r'; ++i; continue; }
      if (n == '\\') { out += '\\'; ++i; continue; }
    }
    out += raw[i];
  }
  return out;
}

// Parsed on the first call, once even with several threads, and const from then on, so the
// pointers AfxStringTableRow hands out stay good until static destruction.
const std::unordered_map<UINT, std::string>& Table() {
  static const std::unordered_map<UINT, std::string> table = [] {
    std::unordered_map<UINT, std::string> t;
    std::string all(kTalvoStringTableText);
    size_t pos = 0;
    while (pos < all.size()) {
      size_t end = all.find('\n', pos);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(pos, end - pos);
      pos = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      char* stop = nullptr;
      unsigned long id = std::strtoul(line.c_str(), &stop, 10);
      // The number must run right up to the tab: 12x before it stops at the x, and the row is
      // skipped.
      if (stop != line.c_str() + tab) continue;
      // A later row with the same id replaces the earlier one.
      t[static_cast<UINT>(id)] = Unescape(line.substr(tab + 1));
    }
    return t;
  }();
  return table;
}
}  // namespace

const char* AfxStringTableRow(UINT id) {
  const auto& t = Table();
  auto it = t.find(id);
  return it == t.end() ? nullptr : it->second.c_str();
}
