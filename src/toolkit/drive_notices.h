#pragma once
// The windows that show drives (the job settings window, the archive media and general
// settings pages, the Backup-Browser) register here while they exist; when drives come or go
// each registered window gets WM_DRIVES_CHANGED with the masks of that change (wParam the
// drives removed, lParam the drives added; bit 0 = A:). The masks travel in the message, so a
// receiver never reads masks that a later change is rewriting.
//
// Threads: PostDriveChange may be called from any thread; the message is handled later on the
// GUI thread, and only by a window that is still registered and alive then.
#include "fileio/drive_watcher.h"
#include "platform/ui/messages.h"

class CWnd;

class DriveChangeRegistration {
 public:
  DriveChangeRegistration() = default;
  DriveChangeRegistration(DriveChangeRegistration&& other) noexcept : token_(other.token_) { other.token_ = 0; }
  DriveChangeRegistration& operator=(DriveChangeRegistration&& other) noexcept;
  DriveChangeRegistration(const DriveChangeRegistration&) = delete;
  DriveChangeRegistration& operator=(const DriveChangeRegistration&) = delete;
  ~DriveChangeRegistration() { Release(); }
  void Release();
  bool Active() const { return token_ != 0; }

 private:
  friend DriveChangeRegistration RegisterDriveChangeReceiver(CWnd* window);
  explicit DriveChangeRegistration(int token) : token_(token) {}
  int token_ = 0;
};

// `window` (created) gets the drive changes while the registration lives.
[[nodiscard]] DriveChangeRegistration RegisterDriveChangeReceiver(CWnd* window);
// Sends WM_DRIVES_CHANGED to every registered window, in the order they registered; answers
// how many windows are registered now.
int PostDriveChange(DWORD removed, DWORD added);
