#pragma once
// What an archiving run needs from the rest of the program, as two small interfaces:
//
// ArchiveUi: the questions, messages and progress that a window layer shows. The engine calls
// it from its worker thread. HeadlessArchiveUi answers every question with its safe answer and
// writes each question and message as a line into a log of its own, so a run without windows
// never blocks and still leaves a trace of what it would have asked.
//
// ArchiveBrowser: the backup browser's side of a run: the "# Primary Backups:" lines it holds
// per destination, the last index of its media list, the days archived on a medium and the
// medium handed over at the end. The browser implements it; until then a stand-in does.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/arrays.h"
#include "base/hash_string_list.h"
#include "base/mycstring.h"
#include "catalog/index_records.h"
#include "platform/afx/cstringlist.h"

class SourcePathRecord;

namespace archiving {

// The questions of a run, by the number of their first string-table text.
enum class Question {
  LabelExists = 2470,   // OK: add to the files already there; Cancel: abort
  SkipLargeFile = 2477, // OK: skip the file; Cancel: abort
  AllowSplit = 2481,    // Yes: allow splitting a day over media; No: abort
  DiscNotReady = 2821,  // OK: try again (Repeat); Cancel: abort
  NoMultiSession = 5049,// OK: finalise this disc and switch multi-session off; Cancel: abort
  NextDisc = 2816,      // OK: the next disc is in the burner; Cancel: end with the discs so far
};

// What the run needs done on the window thread (the timers of the Archiving Source page).
enum class WindowRequest {
  OpenBurner = 152,   // open the burning library
  StartBurn = 607,    // start writing the disc
  CloseBurner = 151,  // close the library and, when asked, eject the disc
};

enum class Answer { Ok, Cancel, Yes, No };

class ArchiveUi {
 public:
  virtual ~ArchiveUi() = default;
  // A question with its full text. A question the user switched off is not asked at all.
  virtual Answer Ask(Question question, const MyCString& text) = 0;
  // A message without a choice (errors and notices).
  virtual void Show(const MyCString& text) = 0;
  // The two status lines and the progress fraction, for a progress display.
  virtual void Status(const MyCString& text) { (void)text; }
  virtual void Progress(double fraction) { (void)fraction; }
  // Runs `work` on the window thread; the run waits until it has run. Without windows it runs
  // at once on the calling thread, and so must a window layer when it is called on the window
  // thread itself (the burner check of a start).
  virtual void RunOnWindowThread(WindowRequest request, std::function<void()> work) {
    (void)request;
    work();
  }
  // A user start: the identifier of the new medium (time, comment) and its store flag, on the
  // window thread; FALSE gives the run up. `severalMedia`: the run fills several media in one
  // pass. Without a window the medium keeps what it has.
  virtual bool ConfirmNewMedium(ArchiveMediumRecord& medium, bool severalMedia) {
    (void)medium, (void)severalMedia;
    return true;
  }
};

// Safe answers: keep what is there, never allow more than configured, go on where nothing can
// be lost (skipping a file that cannot fit is reported in the result log); a disc that is not
// ready or a further disc ends the run, since nobody is there to change it.
class HeadlessArchiveUi : public ArchiveUi {
 public:
  Answer Ask(Question question, const MyCString& text) override;
  void Show(const MyCString& text) override;
  // Every question and message so far, one entry each ("? " for questions, "! " for messages).
  std::vector<MyCString> Lines() const;

 private:
  mutable std::mutex mutex_;
  std::vector<MyCString> lines_;
};

// The safe answer of a question.
Answer SafeAnswer(Question question);

// One job archived on the current medium: its destination, the days and their file counts.
struct ArchivedJob {
  SourcePathRecord* job = nullptr;
  MyCString destPath;
  std::vector<TimeValue> days;
  std::vector<int> fileCounts;
  MyCString mediumDir;  // the job's folder on the medium, relative to its root
};

class ArchiveBrowser {
 public:
  virtual ~ArchiveBrowser() = default;
  // The primary-backup lines the browser holds for the destination (same path, trailing
  // backslash optional); null when it knows no such destination. The engine changes them in
  // place while it completes a medium and puts them back when the medium fails.
  virtual CStringList* PrimaryBackupLines(const MyCString& destPath) = 0;
  // The highest medium index of the media list (0 when it is empty).
  virtual int LastMediumIndex() = 0;
  // One day of one job is on the current medium: the files (source paths) or ZIP parts it holds.
  virtual void RecordArchivedDay(SourcePathRecord& job, const TimeValue& day, const CHashStringList* files,
                                 const IntArray* zipParts) = 0;
  // The medium succeeded: the browser takes the record over, links the archived jobs' databases
  // (with the changed primary-backup lines) and rewrites the Media list.
  virtual void RegisterArchivedMedium(std::unique_ptr<ArchiveMediumRecord> medium,
                                      const std::vector<ArchivedJob>& jobs) = 0;
  // The browser scans or writes databases: an archiving run waits before it starts.
  virtual bool Busy() { return false; }
  // The run has begun; `aborted` tells from now until it ends whether the run was given up (by
  // the user or an error), so that the browser's waits for it end early.
  virtual void RunStarted(std::function<bool()> aborted) { (void)aborted; }
  // The run ended; without an error the stored volumes are to be computed again.
  virtual void RunFinished(bool withoutError) { (void)withoutError; }
};

}  // namespace archiving
