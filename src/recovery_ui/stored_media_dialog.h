#pragma once
// The archive media stored in the data base (template 285): one row per medium, several
// selectable. Edit changes one medium's identifier and path through the External Media dialog
// and writes the media list at once when something changed; Delete takes the selected media out
// of the list (bottom up, every selected row) and hands them to the caller, which removes them
// from the index once the dialog has closed. Close, Enter and Escape all end it with IDOK.
#include <functional>
#include <vector>

#include "catalog/index_records.h"
#include "recovery_ui/external_media_dialog.h"
#include "recovery_ui/recovery_dialog.h"
#include "toolkit/data_list_box.h"

inline constexpr UINT kStoredMediaTemplate = 285;

// "index TAB date TAB time TAB comment TAB path".
MyCString BuildMediumRow(const ArchiveMediumRecord& medium);

class StoredMediaDialog : public RecoveryDialog {
 public:
  explicit StoredMediaDialog(CWnd* parent);
  ~StoredMediaDialog() override;

  std::vector<MyCString> Rows;
  std::vector<ArchiveMediumRecord*> Records;      // in the order of Rows
  std::vector<ArchiveMediumRecord*> RemovedMedia;  // out: what the user deleted
  // The identifiers of every known medium (for the edit's uniqueness test).
  std::function<std::vector<MediumIdentifier>()> KnownMedia;
  // Writes the media list after an edit.
  std::function<void()> WriteMediaList;
  bool PortableMode = false;

  enum : int { kCaption = 1060, kList = 2760, kHelpButton = 57670, kDelete = 4, kEdit = 3 };

  BOOL OnInitDialog() override;
  void OnCancel() override { OnOK(); }
  WDataListBox& List() { return list_; }

 protected:
  void OnEdit();
  void OnDelete();
  void OnHelpButton() { OnHelp(); }
  DECLARE_MESSAGE_MAP()

 private:
  void Relayout() override;
  std::vector<int> SelectedLines() const;
  static MyCString Describe(const ArchiveMediumRecord& medium);

  WDataListBox list_;
};
