#pragma once
// Path Selection (template 469): the backup jobs in the order of the job list, one to pick. A job
// is listed by its identifier in double quotes, or by its source path when it has none. The
// dialog opens lower on the screen and can be made larger; OK and Cancel keep their distance to
// the bottom edge and spread by thirds of the width.
#include <functional>

#include "platform/ui/list_box.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/edit_controls.h"
#include "toolkit/my_dialog.h"

struct PathSelectionPlaces {
  CRect prompt, ok, cancel, list;
};

class CPathSelectionDialog : public CMyDialog {
 public:
  enum : int { kTemplate = 469, kPromptId = 1060, kListId = 2760, kMinWidth = 330, kMinHeight = 170 };

  // `chosenJob` receives the picked row (-1: none) when the dialog ends with OK.
  CPathSelectionDialog(CWnd* owner, int* chosenJob);
  ~CPathSelectionDialog() override;

  int minTrackWidth = 0, minTrackHeight = 0;
  int maxTrackWidth = 9999, maxTrackHeight = 9999;

  BOOL OnInitDialog() override;
  void OnOK() override;
  CListBox& List() { return list_; }

  // The places of the controls in a client area of w x h (the prompt and list keep their left
  // and top edges).
  static PathSelectionPlaces Layout(int w, int h, const CRect& prompt, const CRect& list);
  // Where the dialog opens: d = desktop bottom - dialog bottom - 40 (at most 250) lower and 20
  // pixels to the right.
  static CRect OpeningPlace(const CRect& dialog, const CRect& desktop);
  // The text of a job's row.
  static MyCString RowText(const MyCString& identifier, const MyCString& sourcePath);
  // The question for a picked job whose path cannot be reached (tests replace the path check).
  static std::function<BOOL(const MyCString& path)>& PathReachable();

 protected:
  void OnGetMinMaxInfo(MINMAXINFO* info);
  void OnSize(UINT type, int cx, int cy);
  void OnSelChange();
  void OnDblClk() { OnOK(); }
  DECLARE_MESSAGE_MAP()

 private:
  void ApplyLayout();
  int* chosenJob_;
  OKButton ok_;
  AbbrechenButton cancel_;
  CLabelEdit prompt_;
  CListBox list_;
};
