#pragma once
// The list editor (template 300): one pattern list of a job (exclusions, forced paths, files
// chosen by content comparison or by their archive flag) in a larger, resizable window. Entries
// are typed or built in the Path Input dialog; the list stays sorted and without duplicates; the
// exclusion list can take the standard entries.
//
// The dialog edits a copy of the caller's list: OK hands the copy back, Cancel leaves the
// caller's list as it was.
#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"
#include "settings/source_path_record.h"
#include "toolkit/my_dialog.h"

class CListBox;

namespace pages {

inline constexpr UINT kListEditTemplate = 300;

enum ListKind : int { kExclusionList = 1, kForceList = 2, kContentList = 3, kArchiveFlagList = 4 };

class ListEditDialog : public CMyDialog {
 public:
  explicit ListEditDialog(CWnd* parent = nullptr);
  ~ListEditDialog() override;

  MyCString title;        // empty: the incremental-backup title
  MyCString description;
  MyCString sourcePath;
  CStringList* list = nullptr;              // the caller's; replaced on OK only
  const SourcePathRecord* job = nullptr;    // whose source the standard entries are for
  int kind = kExclusionList;
  BOOL standardLocked = FALSE;

  enum : int {
    kTitle = 1060, kDescription = 1061, kList = 2760, kNew = 2788, kEdit = 2332, kDelete = 1221, kStandard = 1168,
    kHelpButton = 57670,
  };

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnNew();
  void OnEdit();
  void OnDelete();
  void OnStandard();
  BOOL PreTranslateMessage(MSG* msg) override;

  CListBox* List() const;
  // The entries being edited (the copy).
  const CStringList& Entries() const { return entries_; }

  // The dialog open now (null when none).
  static ListEditDialog* Shown();
  // The Path Input prompt of each kind.
  static UINT PromptOf(int kind);

 protected:
  void OnSelectionChanged() { UpdateButtons(); }
  void OnSize(UINT type, int cx, int cy);
  void OnHelpButton() { OnHelp(); }
  DECLARE_MESSAGE_MAP()

 private:
  void Refill();
  void SelectOnly(int row);
  void UpdateButtons();
  void Layout(int width, int height);
  // The Path Input dialog; FALSE when cancelled.
  BOOL AskPattern(MyCString& text, BOOL fromListEditor);
  CStringList entries_;
  bool laidOut_ = false;
};

}  // namespace pages
