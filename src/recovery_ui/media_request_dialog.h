#pragma once
// The request for a missing archive medium (template 289): names the medium (number, date and
// time, comment), shows the path under which it is read for correction (typed or browsed), and
// ends with OK (try the path), Skip (leave the medium out) or Cancel (end the restore). OK and
// Skip both need a path that passes the path check; a refused path leaves the medium's path as
// it was.
#include "base/date_time.h"
#include "recovery_ui/recovery_dialog.h"

inline constexpr UINT kMediaRequestTemplate = 289;

// The medium the request names; DatPath receives the accepted path.
struct RequestedMedium {
  int Index = 0;
  TimeValue Time;
  MyCString Comment;
  MyCString DatPath;
};

class MediaRequestDialog : public RecoveryDialog {
 public:
  explicit MediaRequestDialog(RequestedMedium& medium, CWnd* parent = nullptr);

  int Result = 0;                // 0 OK, 1 Skip (with IDOK)
  bool WrongFilesFound = false;  // backups were found, but not the needed ones
  char FoundDrive = ' ';         // where a medium with backups was found; blank: none

  enum : int {
    kRequestText = 1060, kDescription = 1061, kPathFrame = 2315, kPathLabel = 1062, kPath = 1022, kBrowse = 4,
    kHelpButton = 57670, kSkip = 3,
  };

  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void OnSkip();
  void OnBrowse();
  void OnHelpButton() { OnHelp(); }
  DECLARE_MESSAGE_MAP()

 private:
  void Accept();
  void GrowBelow(int id, int dy);

  RequestedMedium& medium_;
};

// "Media 3   2024-05-01 10:00  comment" before its indent and wrap.
MyCString DescribeMedium(const RequestedMedium& medium);
