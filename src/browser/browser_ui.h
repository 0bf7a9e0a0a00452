#pragma once
// What the browser's engines ask of its window: messages, the wait cursor, the controls that a
// foreground operation locks, the refill of the lists and the progress text. The window side
// installs its own; without one every request is written to the trace of the browser and
// otherwise ignored, so the engines run the same with and without a window.
#include <mutex>
#include <string>
#include <vector>

#include "base/mycstring.h"

class ArchiveMediumRecord;

// Answers of the External Media dialog.
enum class MediumChoice { Yes, No, Cancel };

class BrowserUi {
 public:
  virtual ~BrowserUi() = default;
  enum Icon { kInformation, kStop };
  virtual void ShowMessage(const MyCString& text, Icon icon) = 0;
  virtual void SetWaitCursor(bool on) = 0;
  // The command buttons, check boxes, date fields and menu bar of the browser.
  virtual void EnableControls(bool on) = 0;
  virtual void RefreshLists() = 0;
  virtual void SetStatusText(const MyCString& text) = 0;
  // The user has brought the browser window up.
  virtual bool IsShown() const = 0;

  // ---- Questions of the external media. Each default is the answer that leaves the stored
  // data as it is, so the engines run without a window and change nothing unasked.
  // A medium with a known MediaID is scanned again (External Media dialog, mode 5): Yes reads it
  // and replaces the old record. Default: No.
  virtual bool AskRescanKnownMedium(const ArchiveMediumRecord& medium) { (void)medium; return false; }
  // Everything on the medium already lies on several other media (message 2382): store it
  // anyway? Default: No.
  virtual bool AskStoreDuplicateMedium(const MyCString& text) { (void)text; return false; }
  // The identifier of a scanned medium (External Media dialog; mode 0: new content, mode 1: the
  // medium was loaded before). The dialog may change Comment. Default: the dialog's preset
  // button (No when `presetNo`).
  virtual MediumChoice ConfirmScannedMedium(ArchiveMediumRecord& medium, int mode, int directoryCount, bool presetNo) {
    (void)medium, (void)mode, (void)directoryCount;
    return presetNo ? MediumChoice::No : MediumChoice::Yes;
  }
  // The stored media list: the numbers of the media the user deleted. Default: none.
  virtual std::vector<int> ChooseMediaToDelete(const std::vector<const ArchiveMediumRecord*>& media) {
    (void)media;
    return {};
  }
  virtual void Beep() {}
  // The browser's timers (13: retry a restart of the scan; 29: a pending rewrite). Default: noted.
  virtual void ArmTimer(int id, int ms) { (void)id, (void)ms; }
  virtual void KillTimer(int id) { (void)id; }
  // Forgets the current source path and selection of the lists (their entries are going away).
  virtual void ClearCurrentSelection() {}
  // The stored volume waiting for archiving was computed again (kB).
  virtual void ArchiveVolumeChanged(long long kilobytes) { (void)kilobytes; }
  // The volume waiting for archiving is to be computed again (`archive`: from the primary-backup
  // lines, `primary`: the lines read again first). Only a window keeps the volume; without one
  // there is nothing to compute.
  virtual void RequestStoredVolumeUpdate(bool archive, bool primary) { (void)archive, (void)primary; }
};

// Records each request (kept in memory and written to the trace when it is on); the window is
// never shown.
class HeadlessBrowserUi : public BrowserUi {
 public:
  std::vector<std::string> Log() const;
  void ShowMessage(const MyCString& text, Icon icon) override;
  void SetWaitCursor(bool on) override;
  void EnableControls(bool on) override;
  void RefreshLists() override;
  void SetStatusText(const MyCString& text) override;
  bool IsShown() const override { return false; }

 private:
  void Note(const char* what, const MyCString& text = MyCString());
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
};
