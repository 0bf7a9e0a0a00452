#pragma once
// The browser's external media, without windows: Scan External Media (refused while another
// operation runs; the path asked for, then the scan under the supervision), the scan's questions
// about a medium put to the user on the window thread, and Manage External Media (the media the
// user deleted there go once the full scan that puts every part into the index has ended; a
// stopped scan keeps them chosen). The window carries out its requests through BrowserMediaView.
#include <functional>
#include <vector>

#include "base/mycstring.h"
#include "catalog/index_records.h"
#include "browser/browser_state.h"
#include "browser/index_scanner.h"
#include "browser_ui/browser_operations_controller.h"

// What media handling asks of the window and its engines.
class BrowserMediaView {
 public:
  virtual ~BrowserMediaView() = default;
  // The folder the last external scan read, as shown.
  virtual MyCString LastScanPath() = 0;
  // The path an external scan reads, preset with the last one; FALSE: no scan.
  virtual bool ChooseScanPath(MyCString& path) = 0;
  // Starts the scan of external media on its own thread; FALSE when it did not start.
  virtual bool StartExternalScan(const MyCString& path) = 0;
  // The stored media list: the numbers of the media the user deleted; with some, the full scan
  // has been started.
  virtual std::vector<int> ManageMedia() = 0;
  // Removes the media from the index and the databases.
  virtual void DeleteMedia(const std::vector<int>& media) = 0;
  // A foreground scan the scanner has started: supervised as the user's.
  virtual void ForegroundScanStarted() = 0;
  // Timer 19, which calls DeleteChosen.
  virtual void ArmDeleteTimer(int ms) = 0;
  // Runs `question` on the window thread and waits for it; FALSE when it was withdrawn.
  virtual bool Ask(std::function<void()> question) = 0;
  // On the window thread: the dialog of a medium known by its label, and a Yes/No box.
  virtual bool AskRescanKnownMedium(ArchiveMediumRecord& medium) = 0;
  virtual bool AskYesNo(const MyCString& text) = 0;
  // The pause before a question that follows the end of reading: the user sees that it ended.
  virtual void PauseBeforeQuestion() = 0;
};

class BrowserMediaController {
 public:
  BrowserMediaController(BrowserState& state, IndexScanner& scanner, BrowserOperationsController& operations,
                         BrowserMediaView& view);

  // Scan External Media, the path dialog preset with `lastPath` (as shown).
  void ScanExternal(MyCString lastPath);
  // Scan External Media from its button, key or menu entry: preset with the last scan's folder.
  void ScanExternal() { ScanExternal(view_.LastScanPath()); }
  // Manage External Media.
  void Manage();
  // Timer 19: removes the chosen media once the full scan has ended.
  void DeleteChosen();
  const std::vector<int>& ChosenForDeletion() const { return chosen_; }

  // The scan's questions (from its thread). The dialog works on its own copy: the scan may drop
  // its record once the question is withdrawn; the time and comment the user gave come back.
  bool AskRescanKnownMedium(ArchiveMediumRecord& medium);
  bool AskStoreDuplicateMedium(const MyCString& text);

 private:
  BrowserState& state_;
  IndexScanner& scanner_;
  BrowserOperationsController& operations_;
  BrowserMediaView& view_;
  std::vector<int> chosen_;
};
