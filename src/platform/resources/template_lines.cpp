/*
 * Cuts resource text into lines of words for the parsers. SplitLines hands each line to SplitLine
 * and keeps those with words, so a kept line has at least one. The first fault stops the reading
 * and gets its file and line number from Located.
 */
#include "platform/resources/template_lines.h"

namespace platform::resources {

std::string Located(const std::string& file, int line, const std::string& what) {
  return file + ":" + std::to_string(line) + ": " + what;
}

bool SplitLine(std::string_view raw, int number, Line* out, std::string* what) {
  *out = Line();
  out->number = number;
  size_t i = 0;
  while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) {
    if (raw[i] == '\t') out->tabIndent = true;
    ++i;
  }
  out->indent = static_cast<int>(i);
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Tested at the start of a word, so a#b stays one bare word while a #b ends after the a.
    if (c == '#') break;
    Word word;
    if (c == '"') {
      word.quoted = true;
      bool closed = false;
      for (++i; i < raw.size(); ++i) {
        if (raw[i] == '"') {
          closed = true;
          ++i;
          break;
        }
        // The escaped character is consumed here, so \" does not close the text; an unlisted
        // escape such as \q yields q.
        if (raw[i] == '\\' && i + 1 < raw.size()) {
          const char e = raw[++i];
          word.text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          word.text += raw[i];
        }
      }
      if (!closed) {
        *what = "text not closed by a quote";
        return false;
      }
    } else {
      while (i < raw.size() && raw[i] != ' ' && raw[i] != '\t' && raw[i] != '\r' && raw[i] != '"') word.text += raw[i++];
    }
    out->words.push_back(std::move(word));
  }
  // Tabs before a comment or on a blank line pass, since no words follow them.
  if (out->tabIndent && !out->words.empty()) {
    *what = "indented with a tab; use blanks";
    return false;
  }
  return true;
}

bool SplitLines(std::string_view text, const std::string& file, std::vector<Line>* out, std::string* error) {
  out->clear();
  int number = 0;
  size_t pos = 0;
  // With <= a final newline gives one more empty line, dropped for having no words.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    Line line;
    std::string what;
    if (!SplitLine(text.substr(pos, end - pos), number, &line, &what)) {
      *error = Located(file, number, what);
      return false;
    }
    if (!line.words.empty()) out->push_back(std::move(line));
    pos = end + 1;
  }
  return true;
}

}  // namespace platform::resources
