/*
 * Show passes the path on while a cached visibility bit is set, and Clear blanks the value only if
 * Show has written since the last Clear.
 */
#include "pipeline/processed_file_display.h"

#include "copyrun/copy_application.h"

namespace {
constexpr DWORD kCheckMs = 1000;
}

void ProcessedFileDisplay::Show(const MyCString& path) {
  const DWORD now = app_.Clock().Now();
  // The unsigned difference survives a wrap of the counter: 0x00000100 - 0xFFFFFF00 is 512.
  if (!checked_ || now - checkedAt_ >= kCheckMs) {
    details_ = app_.Mailbox().HasBits("Visible", display::kShowsDetails);
    checked_ = true;
    checkedAt_ = now;
  }
  if (!details_) return;
  app_.Mailbox().SetText("ProcessedFile", path);
  written_ = true;
}

void ProcessedFileDisplay::Clear() {
  if (!written_) return;
  app_.Mailbox().SetText("ProcessedFile", MyCString());
  written_ = false;
}
