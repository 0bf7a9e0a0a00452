#pragma once
// The list of archive media (template 3844), one row per medium, in three modes: 1 the media
// whose control data are inconsistent, each with a check mark, answering the rows checked (the
// media check of the database repair); 2 and 3 the media a restore can use, asking the user to
// insert one or to correct the path where they are read (3: the path tried before did not hold
// them), answering the path.
#include <vector>

#include "base/arrays.h"
#include "recovery_ui/recovery_dialog.h"
#include "toolkit/data_list_box.h"

inline constexpr UINT kMediaListTemplate = 3844;

class MediaListDialog : public RecoveryDialog {
 public:
  explicit MediaListDialog(CWnd* parent = nullptr);
  ~MediaListDialog() override;

  std::vector<MyCString> Rows;  // "index TAB date TAB time TAB identifier[ TAB error class]"
  int Mode = -1;
  char FoundDrive = ' ';
  MyCString PathText;           // modes 2 and 3: preset and answer
  std::vector<int> Marks;       // mode 1: 1 for each checked row, by its place in Rows


  enum : int {
    kExplanation = 1060, kList = 2760, kPathFrame = 1150, kPathLabel = 1062, kPath = 1022, kBrowse = 4,
    kSelectAll = 1011, kDeselectAll = 1012, kViewLog = 4906, kHelpButton = 9,
  };

  BOOL OnInitDialog() override;
  void OnOK() override;

  WDataListBox& List() { return list_; }
  // The spacing of the bottom buttons at a client width.
  static int ButtonSpacing(int clientWidth);

 protected:
  void OnSelectAll() { SetAllMarks(TRUE); }
  void OnDeselectAll() { SetAllMarks(FALSE); }
  void OnBrowse();
  void OnHelpButton() { OnHelp(); }
  DECLARE_MESSAGE_MAP()

 private:
  void SetAllMarks(BOOL on);
  void Relayout() override;
  bool PathMode() const { return Mode == 2 || Mode == 3; }

  WDataListBox list_;
};
