#pragma once
// Chronoarchive's command line. Each argument is one token, compared whole in upper case, so
// "/w" counts as "/W"; a token that matches no row is ignored, and the first empty token ends
// the list.
//
//   /W          started at log-on (or by the program itself for archive handling)
//   /B          open the backup browser at start
//   /1 .. /9    the parameter set (set 0 without one; /0 is ignored)
//   /A1 .. /A9  archive handling requested
//   /I          first-run handling and companion starts only
//   /G          portable mode
//   /R          start on page 0
//   /U          ignore the stored window rectangles
//   /L file     load the configuration file, tell a running instance, end
//   /M file     load the configuration file, then open the main window
//
// Only the first /L or /M counts; the token after it is the file name, taken unchanged.
#include <string>
#include <vector>

#include "base/mycstring.h"

struct StartupOptions {
  bool startedAtLogon = false;        // /W
  bool openBrowserAtStart = false;    // /B
  int parSet = 0;                     // /1 .. /9
  int archiveHandling = 0;            // /A1 .. /A9
  int archiveHandlingAtStart = 0;     // archiveHandling right after the command line
  bool startupOnly = false;           // /I
  bool startPageReset = false;        // /R
  bool loadConfigAndExit = false;     // /L
  bool loadConfigAndStay = false;     // /M
  bool portableMode = false;          // /G
  bool ignoreWindowPlacement = false; // /U
  int parSetAtStart = 0;              // parSet right after the command line
  MyCString configFileName;           // the token after /L or /M

  bool operator==(const StartupOptions&) const = default;
};

// Reads the tokens (the program's arguments, without its name) and settles the switches that
// exclude each other: /W is dropped for another parameter set when a file is loaded, and /W
// with /L loads the file and stays (as /M).
StartupOptions ParseStartupOptions(const std::vector<std::string>& tokens);
