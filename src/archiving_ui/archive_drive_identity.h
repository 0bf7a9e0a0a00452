#pragma once
// How the Archive Media page finds the archive folder's drive again: by its letter, or (a
// removable drive, which may come back under another letter) by the serial number or the label
// of its file system, both stored when the drive is identified. Without a window: the page shows
// and asks what this says through ArchiveDriveView.
#include "archiving/archiving_settings.h"
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class ArchiveDriveView {
 public:
  enum Field { kLetterField, kSerialField, kNameField };
  virtual ~ArchiveDriveView() = default;
  // The destination is a folder (not a disc or a server); its path as the page holds it.
  virtual bool FolderDestination() const = 0;
  virtual MyCString Path() const = 0;
  // The path found again, shown in the path field.
  virtual void ShowPath(const MyCString& path) = 0;
  virtual MyCString FieldText(Field field) const = 0;
  virtual void SetFieldText(Field field, const MyCString& text) = 0;
  // The identity chosen: by the letter, by the label (else by the serial number).
  virtual bool ByLetter() const = 0;
  virtual bool ByName() const = 0;
  // A drive that cannot move: found by its letter, and no run starts when it appears.
  virtual void FindByLetterOnly() = 0;
  virtual void EnableByName(bool enable) = 0;
  // The question whether the archive follows its drive to the new letter; TRUE: yes.
  virtual bool AskFollowNewLetter(const MyCString& text) = 0;
  virtual bool Portable() const = 0;
  virtual void UpdateControls() = 0;
};

class ArchiveDriveIdentity {
 public:
  // The question's texts.
  enum : int { kLetterChanged = 5035, kArchivingDirectory = 5039, kByNameText = 5037, kBySerialText = 5038 };

  explicit ArchiveDriveIdentity(ArchiveDriveView& view) : view_(view) {}

  // The drive can be found by its volume (a removable or fixed drive with a file system).
  bool Identifiable() const { return identifiable_; }
  // The letter the letter field showed last (' ' none).
  char ShownLetter() const { return shownLetter_; }
  // The path with the drive that carries the archive volume now, when the drive is found by its
  // volume ("-:" when no drive does); else as given. `again`: the last drive found is forgotten.
  MyCString Resolved(const MyCString& path, bool again = false);
  // The stored serial number and label in their fields.
  void ShowStored();
  // The letter field follows the path. Found by its volume, a drive under another letter asks
  // whether the archive follows it; with `force` (or nothing stored) the drive is identified
  // again: its serial and label are shown and stored, and a drive that cannot move is found by
  // its letter from now on.
  void Refresh(bool force);
  // Drives went (`gone`, a bit per letter) or came: the folder's drive is searched again.
  void DrivesChanged(DWORD gone);

 private:
  ArchiveDriveView& view_;
  archiving::EditedArchivingSettings stored_;
  char shownLetter_ = ' ';
  char foundLetter_ = ' ';
  bool identifiable_ = false;
};
