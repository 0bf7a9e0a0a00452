#pragma once
// File Properties (template 295): what the version index knows of one backed-up file: name,
// folder, last size and checksum, the periods in which it existed, every stored version with its
// backup date, change time, ZIP part and medium, and where the chosen version lies. Recover
// restores the chosen version alone (after the dialog has closed); Load rescans the whole index
// for versions older than the scanned period and shows the file again, found anew by its path
// (the rescan rebuilds the index), or says that it is gone.
#include <string>
#include <vector>

#include "browser/index_nodes.h"
#include "recovery_ui/recovery_dialog.h"
#include "toolkit/data_list_box.h"

class BackupBrowserWindow;

inline constexpr UINT kFilePropertiesTemplate = 295;

class FilePropertiesDialog : public RecoveryDialog {
 public:
  FilePropertiesDialog(BackupBrowserWindow& browser, std::string filePath, CWnd* parent = nullptr);
  ~FilePropertiesDialog() override;

  enum : int {
    kFileBlock = 1150, kNameLabel = 1060, kName = 2754, kDirLabel = 1061, kDir = 2755, kSizeLabel = 1065,
    kSize = 2756, kCrcLabel = 1128, kCrc = 2757, kPeriodsLabel = 1158, kPeriods = 2758, kVersionsBlock = 1151,
    kVersionsLabel = 1062, kVersions = 2760, kLocationBlock = 1152, kLocationLabel = 4462, kLocation = 2759,
    kQuestionBlock = 1157, kQuestion = 1064, kLoad = 4, kHelpButton = 57670, kRecover = 3, kClose = 2,
  };
  static constexpr UINT_PTR kLoadWatchTimer = 902;

  BOOL OnInitDialog() override;

  bool OlderVersionsPossible() const { return older_; }
  int HeightDelta() const { return heightDelta_; }
  WDataListBox& Versions() { return versions_; }
  // The version a row shows (rows counted as added, newest first).
  VersionHandle RowVersion(int row) const { return rows_[static_cast<size_t>(row)]; }

 protected:
  void OnRecover();
  void OnLoad();
  void OnHelpButton() { OnHelp(); }
  LRESULT OnVersionChanged(WPARAM, LPARAM);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  // FALSE when the index no longer holds the file.
  bool Fill();
  void ShowLocation(const VersionHandle* version);
  int SelectedRow() const;
  void HideQuestion();
  void Relayout() override;

  BackupBrowserWindow& browser_;
  std::string path_;
  WDataListBox versions_;
  std::vector<VersionHandle> rows_;
  bool older_ = false;
  int extraHeight_ = 0;
  int heightDelta_ = 0;
  int questionHeight_ = 0;
};

// The dialog for the browser: opened modally with its help context.
void ShowFilePropertiesDialog(BackupBrowserWindow& browser, const std::string& filePath);
