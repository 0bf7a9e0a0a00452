#pragma once
// What ChronoDisplay is asked to do: one control request to a running copy (pause, resume,
// abort) and end, or run as the display program with its answers to questions, its idle time
// and its log; --shutdown (the "CX Shutdown" desktop entry) also asks for the copies due at
// shut-down and the session's end after them, handed to the display program that runs already. The answers and the idle time come from the key ChronoDisplay beside Display
// (AnswerOK, AnswerOKCancel, AnswerYesNo, AnswerOther, IdleSeconds, LogFile); the command
// line overrides them. The defaults never delete anything or lower a protection: OK 1,
// OK/Cancel 2 (Cancel), Yes/No 7 (No), any other set 2.
#include <string>
#include <vector>

enum class DisplayControl { None, Pause, Resume, Abort };

struct DisplayOptions {
  DisplayControl control = DisplayControl::None;
  bool details = false;        // set Visible bit 2: the run's details are shown (and logged)
  bool terminal = false;       // the terminal form even where a display server runs
  bool shutdown = false;       // the "CX Shutdown" entry: copies due at shut-down, then the end
  int answerOk = 1;
  int answerOkCancel = 2;
  int answerYesNo = 7;
  int answerOther = 2;
  int idleSeconds = 600;       // ends after this long without a copy program
  std::string logFile;         // empty: standard output
};

// Reads the settings key, then the arguments (argv[1..]); FALSE with `error` for a bad one.
bool ParseDisplayOptions(const std::vector<std::string>& args, DisplayOptions* options, std::string* error);
// The answer to a question of the message-box flags `flags`.
int AnswerFor(const DisplayOptions& options, unsigned flags);
extern const char* const kDisplayUsage;
