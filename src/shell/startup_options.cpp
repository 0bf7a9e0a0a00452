/*
 * Turns the argument list into one StartupOptions value in a single pass, later switches
 * overwriting earlier ones of the same kind, then settles the conflicting switches and copies the
 * two numeric choices as they stood at the start.
 */
#include "shell/startup_options.h"

namespace {

bool IsDigit1To9(char c) { return c >= '1' && c <= '9'; }

std::string UpperCase(const std::string& token) {
  MyCString upper = token.c_str();
  upper.MakeUpper();
  return upper.str();
}

}  // namespace

StartupOptions ParseStartupOptions(const std::vector<std::string>& tokens) {
  StartupOptions o;
  bool fileSwitchSeen = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].empty()) break;
    const std::string t = UpperCase(tokens[i]);
    if (t == "/W") {
      o.startedAtLogon = true;
    } else if (t == "/B") {
      o.openBrowserAtStart = true;
    } else if (t.size() == 2 && t[0] == '/' && IsDigit1To9(t[1])) {
      o.parSet = t[1] - '0';
    } else if (t.size() == 3 && t[0] == '/' && t[1] == 'A' && IsDigit1To9(t[2])) {
      o.archiveHandling = t[2] - '0';
    } else if (t == "/I") {
      o.startupOnly = true;
    } else if (t == "/G") {
      o.portableMode = true;
    } else if (t == "/R") {
      o.startPageReset = true;
    } else if (t == "/U") {
      o.ignoreWindowPlacement = true;
    } else if ((t == "/L" || t == "/M") && !fileSwitchSeen) {
      fileSwitchSeen = true;
      (t == "/L" ? o.loadConfigAndExit : o.loadConfigAndStay) = true;
      if (i + 1 < tokens.size()) {
        // An empty file name ends the parsing with the load flag already set and configFileName
        // empty; the settling after the loop still runs.
        if (tokens[i + 1].empty()) break;
        o.configFileName = tokens[++i].c_str();
      }
    }
  }
  // This test comes first: "/W /2 /L x" loses /W and still exits, while "/W /L x" keeps it,
  // reaches the next test and stays.
  if (o.startedAtLogon && o.parSet != 0 && (o.loadConfigAndExit || o.loadConfigAndStay)) o.startedAtLogon = false;
  if (o.startedAtLogon && o.loadConfigAndExit) {
    o.loadConfigAndExit = false;
    o.loadConfigAndStay = true;
  }
  o.archiveHandlingAtStart = o.archiveHandling;
  o.parSetAtStart = o.parSet;
  return o;
}
