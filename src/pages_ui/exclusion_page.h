#pragma once
// The exclusion and force page (page type 12, template 631) of the job settings window: the
// job's exclusion patterns (what is not saved) and force patterns (what is saved in spite of an
// exclusion), each added, changed and deleted through the Path Input dialog or edited in the
// list editor; the standard exclusions; and the transfer of both lists to other jobs. Every
// change goes into the working record at once; the window saves or discards it with the job.
#include "pages_ui/job_settings_window.h"
#include "platform/afx/cstringlist.h"

class CListBox;

namespace pages {

class CExclusionPage : public SourcePathPage {
 public:
  enum : int {
    kTemplate = 631, kExcludeBox = 1006, kExcludeNew = 1003, kStandard = 2346, kExcludeEdit = 1007, kExcludeDelete = 1008,
    kExcludeListEditor = 3987, kForceBox = 1009, kForceNew = 1004, kForceEdit = 1010, kForceDelete = 1011,
    kForceListEditor = 3988, kPageBitmap = 175,
  };
  CExclusionPage();
  ~CExclusionPage() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  void LoadPageData() override;
  void TransferToOtherJobs() override;
  // Another program changed the stored exclusion lists: an existing job shows its stored list.
  void ReloadStoredExclusions();

  void OnNew(bool exclusion);
  void OnEdit(bool exclusion);
  void OnDelete(bool exclusion);
  void OnStandard();
  void OnListEditor(bool exclusion);
  CListBox* Box(bool exclusion) const;

 protected:
  void OnExcludeNew() { OnNew(true); }
  void OnForceNew() { OnNew(false); }
  void OnExcludeEdit() { OnEdit(true); }
  void OnForceEdit() { OnEdit(false); }
  void OnExcludeDelete() { OnDelete(true); }
  void OnForceDelete() { OnDelete(false); }
  void OnExcludeListEditor() { OnListEditor(true); }
  void OnForceListEditor() { OnListEditor(false); }
  void OnSelectionChanged();
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  CStringList& ListOf(bool exclusion);
  void UpdateButtons(bool exclusion);
  // The Path Input dialog for one entry; FALSE when cancelled.
  BOOL AskPattern(bool exclusion, MyCString& text, BOOL fromListEditor);
  MyCString SourceFieldText() const;
};

}  // namespace pages
