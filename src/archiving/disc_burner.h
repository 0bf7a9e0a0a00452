#pragma once
// The burner of a disc run: the burning library opened and closed on the window thread, the disc
// in the device made ready (with Repeat/Cancel), the label's free name among the disc's sessions,
// and the burn on the library's thread with its watchdog, its events turned into the run's
// progress.
//
// What the library's thread writes is atomic or under `textMutex_`; everything else belongs to
// the worker.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "archiving/run_context.h"
#include "platform/burn/burner.h"

namespace archiving {

class DiscBurner {
 public:
  explicit DiscBurner(RunContext& run) : run_(run) {}
  DiscBurner(const DiscBurner&) = delete;
  DiscBurner& operator=(const DiscBurner&) = delete;

  // The library's burner, whose project is the image.
  cdburn::Burner& Device() { return burner_; }
  // A run to a burner that cannot be opened never starts: the user learns which address failed.
  bool Check();
  // A burn that the watchdog gave up on still reports until it ends.
  void WaitIdle() { burner_.WaitIdle(); }

  // ---- One disc
  // A new disc: the last burn's flags and error text go.
  void StartMedium();
  // The disc is made ready; FALSE: the medium ends (the reason is logged).
  bool DiscReady();
  // Bytes free on the disc, as the readiness found them.
  long long DiscFree() const { return discFree_; }
  // The label file's name on the disc, free among the earlier sessions; `folder` is the run's
  // folder on the disc ("" or ending in a backslash).
  MyCString LabelName(const MyCString& folder, bool& existed);
  // Writes the prepared image and waits for it (or for the watchdog); FALSE: the burn failed
  // (logged and shown), the medium ends with an error. `ftpData`: the files share of the
  // progress is twice as wide.
  bool Burn(bool ftpData);
  // The burn reached its closing: the disc was written.
  bool Closed() const { return closing_; }
  // Where the burn's share of the progress ends; the read-back follows.
  double BurnEnd() const { return e_; }
  // The library is closed (the disc ejected when asked); a late abort takes effect now.
  void CloseAfterMedium();

 private:
  int OpenLibrary();
  int CloseLibrary();
  int DiscReadyRound(MyCString& userText, MyCString& logText, bool& tooFull);
  // Waits until 2 s have passed since the run started: a disc just put in gets its time.
  void WaitOutDiscSpinUp();
  void OnProgress(float percent, double written, double total);
  void OnFinalize();
  void OnDone(const std::string& error);
  std::string ErrorText();
  void SetErrorText(const std::string& text);

  RunContext& run_;
  cdburn::Burner& burner_ = cdburn::TheBurner();
  long long discFree_ = 0;
  bool singleSession_ = false;  // the user let the run close discs that take one session only
  std::atomic<bool> ftpData_{false};  // set before the burn starts, read on the library's thread
  std::atomic<bool> libraryOpen_{false}, burning_{false}, closing_{false}, lateAbort_{false}, abortHandled_{false},
      errorReported_{false};
  std::atomic<int> eventCounter_{0};
  // Progress of a burn: start a (-1 before the first event), end of writing w, end of burn e.
  std::atomic<double> a_{-1.0}, w_{0.0}, e_{0.95}, total_{1.0}, lastWritten_{-1.0};
  std::mutex textMutex_;
  std::string errorText_;
  std::mutex doneMutex_;
  std::condition_variable doneSignal_;
};

}  // namespace archiving
