// The read-back check of a burnt disc (disc_read_back.h).
#include "archiving/disc_read_back.h"

#include "base/error_texts.h"
#include "fileio/crc_copy.h"
#include "platform/errors/errors.h"

namespace archiving {

namespace {

constexpr int kMaxVerifyErrors = 50;

}  // namespace

// reloaded_ is cleared too, so each disc has its own single reload. firstError_ is emptied in
// Run() instead; ResultTexts() reads it only after Run() has set failed_.
void DiscReadBack::StartMedium() {
  ran_ = aborted_ = failed_ = reloaded_ = false;
  code_ = 0;
  lines_.clear();
}

// The CRC starts with all bits set and is inverted at the end, so it matches item.crc only if that
// was built the same way. `crc` is written on success alone. `total` runs on over all files, since
// Run() derives the progress from it.
bool DiscReadBack::ReadFileCrc(const std::string& path, DWORD& crc, DWORD& error, ULONGLONG& total) {
  const DWORD* table = GetCRCTable();
  DWORD running = 0xFFFFFFFF;
  const int r = burner_.ReadFile(path, [&](const uint8_t* data, size_t n) {
    UpdateCRC(static_cast<DWORD>(n), running, data, table);
    total += n;
    return !run_.userAbort;
  });
  if (r != 0) {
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

void DiscReadBack::Run(const std::vector<DiscItem>& items, const std::function<std::string(const MyCString&)>& discPath,
                       long long burnStartBytes, double burnEnd) {
  ran_ = true;
  if (run_.beforeVerifyHook) run_.beforeVerifyHook();
  firstError_.Empty();
  run_.ui.Status(LoadStr(2814));
  ULONGLONG read = 0;
  int failures = 0;
  for (const DiscItem& item : items) {
    if (run_.userAbort) break;
    DWORD crc = 0, error = 0;
    const std::string path = discPath(item.target);
    bool ok = ReadFileCrc(path, crc, error, read);
    // The reload is spent once per disc. If the second try fails as well, or a later file cannot
    // be read, the check ends at once. An abort must not trigger it, hence the test for
    // ERROR_CANCELLED.
    if (!ok && error != ERROR_CANCELLED && !reloaded_) {
      // Some drives do not show a disc right after writing it: out and in once, then again.
      reloaded_ = true;
      burner_.EjectDevice();
      burner_.CloseDevice();
      ok = ReadFileCrc(path, crc, error, read);
    }
    if (!ok) {
      // An abort is not a failure: failed_ and code_ stay as they are, and aborted_ is set after
      // the loop.
      if (error == ERROR_CANCELLED) break;
      // The disc cannot be read: one message for the whole disc.
      if (firstError_.IsEmpty()) firstError_ = LoadStr(5053);
      if (failures == 0) lines_.push_back("*** Verify error:");
      lines_.push_back(MyCString("  ") + GetErrorText(error, TRUE));
      lines_.push_back("--- Verify aborted due to access error ---");
      failed_ = true;
      if (!code_) code_ = error;
      break;
    }
    // Unlike an access error, a wrong CRC does not end the check; the following files are still
    // read, so that the log lists each wrong one up to the limit.
    if (crc != item.crc) {
      error = 23;
      if (firstError_.IsEmpty()) firstError_ = GetErrorText(error, TRUE);
      if (failures == 0) lines_.push_back("*** Verify error(s):");
      // Short error texts are padded to 25 characters so that the "File:" parts line up; longer
      // ones are kept whole.
      MyCString line = MyCString("  ") + GetErrorText(error) + " ";
      while (line.GetLength() < 25) line += " ";
      lines_.push_back(line + "File: " + item.target);
      failed_ = true;
      if (!code_) code_ = error;
      // The count is raised before the comparison, so the 51st wrong file is still listed and then
      // ends the check.
      if (++failures > kMaxVerifyErrors) {
        lines_.push_back("--- Verify aborted due to error limit ---");
        break;
      }
    }
    if (burnStartBytes > 0) {
      const double e = burnEnd;
      // With burnEnd 0.80 and half of the bytes read, p is 0.5 * (0.96 - 0.80) + 0.80 = 0.88. The
      // bar only moves forward, and a share of 1.0 or more is ignored.
      const double p = static_cast<double>(read) / static_cast<double>(burnStartBytes) * (0.96 - e) + e;
      if (p > run_.progress.fraction && p < 1.0) run_.progress.fraction = p;
    }
  }
  aborted_ = run_.userAbort;
}

void DiscReadBack::ResultTexts() {
  if (aborted_) {
    run_.report.results.push_back(LoadStr(2826));
  } else if (failed_) {
    run_.ui.Show(LoadStr(2828) + "\n\n" + firstError_);
    run_.report.WriteLog(true, false);
    MyCString line = MyCString("*** ") + LoadStr(2828);
    if (firstError_.GetLength() >= 2) {
      MyCString cut = firstError_;
      // Only the part before a line that opens with a bracket goes into the log: "Read error\n(5)"
      // becomes "Read error". The message box above has shown the full text.
      const int at = cut.Find("\n(");
      if (at >= 0) cut = cut.Left(at);
      while (cut.Right(1) == "\n") cut = cut.Left(cut.GetLength() - 1);
      line += MyCString("\r\n *** ") + cut;
    }
    run_.report.results.push_back(line);
    // An abort that came after Run() had ended leaves aborted_ clear; the test here keeps the
    // success text out in that case.
    run_.report.WriteLog(false, false);
  } else if (!run_.userAbort) {
    run_.report.results.push_back(LoadStr(2827));
  }
}

// The lines are cleared once handed over, so a second call adds nothing. The empty line sets them
// off from what follows in the summary.
void DiscReadBack::AppendLines() {
  if (lines_.empty()) return;
  run_.report.summary.insert(run_.report.summary.end(), lines_.begin(), lines_.end());
  run_.report.summary.push_back(MyCString());
  lines_.clear();
}

}  // namespace archiving
