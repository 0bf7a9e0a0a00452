#pragma once
// The Display mailbox: HKCU Software\Talvo\Chronoarchive\Display, one key for every parameter
// set and in portable mode too (the display program cannot know which form a copy program runs
// in), shared by the copy program, the display program, the configuration program and the
// scheduler. DWORD values hold numbers, string values texts. This class names the values and
// is the only way the copy program reads and writes them; the display program uses it too.
#include "base/mycstring.h"

namespace display {
// Visible bits: 0 a copy program's writer is active, 1 the display is busy, 2 the display
// shows the run's details, 3 the run verifies.
constexpr DWORD kWriterActive = 0x1;
constexpr DWORD kDisplayBusy = 0x2;
constexpr DWORD kShowsDetails = 0x4;
constexpr DWORD kVerifying = 0x8;
// Warte bits: 0 the user pauses the run; 1 cleared when the writer goes.
constexpr DWORD kUserPause = 0x1;
constexpr DWORD kWarteWriterBit = 0x2;

// Commands: 40 alive tick, 10 + P another run waits, 20 + P the copy series ended.
constexpr int kCommandAlive = 40;
constexpr int kCommandCopyFinished = 10;
constexpr int kCommandSeriesFinished = 20;

// Help topics of the run's state.
constexpr int kHelpRunning = 3845;
constexpr int kHelpPaused = 3881;
constexpr int kHelpFinished = 3841;

// Icons of the action text and of the closing notice (the message box icon numbers).
constexpr int kIconError = 16;
constexpr int kIconWarning = 48;
constexpr int kIconInformation = 64;
}  // namespace display

class DisplayMailbox {
 public:
  // "Software\Talvo\Chronoarchive\Display", whatever the parameter-set key of the program.
  static MyCString KeyPath();
  // The display program's own settings beside it: "Software\Talvo\Chronoarchive\ChronoDisplay".
  static MyCString SettingsKeyPath();

  int GetInt(const char* name, int defaultValue = 0) const;
  void SetInt(const char* name, int value) const;
  MyCString GetText(const char* name) const;
  void SetText(const char* name, const MyCString& text) const;
  // Read, OR or AND NOT, write.
  void SetBits(const char* name, DWORD bits) const;
  void ClearBits(const char* name, DWORD bits) const;
  bool HasBits(const char* name, DWORD bits) const;

  // TRUE when AC_Req - 1 <= AC_Res <= AC_Req (both read with default 0).
  BOOL IsDisplayAlive() const;
  // ProcessedFile empty; GSecondsFin, ASecondsFin, ASecondsRest, AnzFilesKat, AnzFilesProc,
  // AnzFilesToProc, AnzErrors -1, in this order.
  void ClearCounters() const;
  void SetHelpId(int topic) const { SetInt("HelpID", topic); }
  // AText, then AIcon.
  void SetActionText(const MyCString& text, int icon) const;
  // The icon alone, for a run whose words are in the copy messages.
  void SetActionIcon(int icon) const;
  // Textfeld1..3.
  void SetTextLine(int line, const MyCString& text) const;
  MyCString GetTextLine(int line) const;
};
