// The disc session (disc_session.h) for one CD/DVD medium: the disc made ready in the burner
// (with Repeat/Cancel), its capacity and options, the label's name on the disc, the burn with its
// watchdog, the verification that reads every file back from the disc, and the result texts.
#include <chrono>

#include "archiving/disc_session.h"
#include "base/error_texts.h"
#include "base/path_strings.h"
#include "fileio/crc_copy.h"
#include "platform/errors/errors.h"

namespace archiving {

namespace {

// The count is compared after the line is written, so the 51st mismatch is still listed and then
// ends the verification.
constexpr int kMaxVerifyErrors = 50;

// The format must take an int and then a string, in that order.
MyCString Fmt(const char* format, int error, const std::string& address) {
  MyCString text;
  text.Format(format, error, address.c_str());
  return text;
}

}  // namespace

// One round of the readiness check; 0 when the disc can be written, -1 when the medium ends
// without a question (the reason is logged), else the error.
int DiscSession::DiscReadyRound(MyCString& userText, MyCString& logText, bool& tooFull) {
  const std::string& x = run_.options.disc.burner;
  int error = 0;
  // The lambda writes `error` by reference and the next line reads it, so this relies on the call
  // having finished on the window thread.
  run_.OnWindowThread(WindowRequest::OpenBurner, [&] { error = OpenBurnLibrary(); });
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
    // Bit 0x40000 alone does not count: a mask of 0x40100 leaves 0x100, below 0x200, and the
    // device is refused with 27.
    if (error == 0 && (mask & ~0x40000u) < 0x200) error = 27;
  }
  if (error != 0) {
    userText = LoadStr(2818);
    logText = Fmt("*** Error %d: Device >%s< is no CD/DVD Burner", error, x);
    return error;
  }
  cdburn::MediumInformation& info = info_;
  // Reset first, so that a failed query does not leave the previous disc's values to the checks
  // below.
  info = cdburn::MediumInformation();
  error = burner_.GetMediumInformation(info);
  if (error == cdburn::kNoDisk) {
    userText = LoadStr(2819);
    logText = Fmt("*** Error %d: No disk in CD Burner >%s<", error, x);
  } else if (error != 0) {
    logText = Fmt("*** Error %d: Media information could not be retrieved from CD Burner >%s<", error, x);
  } else if (info.sessionState >= 2 || (info.diskStatus != 0 && info.diskStatus != 1)) {
    // Not final yet: an empty overwritable medium has this error taken back further down.
    error = cdburn::kNotWritable;
    userText = LoadStr(2820);
    logText = Fmt("*** Error %d: No  writable disk in CD Burner >%s<", error, x);
  } else {
    bool ready = false;
    const int r = burner_.IsDeviceReady(ready);
    if (r != 0 || !ready) logText = Fmt("*** Error %d: The CD Burner %s is not ready.", r != 0 ? 1 : 0, x);
    if (r != 0) error = 1;
  }
  a_ = -1.0;
  double free = info.sizes[2];
  // An overwritable medium is judged by its used size, not by its session state. This block must
  // come before the general error return, or an empty one would be turned away as not writable.
  if (info.mediumType == cdburn::kMediumOverwritable) {
    if (info.sizes[1] > 0) {
      // Writing would overwrite what the rewritable disc holds.
      run_.ui.Show(LoadStr(5046) + LoadStr(5047));
      run_.report.results.push_back(LoadStr(5046));
      run_.report.results.push_back(LoadStr(5048));
      run_.errorAbort = true;
      return -1;
    }
    // The capacity is what the first two sizes leave free.
    free = info.sizes[0] - info.sizes[1];
    if (error == cdburn::kNotWritable) error = 0;
  }
  if (error != 0) return error;
  bool multi = run_.options.disc.MultiSession();
  const int type = info.mediumType;
  if (multi && (type == cdburn::kMediumOverwritable || type == cdburn::kMediumNoMultiSession || type == 9)) {
    if (run_.ui.Ask(Question::NoMultiSession, LoadStr(5049) + LoadStr(5050)) != Answer::Ok) {
      run_.report.results.push_back(LoadStr(5049));
      run_.report.results.push_back(LoadStr(5048));
      run_.errorAbort = true;
      return -1;
    }
    multi = false;
    // The user's consent is written into the run's options and saved, so the setting outlasts this
    // disc.
    run_.options.disc.pars &= ~kMediaMultiSession;
    SaveDiscOptions(run_.options.parSet, run_.options.disc);
  }
  cdburn::BurnOptions options;
  // Read first so that the options not set here keep the library's values.
  burner_.GetOptions(options);
  options.volumeLabel = run_.options.disc.name.str();
  // On a disc with status 1 the new session begins at its next writable address; otherwise at 0.
  options.startAddress = info.diskStatus == 1 ? info.nextWritable : 0;
  options.finalize = multi ? 0 : 1;
  const int set = burner_.SetOptions(options);
  if (set != 0) {
    // No user text is set here, so DiscReady falls back on its general one.
    logText.Format("*** Error %d: Project Options speed could not be set.", set);
    return set;
  }
  discFree_ = static_cast<long long>(free);
  // A full disc is no error code: the round returns 0 with `tooFull` set, and DiscReady asks for
  // another disc. With manual sizes the user's figure counts, so even 400,000 bytes pass.
  if (!(run_.options.disc.pars & kMediaManualSize) && free < 500000) tooFull = true;
  burner_.ClearAll();
  return 0;
}

void DiscSession::WaitOutDiscSpinUp() {
  constexpr long long kSpinUpMs = 2000;
  // If the run started 1,300 ms ago, 700 ms are waited; after 2 s or more, nothing. The steady
  // clock keeps changes of the system time out of this.
  const long long passed = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - run_.runStart).count();
  if (passed < kSpinUpMs) run_.wait(static_cast<DWORD>(kSpinUpMs - passed));
}

bool DiscSession::DiscReady() {
  // Each turn opens the library afresh, because it is closed below before the user is asked. The
  // loop ends with a usable disc, a negative result or a refusal.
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
    // The chosen text serves as the format and receives the burner's address. A disc without room
    // comes first, since that round has no error text of its own to show.
    text.Format(static_cast<LPCTSTR>(tooFull ? LoadStr(3130) : userText.IsEmpty() ? LoadStr(2821) : userText),
                run_.options.disc.burner.c_str());
    // Closed while the question is open, when the user may change the disc. After a refusal it
    // stays closed.
    run_.OnWindowThread(WindowRequest::CloseBurner, [&] { CloseBurnLibrary(); });
    WaitOutDiscSpinUp();
    if (run_.ui.Ask(Question::DiscNotReady, text) == Answer::Ok) continue;
    if (logText.IsEmpty())
      logText = tooFull ? "*** Not enough free space on the archive media" : "*** Error initializing CD/DVD burner";
    run_.report.results.push_back(logText);
    run_.report.WriteLog(true, false);
    run_.errorAbort = true;
    return false;
  }
  bufferFirst_ = run_.options.disc.Buffered();
  return true;
}

MyCString DiscSession::DiscLabelName(bool& existed) {
  // "Sub\Job\" becomes "/Sub/Job/", and an empty folder becomes "/"; the trailing separator is
  // needed because the file name is appended directly.
  const std::string folder = "/" + std::string(subdirectory_.str());
  std::string base = folder;
  for (char& c : base)
    if (c == '\\') c = '/';
  // `existed` speaks of the plain name only and stays TRUE when a numbered name is returned.
  existed = burner_.Exists(base + "ArchMark.dat");
  if (!existed) return "ArchMark.dat";
  // Takes the first free number: with ArchMark.dat and ArchMark001.dat on the disc the result is
  // ArchMark002.dat. If all 999 are taken, the last name is returned although it exists.
  for (int i = 1; i < 1000; ++i) {
    MyCString name;
    name.Format("ArchMark%03d.dat", i);
    if (!burner_.Exists(base + name.str())) return name;
  }
  return "ArchMark999.dat";
}

// ---- Burning

void DiscSession::FinishMedium() {
  // Reads `m_`, so it must run before CloseAfterMedium, which sets that pointer to null. A medium
  // without files is not burned.
  if (!run_.userAbort && !run_.errorAbort && m_->filesOnMedium > 0) {
    BurnDisc();
    // The flags are tested again because BurnDisc reports its failure only through them.
    if (!run_.errorAbort && !run_.userAbort && run_.options.disc.Verify() && !committed_.empty()) {
      VerifyDisc();
      // A disc that does not read back as written is no archive: nothing is marked.
      if (verifyFailed_) {
        run_.errorAbort = true;
        // The first error of the run is kept; a later verify code does not replace it.
        if (!run_.report.firstError) run_.report.firstError = verifyCode_;
      }
    }
  }
  // Also done after a failed burn, so that its project and items do not reach the next disc. It
  // follows the verification, which still needs `committed_`.
  if (burnTried_) AfterBurning();
}

void DiscSession::BurnDisc() {
  run_.semaphore.Refresh();
  // The bytes processed up to here are the measure for the progress of the verification.
  burnStartBytes_ = run_.progress.bytesProcessed;
  burnTried_ = true;
  MyCString failure;
  // The project is rebuilt from the committed files alone. The number in each failure text tells
  // which of the three steps failed.
  int r = burner_.ClearAll();
  if (r != 0) {
    failure.Format("*** (1) Error %d preparing CD/DVD burning", r);
  } else if (!ReAddCommittedFiles()) {
    // A file that could not be added leaves its code in the last error; 28 is used when there is
    // none.
    const DWORD code = GetLastError() ? GetLastError() : 28;
    failure.Format("*** (2) Error %d preparing CD/DVD burning", static_cast<int>(code));
  } else if ((r = burner_.Prepare()) != 0) {
    failure.Format("*** (3) Error %d preparing CD/DVD burning", r);
    const std::string why = burner_.LastMessage();
    if (!why.empty()) failure += MyCString("\r\n    ") + MyCString(why.c_str());
  }
  if (!failure.IsEmpty()) {
    run_.report.results.push_back(failure);
    run_.report.WriteLog(true, false);
    run_.ui.Show(LoadStr(2823));
    run_.errorAbort = true;
    return;
  }
  run_.ui.Status(LoadStr(2824));
  // The flags and the counter are set before the start, because events may arrive on the library's
  // thread as soon as the burn runs.
  burning_ = true;
  closing_ = false;
  // Allowance until the first event: the 101st silent wait exceeds 100, so a burner that reports
  // nothing is given up after about 202 s.
  eventCounter_ = 100;
  cdburn::BurnEvents events;
  // The callbacks hold `this`, and a burn given up by the watchdog goes on reporting, so the
  // session must outlive the burn.
  events.progress = [this](float p, double written, double total) { OnBurnProgress(p, written, total); };
  events.finalize = [this] { OnBurnFinalize(); };
  events.done = [this](const std::string& error) { OnBurnDone(error); };
  run_.OnWindowThread(WindowRequest::StartBurn, [&] {
    const int started = burner_.Burn(events);
    if (started != 0) {
      const std::string why = burner_.LastMessage();
      SetErrorText(why.empty() ? std::string(LoadStr(5052).str()) : why);
      // Without a running burn there is nothing to wait for; clearing the flag skips the loop
      // below, and the text set above leads to the error report.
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
      // Returns early once the burn is over; a full 2 s without that counts as one step.
      if (doneSignal_.wait_for(lock, std::chrono::seconds(2), [&] { return !burning_; })) break;
      if (++steps > eventCounter_) {
        SetErrorText(LoadStr(5052).str());
        break;
      }
      // The mutex is not held during the window's work, so another thread that needs it to signal
      // the end is not kept waiting.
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
  // Either the flag or a text is enough, which also covers a refused start and the watchdog. After
  // a user abort the error is not reported.
  if (!run_.userAbort && (burnErrorReported_ || !error.empty())) {
    run_.report.results.push_back("*** Error burning CD/DVD");
    run_.report.results.push_back(MyCString("    ") + MyCString(error.c_str()));
    run_.report.WriteLog(true, false);
    run_.ui.Show(LoadStr(2825) + "\n\n" + MyCString(error.c_str()));
    run_.errorAbort = true;
  }
}

// ---- Verification

bool DiscSession::ReadDiscFileCrc(const MyCString& target, DWORD& crc, DWORD& error, ULONGLONG& total) {
  const DWORD* table = GetCRCTable();
  // The CRC starts with all bits set and is inverted at the end, the usual CRC-32 convention; the
  // sums taken when the files were added must follow it too for the comparison to hold.
  DWORD running = 0xFFFFFFFF;
  const int r = burner_.ReadFile(DiscPath(staging_ + target), [&](const uint8_t* data, size_t n) {
    UpdateCRC(static_cast<DWORD>(n), running, data, table);
    total += n;
    // FALSE asks the library to stop reading, so an abort need not wait for the end of a large
    // file.
    return !run_.userAbort;
  });
  if (r != 0) {
    // The library's own code is not passed on; VerifyDisc only distinguishes a cancelled read from
    // a failed one.
    error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  if (run_.userAbort) {
    error = ERROR_CANCELLED;
    return false;
  }
  crc = ~running;
  return true;
}

void DiscSession::VerifyDisc() {
  verifyRan_ = true;
  if (run_.beforeVerifyHook) run_.beforeVerifyHook();
  firstVerifyError_.Empty();
  run_.ui.Status(LoadStr(2814));
  ULONGLONG read = 0;
  int failures = 0;
  for (const Item& item : committed_) {
    if (run_.userAbort) break;
    DWORD crc = 0, error = 0;
    bool ok = ReadDiscFileCrc(item.target, crc, error, read);
    // `reloaded_` limits this to one attempt, so a later unreadable file ends the verification at
    // once.
    if (!ok && error != ERROR_CANCELLED && !reloaded_) {
      // Some drives do not show a disc right after writing it: out and in once, then again.
      reloaded_ = true;
      burner_.EjectDevice();
      burner_.CloseDevice();
      ok = ReadDiscFileCrc(item.target, crc, error, read);
    }
    if (!ok) {
      if (error == ERROR_CANCELLED) break;
      // The disc cannot be read: one message for the whole disc.
      if (firstVerifyError_.IsEmpty()) firstVerifyError_ = LoadStr(5053);
      // The heading is left out when mismatches have already written theirs.
      if (failures == 0) verifyLines_.push_back("*** Verify error:");
      verifyLines_.push_back(MyCString("  ") + GetErrorText(error, TRUE));
      verifyLines_.push_back("--- Verify aborted due to access error ---");
      verifyFailed_ = true;
      if (!verifyCode_) verifyCode_ = error;
      break;
    }
    // A wrong checksum does not stop the loop, unlike an unreadable file, so the report can list
    // several damaged files.
    if (crc != item.crc) {
      error = 23;
      if (firstVerifyError_.IsEmpty()) firstVerifyError_ = GetErrorText(error, TRUE);
      if (failures == 0) verifyLines_.push_back("*** Verify error(s):");
      // Filled up to 25 characters so that the file names line up; a longer text is not cut.
      MyCString line = MyCString("  ") + GetErrorText(error) + " ";
      while (line.GetLength() < 25) line += " ";
      verifyLines_.push_back(line + "File: " + item.target);
      verifyFailed_ = true;
      if (!verifyCode_) verifyCode_ = error;
      if (++failures > kMaxVerifyErrors) {
        verifyLines_.push_back("--- Verify aborted due to error limit ---");
        break;
      }
    }
    if (burnStartBytes_ > 0) {
      const double e = e_;
      // The read share is mapped onto the span from `e` to 0.96: with `e` at 0.95 and half the
      // bytes read, 0.5 * 0.01 + 0.95 = 0.955. The bar moves only forward and stays below 1.
      const double p = static_cast<double>(read) / static_cast<double>(burnStartBytes_) * (0.96 - e) + e;
      if (p > run_.progress.fraction && p < 1.0) run_.progress.fraction = p;
    }
  }
  verifyAborted_ = run_.userAbort;
}

void DiscSession::AfterBurning() {
  burner_.ClearAll();
  pending_.clear();
  committed_.clear();
  currentDayDir_.Empty();
  // Lifts the bar to the end of the burn's share even when the burn stopped early; a higher value
  // from the verification stays.
  if (run_.progress.fraction < 0.95) run_.progress.fraction = 0.95;
}

// An aborted verification takes precedence over a failed one. `errorAbort` is not looked at, so
// the caller decides whether a result text is due at all.
void DiscSession::DiscResultTexts() {
  if (verifyAborted_) {
    run_.report.results.push_back(LoadStr(2826));
  } else if (verifyFailed_) {
    run_.ui.Show(LoadStr(2828) + "\n\n" + firstVerifyError_);
    run_.report.WriteLog(true, false);
    MyCString line = MyCString("*** ") + LoadStr(2828);
    if (firstVerifyError_.GetLength() >= 2) {
      MyCString cut = firstVerifyError_;
      // Drops a bracketed addition on a line of its own: "Read error\n(23)" becomes "Read error",
      // which keeps the result entry short. The message box above shows the full text.
      const int at = cut.Find("\n(");
      if (at >= 0) cut = cut.Left(at);
      while (cut.Right(1) == "\n") cut = cut.Left(cut.GetLength() - 1);
      line += MyCString("\r\n *** ") + cut;
    }
    run_.report.results.push_back(line);
    run_.report.WriteLog(false, false);
  } else if (!run_.userAbort) {
    run_.report.results.push_back(LoadStr(2827));
  }
}

void DiscSession::AppendVerifyLines() {
  if (verifyLines_.empty()) return;
  run_.report.summary.insert(run_.report.summary.end(), verifyLines_.begin(), verifyLines_.end());
  run_.report.summary.push_back(MyCString());
  // Emptied after the transfer, so a second call adds nothing and the next disc starts without old
  // lines.
  verifyLines_.clear();
}

void DiscSession::CloseAfterMedium() {
  m_ = nullptr;  // the medium is over
  // Taken over before closing, so that the status text below already respects the abort.
  if (lateAbort_) run_.userAbort = true;
  run_.OnWindowThread(WindowRequest::CloseBurner, [&] {
    CloseBurnLibrary();
    // Ejecting needs an open library with the device chosen, so it is opened once more after
    // closing. If either step fails the disc stays in, without a message.
    if ((run_.options.disc.pars & kMediaEject) && OpenBurnLibrary() == 0) {
      if (burner_.SetDevice(run_.options.disc.burner) == 0) burner_.EjectDevice();
      CloseBurnLibrary();
    }
  });
  if (!run_.userAbort && burnTried_) run_.ui.Status(LoadStr(2813));
}

bool DiscSession::AskNextDisc() {
  run_.ui.Status(LoadStr(2817));
  MyCString text;
  text.Format(static_cast<LPCTSTR>(LoadStr(2816)), static_cast<LPCTSTR>(run_.medium->Comment));
  // `run_.medium` must still be set here, as its comment goes into the question. Any answer but Ok
  // counts as no further disc.
  return run_.ui.Ask(Question::NextDisc, text) == Answer::Ok;
}

}  // namespace archiving
