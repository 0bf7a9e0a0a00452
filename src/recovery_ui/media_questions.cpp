// The browser's external media questions answered with the media dialogs: the scan path (663),
// the identifier of a scanned or re-scanned medium (281) and the stored media list (285).
#include <mutex>

#include "browser/media_list.h"
#include "browser_ui/backup_browser_window.h"
#include "recovery_ui/external_media_dialog.h"
#include "recovery_ui/recovery_dialogs.h"
#include "recovery_ui/scan_external_media_dialog.h"
#include "recovery_ui/stored_media_dialog.h"
#include "toolkit/bubble_help.h"

namespace {
constexpr int kScanPathHelp = 663;
constexpr int kRescanHelp = 3880;
constexpr int kScannedHelp = 1271;
constexpr int kStoredMediaHelp = 285;
constexpr int kArchivingMediumHelp = 1270;

// A copy of the identifiers, taken under the media set's lock: a scan may change the set while
// a dialog compares against it.
std::vector<MediumIdentifier> KnownMediumIdentifiers(BrowserState& state) {
  // The copies are plain values, so the comparing dialog holds no pointers into the set once the
  // lock is released at the return.
  std::vector<MediumIdentifier> known;
  std::lock_guard<std::mutex> lock(state.MediaMutex);
  // Entries filed under zero or a negative number are left out of the comparison.
  for (const auto& [number, medium] : state.Media)
    if (number > 0) known.push_back({medium->Index, medium->Time, medium->Comment});
  return known;
}

// Shows the identifier dialog; its result and the Yes choice. A scan's dialog closes when the
// user stops the scan.
INT_PTR ShowIdentifierDialog(BrowserState& state, ExternalMediaDialog& dialog, int help, bool& yes, bool scan = true) {
  // The members set here have to be in place before DoModal. The stop flag above all: the base
  // dialog starts its watching timer during initialization and only when the pointer is not null.
  dialog.PortableMode = state.Host.PortableMode();
  dialog.KnownMedia = KnownMediumIdentifiers(state);
  if (scan) dialog.stopFlag = &state.UserStop;
  HelpContextScope scope(help);
  // The value returned here is handed back after the dialog, so bubble help that was already off
  // for an outer dialog stays off.
  const BOOL bubbles = EnableBubbleHelp(FALSE);
  const INT_PTR result = dialog.DoModal();
  EnableBubbleHelp(bubbles);
  // The choice is read whatever the result was. Callers therefore test for IDOK first and look at
  // the choice only then.
  yes = dialog.YesChosen();
  return result;
}
}  // namespace

// Passes FALSE for the scan argument, so no stop flag is watched and only the user closes the
// dialog. StoredInDataBase is written here only after IDOK: 1 for Yes, 0 for No.
bool ConfirmArchivingMedium(CWnd* parent, BrowserState& state, ArchiveMediumRecord& medium, bool severalMedia) {
  ExternalMediaDialog dialog(medium, parent);
  dialog.Mode = 2;
  dialog.AltQuestion = severalMedia;
  bool yes = false;
  if (ShowIdentifierDialog(state, dialog, kArchivingMediumHelp, yes, false) != IDOK) return false;
  medium.StoredInDataBase = yes ? 1 : 0;
  return true;
}

// The path serves as preset and answer; after a cancel the caller's text is left as it was.
bool RecoveryDialogs::ChooseScanPath(BackupBrowserWindow& browser, MyCString& path) {
  ScanExternalMediaDialog dialog(&browser);
  dialog.MediaPath = path;
  HelpContextScope scope(kScanPathHelp);
  const BOOL bubbles = EnableBubbleHelp(FALSE);
  const bool ok = dialog.DoModal() == IDOK;
  EnableBubbleHelp(bubbles);
  if (ok) path = dialog.MediaPath;
  return ok;
}

// Only OK together with Yes gives true. No and Cancel both come back as false, so a caller can't
// tell them apart.
bool RecoveryDialogs::AskRescanKnownMedium(BackupBrowserWindow& browser, ArchiveMediumRecord& medium) {
  ExternalMediaDialog dialog(medium, &browser);
  dialog.Mode = 5;
  dialog.PresetNo = true;
  bool yes = false;
  return ShowIdentifierDialog(browser.Work().State(), dialog, kRescanHelp, yes) == IDOK && yes;
}

// Keeps Cancel apart from No: a result other than IDOK is Cancel whatever the radio choice says,
// and only after IDOK does the choice decide between Yes and No.
MediumChoice RecoveryDialogs::ConfirmScannedMedium(BackupBrowserWindow& browser, ArchiveMediumRecord& medium, int mode,
                                                   int directoryCount, bool presetNo) {
  ExternalMediaDialog dialog(medium, &browser);
  dialog.Mode = mode;
  dialog.DirectoryCount = directoryCount;
  dialog.PresetNo = presetNo;
  bool yes = false;
  if (ShowIdentifierDialog(browser.Work().State(), dialog, kScannedHelp, yes) != IDOK) return MediumChoice::Cancel;
  return yes ? MediumChoice::Yes : MediumChoice::No;
}

std::vector<int> RecoveryDialogs::ChooseMediaToDelete(BackupBrowserWindow& browser,
                                                      const std::vector<const ArchiveMediumRecord*>& media) {
  StoredMediaDialog dialog(&browser);
  for (const ArchiveMediumRecord* m : media) {
    // The caller's records are const, so the browser's own record is looked up by its number; a
    // medium not found there gets no row.
    ArchiveMediumRecord* own = browser.Work().State().FindMedium(m->Index);
    if (!own) continue;
    // Rows and Records grow together, so position i means the same medium in both. Adding to one
    // alone would shift the pairing.
    dialog.Rows.push_back(BuildMediumRow(*own));
    dialog.Records.push_back(own);
  }
  BrowserState& state = browser.Work().State();
  // Passed as functions, so the dialog can take a fresh copy of the identifiers, or write the
  // list, while it is open. Both hold a reference to the state, which must outlive the dialog.
  dialog.KnownMedia = [&state] { return KnownMediumIdentifiers(state); };
  dialog.WriteMediaList = [&state] { WriteMediaListToRegistry(state); };
  dialog.PortableMode = state.Host.PortableMode();
  {
    HelpContextScope scope(kStoredMediaHelp);
    const BOOL bubbles = EnableBubbleHelp(FALSE);
    // The result is ignored: removals listed in RemovedMedia count however the dialog was closed.
    dialog.DoModal();
    EnableBubbleHelp(bubbles);
  }
  std::vector<int> removed;
  // Numbers are returned instead of pointers. The records are still read here, so they must exist
  // until this loop is done.
  for (const ArchiveMediumRecord* m : dialog.RemovedMedia) removed.push_back(m->Index);
  return removed;
}
