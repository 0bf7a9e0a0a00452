// The CD/DVD session of an archiving run (disc_session.h): one disc made ready through the
// burner, burnt from the image and read back, and the question for the next disc.
#include "archiving/disc_session.h"

#include "base/error_texts.h"
#include "platform/errors/errors.h"

namespace archiving {

// The state of the previous disc is reset in all parts before the drive is asked, so a FALSE
// return also leaves nothing of it behind. `base` and `shown` are then untouched. With a manual
// size the caller's `base` is kept and passed on to the image.
bool DiscSession::StartMedium(long long& base, MyCString& shown) {
  burnTried_ = false;
  burner_.StartMedium();
  readBack_.StartMedium();
  image_.StartMedium();
  if (!burner_.DiscReady()) return false;
  if (!(run_.options.disc.pars & kMediaManualSize)) base = burner_.DiscFree();
  image_.DiscReady(base);
  shown = MyCString(run_.options.disc.burner.c_str()) + " " + image_.Folder();
  return true;
}

bool DiscSession::AddFileToDisk(const MyCString& source, const MyCString& target, MediumRoom& room) {
  // The flag is compared before and after the call, so the room is reset only by the file that
  // caused the restart. Doing it for later files too would give back room that is already taken.
  const bool restarted = image_.Restarted();
  const bool ok = image_.AddFileToDisk(source, target);
  if (!restarted && image_.Restarted()) image_.RestartRoom(room);
  return ok;
}

// An abort, an earlier error or a medium without files skips the burn and still returns TRUE:
// there was nothing to fail. The read-back uses the committed items, so it runs before
// AfterBurning() clears the image. That cleanup follows a failed burn as well.
bool DiscSession::FinishMedium(int filesOnMedium) {
  bool ok = true;
  if (!run_.userAbort && !run_.errorAbort && filesOnMedium > 0) {
    ok = BurnDisc();
    if (ok && !run_.userAbort && run_.options.disc.Verify() && !image_.Committed().empty()) {
      readBack_.Run(image_.Committed(), [this](const MyCString& target) { return image_.DiscPathOf(target); },
                    burnStartBytes_, burner_.BurnEnd());
      // A disc that does not read back as written is no archive: nothing is marked.
      if (readBack_.Failed()) {
        ok = false;
        run_.report.NoteError(readBack_.Code());
      }
    }
  }
  if (burnTried_) AfterBurning();
  return ok;
}

// The preparation steps run in order and stop at the first failure; the number in brackets in the
// log tells which one it was. burnTried_ is set before them, so a failed preparation is also
// cleaned up by FinishMedium(). burnStartBytes_ is taken before the burn because the read-back
// measures its progress against it.
bool DiscSession::BurnDisc() {
  run_.semaphore.Refresh();
  burnStartBytes_ = run_.progress.bytesProcessed;
  burnTried_ = true;
  cdburn::Burner& device = burner_.Device();
  MyCString failure;
  int r = device.ClearAll();
  if (r != 0) {
    failure.Format("*** (1) Error %d preparing CD/DVD burning", r);
  } else if (!image_.ReAddCommittedFiles()) {
    const DWORD code = GetLastError() ? GetLastError() : 28;
    failure.Format("*** (2) Error %d preparing CD/DVD burning", static_cast<int>(code));
  } else if ((r = device.Prepare()) != 0) {
    failure.Format("*** (3) Error %d preparing CD/DVD burning", r);
    const std::string why = device.LastMessage();
    if (!why.empty()) failure += MyCString("\r\n    ") + MyCString(why.c_str());
  }
  if (!failure.IsEmpty()) {
    run_.report.results.push_back(failure);
    run_.report.WriteLog(true, false);
    run_.ui.Show(LoadStr(2823));
    return false;
  }
  return burner_.Burn(image_.FtpData());
}

void DiscSession::AfterBurning() {
  image_.Clear();
  // The bar is lifted to 0.95 at least, also when the burn failed early; a read-back that got
  // further is not set back.
  if (run_.progress.fraction < 0.95) run_.progress.fraction = 0.95;
}

void DiscSession::CloseAfterMedium() {
  burner_.CloseAfterMedium();
  if (!run_.userAbort && burnTried_) run_.ui.Status(LoadStr(2813));
}

bool DiscSession::AskNextDisc(const MyCString& comment) {
  run_.ui.Status(LoadStr(2817));
  MyCString text;
  // The loaded text serves as the format, so it has to take exactly one string, the comment.
  text.Format(static_cast<LPCTSTR>(LoadStr(2816)), static_cast<LPCTSTR>(comment));
  return run_.ui.Ask(Question::NextDisc, text) == Answer::Ok;
}

}  // namespace archiving
