/*
 * Turns program arguments into one line and cuts such a line back into file, help topic and
 * parameter set. Every token lookup scans again from the start of the line, so lookups share no
 * state and may come in any order.
 */
#include "logview/command_line.h"

#include "base/numbers.h"

MyCString GetCommandLineToken(const MyCString& text, int n) {
  const std::string s = text.str();
  const size_t length = s.size();
  size_t i = 0;
  for (int t = 1; t <= n; ++t) {
    while (i < length && s[i] == ' ') ++i;
    if (i >= length) return MyCString();
    std::string token;
    // The text "a b"c gives a b as token 1 and c as token 2.
    if (s[i] == '"') {
      const size_t close = s.find('"', i + 1);
      if (close == std::string::npos) {
        token = s.substr(i + 1);
        i = length;
      } else {
        token = s.substr(i + 1, close - i - 1);
        i = close + 1;  // the next token starts right here, blank or not
      }
    } else {
      size_t end = s.find(' ', i);
      if (end == std::string::npos) end = length;
      token = s.substr(i, end - i);
      i = end;
    }
    if (t == n) return MyCString(token);
  }
  return MyCString();
}

int ViewerHelpTopic(const MyCString& topicToken) {
  const int topic = ParseIntStr(topicToken);
  return topic > 0 ? topic : kViewerDefaultHelpTopic;
}

int ViewerParSetToken(const MyCString& token) {
  // The length test comes first, so an empty token is never indexed. "/3" gives 3, "/12" gives 0.
  if (token.GetLength() != 2 || token[0] != '/') return 0;
  return ParseIntStr(token.Mid(1));
}

MyCString JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    // Without quotes an empty argument would vanish and later tokens would move up one place.
    if (argument.empty() || argument.find(' ') != std::string::npos) {
      line += '"' + argument + '"';
    } else {
      line += argument;
    }
  }
  return MyCString(line);
}

ViewerCommandLine ParseViewerCommandLine(const MyCString& text) {
  ViewerCommandLine line;
  line.file = GetCommandLineToken(text, 1);
  line.topicText = GetCommandLineToken(text, 2);
  line.helpTopic = ViewerHelpTopic(line.topicText);
  line.parSet = ViewerParSetToken(GetCommandLineToken(text, 3));
  return line;
}
