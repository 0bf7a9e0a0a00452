#pragma once
// One line of a resource file cut into words: bare words, and quoted texts with their escapes
// resolved. '#' outside a text starts a comment.
#include <string>
#include <string_view>
#include <vector>

namespace platform::resources {

struct Word {
  std::string text;
  bool quoted = false;
};

struct Line {
  int number = 0;
  int indent = 0;  // leading blanks
  bool tabIndent = false;
  std::vector<Word> words;
};

// FALSE with `what` when a text is not closed or a tab indents the line.
bool SplitLine(std::string_view raw, int number, Line* out, std::string* what);
// Every line of `text` that holds words (comments and blank lines dropped).
bool SplitLines(std::string_view text, const std::string& file, std::vector<Line>* out, std::string* error);
std::string Located(const std::string& file, int line, const std::string& what);

}  // namespace platform::resources
