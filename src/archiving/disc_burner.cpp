// The burner of a disc run (disc_burner.h): the library, the disc's readiness, the label's name
// and the burn with its watchdog and progress.
#include "archiving/disc_burner.h"

#include <algorithm>
#include <chrono>

#include "base/error_texts.h"
#include "fileio/system_paths.h"
#include "fileio/temp_directory.h"

namespace archiving {

namespace {

// Drives the burner library for one disc after another: it checks the disc, picks a label name,
// burns and closes. For each medium StartMedium clears the flags, DiscReady loops over
// DiscReadyRound until the disc is accepted or given up, Burn starts the library and waits, and
// CloseAfterMedium ends the session. The library is opened, started and closed through
// OnWindowThread. While burning, the library's events and the waiting worker share atomics, the
// error text under textMutex_ and the end of the burn under doneMutex_.
MyCString Fmt(const char* format, int error, const std::string& address) {
  MyCString text;
  text.Format(format, error, address.c_str());
  return text;
}

}  // namespace

std::string DiscBurner::ErrorText() {
  std::lock_guard<std::mutex> l(textMutex_);
  return errorText_;
}

void DiscBurner::SetErrorText(const std::string& text) {
  std::lock_guard<std::mutex> l(textMutex_);
  // The first error stays, as later ones, such as the watchdog's, are often just its consequence.
  if (errorText_.empty()) errorText_ = text;
}

int DiscBurner::OpenLibrary() {
  // May be called repeatedly; an open library is kept. When Initialize fails the flag stays unset,
  // so the next call tries again.
  if (libraryOpen_) return 0;
  const int r = burner_.Initialize();
  if (r != 0) return r;
  std::string tmp;
  // A folder that cannot be given as a system path leaves the temporary path empty, and opening
  // goes on.
  if (!SystemPathOf(ProgramTempDirectory(), &tmp)) tmp.clear();
  burner_.SetTmpPath(tmp);
  burner_.SetPseudoDrives(run_.options.disc.pseudoDrives);
  libraryOpen_ = true;
  return 0;
}

int DiscBurner::CloseLibrary() {
  // The library must not be closed under a running burn; the caller gets a busy code and the
  // session stays open.
  if (burning_) return cdburn::kBusy;
  burner_.CloseSession();
  const int r = burner_.DeInitialize();
  // After a failed DeInitialize the library still counts as open, so OpenLibrary will not
  // initialize it a second time.
  if (r == 0) libraryOpen_ = false;
  return r;
}

bool DiscBurner::Check() {
  if (run_.options.disc.burner.empty()) {
    run_.Refuse(2832);
    return false;
  }
  int r = 0;
  run_.OnWindowThread(WindowRequest::OpenBurner, [&] { r = OpenLibrary(); });
  if (r == 0) r = burner_.SetDevice(run_.options.disc.burner);
  if (r != 0) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2821)), run_.options.disc.burner.c_str());
    // Fetched before the library is closed below.
    const std::string why = burner_.LastMessage();
    run_.ui.Show(text + (why.empty() ? MyCString() : MyCString("\n\n") + MyCString(why.c_str())));
  }
  run_.OnWindowThread(WindowRequest::CloseBurner, [&] { CloseLibrary(); });
  return r == 0;
}

void DiscBurner::StartMedium() {
  // Resets what belongs to one medium. singleSession_ is left alone, so the user's answer about
  // multisession holds for the following discs.
  lateAbort_ = abortHandled_ = errorReported_ = closing_ = false;
  errorText_.clear();
}

// One round of the readiness check; 0 when the disc can be written, -1 when the medium ends
// without a question (the reason is logged), else the error.
int DiscBurner::DiscReadyRound(MyCString& userText, MyCString& logText, bool& tooFull) {
  const std::string& x = run_.options.disc.burner;
  int error = 0;
  run_.OnWindowThread(WindowRequest::OpenBurner, [&] { error = OpenLibrary(); });
  if (error != 0) {
    userText = LoadStr(2821);
    logText.Format("*** Error %d: CD Burner >%s< could not be initialized (%d).", error, x.c_str(), 1);
    return error;
  }
  error = burner_.SetDevice(x);
  if (error != 0 && error != cdburn::kNotBurner)
    logText.Format("*** Error %d: CD Burner >%s< could not be initialized (%d).", error, x.c_str(), 1);
  if (error == 0) {
    unsigned mask = 0;
    error = burner_.GetDeviceCapabilities(mask);
    // Bit 0x40000 does not count; of the remaining bits one from 0x200 upwards must be set. A mask
    // of 0x40008 leaves 8 and is refused, 0x40200 leaves 0x200 and passes.
    if (error == 0 && (mask & ~0x40000u) < 0x200) error = 27;
  }
  if (error != 0) {
    userText = LoadStr(2818);
    logText = Fmt("*** Error %d: Device >%s< is no CD/DVD Burner", error, x);
    return error;
  }
  cdburn::MediumInformation info;
  error = burner_.GetMediumInformation(info);
  if (error == cdburn::kNoDisk) {
    userText = LoadStr(2819);
    logText = Fmt("*** Error %d: No disk in CD Burner >%s<", error, x);
  } else if (error != 0) {
    logText = Fmt("*** Error %d: Media information could not be retrieved from CD Burner >%s<", error, x);
  } else if (info.sessionState >= 2 || (info.diskStatus != 0 && info.diskStatus != 1)) {
    error = cdburn::kNotWritable;
    userText = LoadStr(2820);
    logText = Fmt("*** Error %d: No  writable disk in CD Burner >%s<", error, x);
  } else {
    bool ready = false;
    const int r = burner_.IsDeviceReady(ready);
    if (r != 0 || !ready) logText = Fmt("*** Error %d: The CD Burner %s is not ready.", r != 0 ? 1 : 0, x);
    if (r != 0) error = 1;
  }
  // A negative value tells OnProgress that the progress range of this burn is still to be worked
  // out.
  a_ = -1.0;
  double free = info.sizes[2];
  if (info.mediumType == cdburn::kMediumOverwritable) {
    if (info.sizes[1] > 0) {
      // Writing would overwrite what the rewritable disc holds.
      run_.ui.Show(LoadStr(5046) + LoadStr(5047));
      run_.report.results.push_back(LoadStr(5046));
      run_.report.results.push_back(LoadStr(5048));
      return -1;
    }
    // The capacity is what the first two sizes leave free.
    free = info.sizes[0] - info.sizes[1];
    // For an overwritable disc the sizes decide: one with nothing on it is accepted even if its
    // state was read as not writable above.
    if (error == cdburn::kNotWritable) error = 0;
  }
  if (error != 0) return error;
  bool multi = run_.options.disc.MultiSession() && !singleSession_;
  const int type = info.mediumType;
  if (multi && (type == cdburn::kMediumOverwritable || type == cdburn::kMediumNoMultiSession || type == 9)) {
    if (run_.ui.Ask(Question::NoMultiSession, LoadStr(5049) + LoadStr(5050)) != Answer::Ok) {
      run_.report.results.push_back(LoadStr(5049));
      run_.report.results.push_back(LoadStr(5048));
      return -1;
    }
    multi = false;
    singleSession_ = true;
    // The changed setting is saved from a copy; the options of this run keep the multisession bit,
    // which is why singleSession_ is needed as well.
    DiscOptions stored = run_.options.disc;
    stored.pars &= ~kMediaMultiSession;
    SaveDiscOptions(run_.options.parSet, stored);
  }
  cdburn::BurnOptions options;
  burner_.GetOptions(options);
  options.volumeLabel = run_.options.disc.name.str();
  // A disc with status 1 is continued at its next writable address, others start at 0. Without
  // multisession the disc is finalized.
  options.startAddress = info.diskStatus == 1 ? info.nextWritable : 0;
  options.finalize = multi ? 0 : 1;
  const int set = burner_.SetOptions(options);
  if (set != 0) {
    logText.Format("*** Error %d: Project Options speed could not be set.", set);
    return set;
  }
  discFree_ = static_cast<long long>(free);
  // A size set by hand switches this limit off. Otherwise 499999 counts as too full and 500000
  // passes.
  if (!(run_.options.disc.pars & kMediaManualSize) && free < 500000) tooFull = true;
  burner_.ClearAll();
  return 0;
}

// Waits until at least 2000 ms have passed since the start of the run: after 700 ms it waits 1300
// more, after 2000 or more not at all.
void DiscBurner::WaitOutDiscSpinUp() {
  constexpr long long kSpinUpMs = 2000;
  const long long passed = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - run_.runStart).count();
  if (passed < kSpinUpMs) run_.wait(static_cast<DWORD>(kSpinUpMs - passed));
}

bool DiscBurner::DiscReady() {
  for (;;) {
    MyCString userText, logText;
    bool tooFull = false;
    const int error = DiscReadyRound(userText, logText, tooFull);
    if (error < 0) {
      run_.report.WriteLog(true, false);
      return false;
    }
    if (error == 0 && !tooFull) break;
    MyCString text;
    text.Format(static_cast<LPCTSTR>(tooFull ? LoadStr(3130) : userText.IsEmpty() ? LoadStr(2821) : userText),
                run_.options.disc.burner.c_str());
    // Closed before the question, so the user can change the disc meanwhile; the next round opens
    // the library anew.
    run_.OnWindowThread(WindowRequest::CloseBurner, [&] { CloseLibrary(); });
    WaitOutDiscSpinUp();
    if (run_.ui.Ask(Question::DiscNotReady, text) == Answer::Ok) continue;
    // Covers rounds that ended without a log text of their own, such as a disc with too little
    // room.
    if (logText.IsEmpty())
      logText = tooFull ? "*** Not enough free space on the archive media" : "*** Error initializing CD/DVD burner";
    run_.report.results.push_back(logText);
    run_.report.WriteLog(true, false);
    return false;
  }
  return true;
}

// Finds a label name not yet taken in the folder, which must end with a backslash as the name is
// appended directly. With ArchMark.dat and ArchMark001.dat present the result is ArchMark002.dat;
// existed tells whether the plain name was taken.
MyCString DiscBurner::LabelName(const MyCString& folder, bool& existed) {
  std::string base = "/" + std::string(folder.str());
  for (char& c : base)
    if (c == '\\') c = '/';
  existed = burner_.Exists(base + "ArchMark.dat");
  if (!existed) return "ArchMark.dat";
  for (int i = 1; i < 1000; ++i) {
    MyCString name;
    name.Format("ArchMark%03d.dat", i);
    if (!burner_.Exists(base + name.str())) return name;
  }
  return "ArchMark999.dat";
}

// ---- The burn

bool DiscBurner::Burn(bool ftpData) {
  ftpData_ = ftpData;
  run_.ui.Status(LoadStr(2824));
  // Set before the start, because the done event can arrive from the library's thread before Burn
  // returns; setting it later would overwrite that end.
  burning_ = true;
  closing_ = false;
  // The starting credit of the watchdog: with no events at all, the 101st wait of 2 s exceeds it,
  // so the burn is given up after about 202 s.
  eventCounter_ = 100;
  cdburn::BurnEvents events;
  events.progress = [this](float p, double written, double total) { OnProgress(p, written, total); };
  events.finalize = [this] { OnFinalize(); };
  events.done = [this](const std::string& error) { OnDone(error); };
  run_.OnWindowThread(WindowRequest::StartBurn, [&] {
    const int started = burner_.Burn(events);
    if (started != 0) {
      const std::string why = burner_.LastMessage();
      SetErrorText(why.empty() ? std::string(LoadStr(5052).str()) : why);
      burning_ = false;
    }
  });
  // The watchdog: each progress event grants another 2 s; a burner that stays silent longer is
  // given up (the library itself is not aborted).
  int steps = 0;
  bool closingShown = false;
  {
    std::unique_lock<std::mutex> lock(doneMutex_);
    while (burning_) {
      if (doneSignal_.wait_for(lock, std::chrono::seconds(2), [&] { return !burning_; })) break;
      if (++steps > eventCounter_) {
        SetErrorText(LoadStr(5052).str());
        // burning_ stays set here, so CloseLibrary answers busy until the library reports its end.
        break;
      }
      // Released while the worker does other things, so that OnDone can take the mutex and end the
      // burn.
      lock.unlock();
      run_.semaphore.Refresh();
      if (closing_ && !closingShown) {
        run_.ui.Status(LoadStr(2812));
        closingShown = true;
      }
      lock.lock();
    }
  }
  const std::string error = ErrorText();
  // A user abort is not reported as a burn error and returns TRUE, so the caller has to look at
  // userAbort too.
  if (!run_.userAbort && (errorReported_ || !error.empty())) {
    run_.report.results.push_back("*** Error burning CD/DVD");
    run_.report.results.push_back(MyCString("    ") + MyCString(error.c_str()));
    run_.report.WriteLog(true, false);
    run_.ui.Show(LoadStr(2825) + "\n\n" + MyCString(error.c_str()));
    return false;
  }
  return true;
}

// ---- Events of the burner (the library's thread): only atomics and the error text are
// written; the worker shows what they mean.

void DiscBurner::OnProgress(float percent, double written, double total) {
  if (run_.burnEventHook) run_.burnEventHook(percent);
  // The first event fixes the range: a_ is where the bar starts, w_ where writing ends, e_ where
  // closing ends. Starting at 0.2 without verifying gives e 0.95 and w 0.855; with verifying e is
  // 0.8 * 0.95 = 0.76 and w 0.684. FTP data moves both halfway towards 1, here to 0.88 and 0.842.
  if (a_ < 0) {
    const double start = run_.progress.fraction + 0.01;
    a_ = start;
    total_ = std::max(total, 1.0);
    double e = 0.95;
    if (run_.options.disc.Verify()) e = std::min((start / 2 + 0.7) * 0.95, 0.85);
    double w = e * 0.9;
    if (ftpData_) {
      w = (1 + w) / 2;
      e = (1 + e) / 2;
    }
    e_ = e;
    w_ = w;
  }
  // An event that repeats the same amount earns no more time, so a burner that reports without
  // writing is still given up.
  if (written != lastWritten_.exchange(written)) ++eventCounter_;
  if (!closing_ && percent > 99.9f) closing_ = true;
  if (!closing_) {
    // Half of the data written, with a_ 0.2 and w_ 0.855, gives 0.5275. The bar is moved only
    // forwards.
    const double p = a_ + written / total_ * (w_ - a_);
    if (p > run_.progress.fraction) run_.progress.fraction = p;
  } else {
    const double p = run_.progress.fraction;
    // Closing reports no amount, so each event creeps towards e_: by a 70th of the distance, at
    // most a 200th of the closing range. With e_ 0.95 and w_ 0.855 the step is at most 0.000475,
    // and past e_ it is 0.
    run_.progress.fraction = p + std::min((e_ - w_) / 200, std::max(0.0, (e_ - p) / 70));
  }
  // The lateAbort_ part catches a further abort while the disc is closing and postpones that one
  // as well.
  if (run_.userAbort && closing_ && (!abortHandled_ || lateAbort_)) {
    // Too late to stop: the disc is finished and the abort takes effect after it. (An abort
    // that the library was already asked to carry out stays one.)
    run_.userAbort = false;
    lateAbort_ = true;
    abortHandled_ = true;
  } else if (run_.userAbort && !abortHandled_) {
    // abortHandled_ makes sure the library is asked just once, though userAbort stays set for
    // later events.
    burner_.Abort();
    abortHandled_ = true;
  }
}

void DiscBurner::OnFinalize() {
  if (!closing_) {
    run_.progress.fraction = w_.load();
    closing_ = true;
  }
  // Finalizing counts as a sign of life and grants the watchdog another round.
  ++eventCounter_;
}

void DiscBurner::OnDone(const std::string& error) {
  if (!error.empty()) {
    errorReported_ = true;
    SetErrorText(error);
  }
  // Jumps two thirds of the way to e_: from 0.8 with e_ 0.95 to 0.9.
  run_.progress.fraction = (2 * e_ + run_.progress.fraction) / 3;
  {
    // Changed under the mutex, so the worker cannot miss the signal between testing burning_ and
    // going to sleep.
    std::lock_guard<std::mutex> l(doneMutex_);
    burning_ = false;
  }
  doneSignal_.notify_all();
}

void DiscBurner::CloseAfterMedium() {
  // Brings back the abort that OnProgress postponed, now that the disc is finished.
  if (lateAbort_) run_.userAbort = true;
  run_.OnWindowThread(WindowRequest::CloseBurner, [&] {
    CloseLibrary();
    // Ejecting gets a session of its own: the burn's session is closed first, then the library is
    // opened again and the device selected.
    if ((run_.options.disc.pars & kMediaEject) && OpenLibrary() == 0) {
      if (burner_.SetDevice(run_.options.disc.burner) == 0) burner_.EjectDevice();
      CloseLibrary();
    }
  });
}

}  // namespace archiving
