/*
 * Keeps a folder destination tied to its drive, whose letter may change, and the page's letter,
 * serial and label fields in step with it. Two letters are remembered apart: foundLetter_ is the
 * last search result and is handed to the next search, shownLetter_ is what Refresh compares with
 * to notice another drive. Resolved only computes a path, while Refresh writes fields, flags and
 * stored settings. When drives change, the search runs first, so that Refresh works on the path it
 * found.
 */
#include "archiving_ui/archive_drive_identity.h"

#include <cstdlib>

#include "archiving/archiving_options.h"
#include "archiving_ui/archiving_page_base.h"
#include "fileio/job_paths.h"
#include "fileio/screen_paths.h"
#include "pages/job_settings_rules.h"
#include "settings/app_context.h"

namespace {

char UpperInitial(const MyCString& text) {
  if (text.IsEmpty()) return ' ';
  const char c = text.GetAt(0);
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

MyCString ArchiveDriveIdentity::Resolved(const MyCString& path, bool again) {
  if (again) foundLetter_ = ' ';
  const unsigned flags = CArchivingPageBase::GenFlags();
  const bool bySerial = (flags & archiving::kGenDriveBySerial) != 0, byName = (flags & archiving::kGenDriveByName) != 0;
  if (!bySerial && !byName) return path;
  const archiving::ArchivingSettings& stored = stored_.Reload(App().parSet);
  const MyCString resolved =
      ResolveDriveOfPath(bySerial, byName, stored.DriveSerial(), stored.driveLabel, foundLetter_, path);
  // With no drive found the result is "-:" and '-' is remembered, which is why DrivesChanged tests
  // for A to Z before it shifts by the letter.
  if (!resolved.IsEmpty()) foundLetter_ = resolved.GetAt(0);
  return resolved;
}

void ArchiveDriveIdentity::ShowStored() {
  const archiving::ArchivingSettings& stored = stored_.Reload(App().parSet);
  MyCString number;
  // The setting is a signed int: a serial of 3000000000 is saved as -1294967296 and shown unsigned
  // again. A 0 counts as none and leaves the field empty.
  if (stored.driveSerial) number.Format("%u", static_cast<unsigned>(stored.DriveSerial()));
  view_.SetFieldText(ArchiveDriveView::kSerialField, number);
  view_.SetFieldText(ArchiveDriveView::kNameField, stored.driveLabel);
}

void ArchiveDriveIdentity::Refresh(bool force) {
  if (!view_.FolderDestination()) return;
  const MyCString path = view_.Path();
  const char first = path.GetLength() >= 2 ? UpperInitial(path) : ' ';
  const char second = path.GetLength() >= 2 ? path.GetAt(1) : ' ';
  const char before = shownLetter_;
  if (first >= 'A' && first <= 'Z' && second == ':') {
    view_.SetFieldText(ArchiveDriveView::kLetterField, MyCString(first, 1) + ":");
    shownLetter_ = first;
  } else {
    view_.SetFieldText(ArchiveDriveView::kLetterField, "");
  }
  if (!force && view_.FieldText(ArchiveDriveView::kNameField).IsEmpty() &&
      strtoul(view_.FieldText(ArchiveDriveView::kSerialField), nullptr, 10) == 0)
    force = true;
  // Found by serial or label, the drive keeps its stored identity: going from E: to F: only asks,
  // and a yes comes back with `force`, which passes this block by.
  if (!force && !view_.ByLetter()) {
    if (before != ' ' && shownLetter_ != before) {
      const bool byName = view_.ByName();
      MyCString text;
      text.Format(static_cast<LPCTSTR>(LoadStr(kLetterChanged)), static_cast<LPCTSTR>(LoadStr(kArchivingDirectory)),
                  static_cast<LPCTSTR>(LoadStr(byName ? kByNameText : kBySerialText)),
                  static_cast<LPCTSTR>(view_.FieldText(byName ? ArchiveDriveView::kNameField : ArchiveDriveView::kSerialField)),
                  static_cast<LPCTSTR>(ScreenPathOf(MyCString(shownLetter_, 1) + ":\\")));
      if (view_.AskFollowNewLetter(text)) return Refresh(true);
    }
    view_.UpdateControls();
    return;
  }
  view_.SetFieldText(ArchiveDriveView::kSerialField, "");
  view_.SetFieldText(ArchiveDriveView::kNameField, "");
  const pages::DriveIdentity drive = pages::IdentifyDestinationDrive(path, view_.Portable());
  identifiable_ = drive.identifiable;
  if (!(drive.removable && drive.identifiable)) {
    // Fixed disks and shares keep their letter: only a removable drive moves.
    view_.FindByLetterOnly();
    // FindByLetterOnly changes the page; the flags must go too, or Resolved would still search by
    // volume.
    CArchivingPageBase::StoreGenFlags(
        0, archiving::kGenDriveByName | archiving::kGenDriveBySerial | archiving::kGenAutoWhenDriveAppears);
  }
  if (!identifiable_ || !drive.known) {
    view_.UpdateControls();
    return;
  }
  MyCString number;
  number.Format("%u", static_cast<unsigned>(drive.serial));
  view_.SetFieldText(ArchiveDriveView::kSerialField, number);
  view_.SetFieldText(ArchiveDriveView::kNameField, drive.name);
  view_.EnableByName(!drive.name.IsEmpty());
  stored_.Save(App().parSet, &archiving::ArchivingSettings::driveSerial, static_cast<int>(drive.serial));
  stored_.Save(App().parSet, &archiving::ArchivingSettings::driveLabel, drive.name);
  view_.UpdateControls();
}

void ArchiveDriveIdentity::DrivesChanged(DWORD gone) {
  // Bit 0 is A:, so E: is bit 4.
  if (foundLetter_ >= 'A' && foundLetter_ <= 'Z' && (gone & (1u << (foundLetter_ - 'A')))) foundLetter_ = ' ';
  if (view_.FolderDestination() && !view_.Path().IsEmpty()) {
    // A drive found by its volume may have come back under another letter: search again.
    MyCString path = Resolved(view_.Path(), true);
    if (path.GetLength() == 2 && path.GetAt(1) == ':') path += "\\";
    view_.ShowPath(path);
  }
  // With no earlier letter, Refresh asks no question about a letter the search itself has just
  // changed.
  shownLetter_ = ' ';
  Refresh(false);
}
