#pragma once
// The copy messages file: what the user must see of a run (a failed backup, files that could
// not be copied) kept in "CX_CopyMessages.txt" beside the copy log (the parameter set's digit
// before the dot for sets 2 to 9), so it survives when no display shows it. Lines begin with
// a two-letter type and a blank: "HI" the number given with a message, "ME" the header of a
// program run (only when no display can show the messages) and message lines, "AE" warning
// lines, "FE" one failed file. The first recording of a program run starts the file anew;
// later ones append, and a failed file already listed is not listed again; a run that recorded
// nothing empties it at its end, so the file holds the messages of the last run only. A file
// that cannot be opened gives a copy-log line and event 303 once, and ends the recordings of
// the run.
#include <functional>

#include "base/arrays.h"
#include "base/mycstring.h"
#include "copyrun/copy_log.h"

class CopyMessagesFile {
 public:
  // `headerWanted` answers whether no display program can show the messages now.
  CopyMessagesFile(CopyLog& log, std::function<bool()> headerWanted)
      : log_(log), headerWanted_(std::move(headerWanted)) {}

  // The file of parameter set `parSet` in the folder of `copyLogPath`.
  static MyCString PathFor(const MyCString& copyLogPath, int parSet);
  void SetPath(const MyCString& path) { path_ = path; }
  const MyCString& Path() const { return path_; }

  // Records `text` (one line per text line) as type `type` ("ME" when empty), the failed
  // files of `failed` (CopyMessage*, may be null) and the number line when `number` is not 0.
  // TRUE when recorded.
  BOOL Record(const MyCString& text, const PointerArray* failed, const MyCString& type, int number);

  // At the run's end, before its result is recorded: a run that recorded nothing yet empties
  // the file, whose messages are an earlier run's (an empty file is left alone).
  void StartAnewUnlessRecorded();

  bool Disabled() const { return disabled_; }
  void Disable() { disabled_ = true; }

 private:
  void Fail(DWORD error);

  CopyLog& log_;
  std::function<bool()> headerWanted_;
  MyCString path_;
  bool first_ = true;
  bool disabled_ = false;
};

// The "FE" text of one failed file after "FE" and the blank.
MyCString FailedFileText(const class CopyMessage& entry);
// A line of the file as a person reads it: the text after its type, a failed file's paths as the
// Linux paths the user knows (the file itself keeps them stored: the copy program reads its own
// "FE" lines back); empty for the number line.
MyCString ShownCopyMessageLine(const MyCString& line);
