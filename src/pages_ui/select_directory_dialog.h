#pragma once
// The Select Directory dialog (template 637): the user picks a folder on a drive, a network
// share or an FTP server, in a tree or by typing its path. The tree is filled two levels deep
// and refilled as folders are opened or the typed path is followed. Local folders are shown and
// typed as Linux paths: the drive box lists the home folder, the root, the folders the user set
// and the mounted media by their labels, and the shares taken from the Network Connections
// dialog; in FTP mode it lists the configured servers.
//
// The caller sets `path` (and `prompt`, `referenceY`, `connection`), shows the dialog modally
// and reads `path` (and `connection`) after IDOK. In FTP mode the path is the path below the
// server's root, without the connection label.
#include <vector>

#include "base/mycstring.h"
#include "pages_ui/drive_combo_box.h"
#include "platform/ui/controls.h"
#include "toolkit/kit_dialog.h"

namespace pages {

inline constexpr UINT kSelectDirectoryTemplate = 637;
// Its help page (the help of a dialog is numbered as its template).
inline constexpr int kSelectDirectoryHelp = 637;

class SelectDirectoryDialog : public KitDialog {
 public:
  explicit SelectDirectoryDialog(CWnd* parent = nullptr);
  ~SelectDirectoryDialog() override;

  MyCString path;
  MyCString prompt;      // empty: "Directory"
  int referenceY = -1;   // screen y of the caller's field: the dialog does not cover it
  int connection = -1;   // FTP connection number for FTP mode; -1: drives and shares

  enum : int {
    kPrompt = 1060, kUpButton = 1011, kPathEdit = 1030, kTree = 1025, kBoxLabel = 1061, kDriveBox = 1029,
    kNetworkButton = 3, kHelpButton = 57670
  };
  // The tree's pictures: the root, a folder without listed subfolders, one with subfolders, an
  // open folder on the current path.
  enum : UINT { kRootImage = 106, kLeafImage = 107, kClosedImage = 108, kOpenImage = 109 };

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  bool FtpMode() const { return ftpMode_; }
  CTreeCtrl& Tree() { return tree_; }
  CDriveComboBox& DriveBox() { return driveBox_; }

  // Rebuilds the tree below one root (a drive "X:\", a share, or in FTP mode the server).
  virtual void FillTree(const MyCString& rootText);
  // Fills the children of `item` from the folder `folderPath`, two levels below `depth` 0;
  // every earlier child goes first. 1 when the folder has listed subfolders.
  virtual int FillTreeLevel(const MyCString& folderPath, HTREEITEM item, int depth);
  // Selects the tree items the path names, opening and refilling them on the way.
  void SyncTreeToPath();
  MyCString FullPathOfItem(HTREEITEM item) const;
  // The stored root of a row of the drive box (a drive "X:\\" or a share); empty outside.
  MyCString PlaceRoot(int row) const;
  // Takes the Network Connections dialog's shares into the drive box (the first time) and
  // roots the tree at the chosen one.
  void TakeNetworkChoice(const std::vector<MyCString>& shares, const MyCString& chosen);
  // Tree items show their names in screen form and keep the stored name beside: the root (a
  // drive, a share, or in FTP mode the server's label) and a folder below.
  HTREEITEM InsertRootItem(const MyCString& root);
  HTREEITEM InsertFolderItem(const MyCString& name, HTREEITEM parent);
  MyCString StoredNameOf(HTREEITEM item) const;
  // The item found by the last synchronisation.
  HTREEITEM SyncedItem() const { return synced_; }
  bool TreeClicked() const { return treeClicked_; }
  // The path line was confirmed with Enter.
  void OnPathEntered();

 protected:
  void OnDriveChanged();
  void OnUp();
  void OnNetwork();
  void OnHelpButton() { OnHelp(); }
  LRESULT OnNotifyMessage(WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  // The start of OnInitDialog on the FTP connection or on a drive of the machine.
  void StartOnServer();
  void StartOnDrive();
  void FillDriveBox();
  void FillFtpBox();
  void FillFtpTree();
  int FillFtpTreeLevel(const MyCString& folderPath, HTREEITEM item, int depth);
  void SelectBoxForPath();
  void OnTreeExpanding(HTREEITEM item);
  void TransferToControls();
  // The typed path in drive form, checked: FALSE after a message.
  BOOL CheckTypedPath(MyCString& typed);
  void SetOkDefaultLook(bool on);
  void Layout(int width, int height);
  static MyCString UpperFirstLetter(const MyCString& text);

  CTreeCtrl tree_;
  CDriveComboBox driveBox_;
  bool ftpMode_ = false;
  bool sharesAdded_ = false;
  bool treeClicked_ = false;
  HTREEITEM synced_ = nullptr;
  std::vector<MyCString> placeRoots_;  // the stored root of each row of the drive box
  std::vector<MyCString> itemNames_;   // the stored names of the tree's items (item data - 1)
  bool laidOut_ = false;
};

}  // namespace pages
