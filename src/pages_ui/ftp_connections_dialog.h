#pragma once
// The FTP Connections dialog (template 479): the user creates, edits, tests and deletes the
// server connections. The dialog edits copies; OK hands them to the file layer, which writes
// the keys FTP%03d, Cancel drops them. A connection that a job's destination still uses cannot
// be deleted; one that only old jobs use can, after the user agreed to give those up.
//
// Connection numbers run from 0 to 99 (paths carry two digits); a 101st connection is refused.
// Each connection has its TLS mode: "TLS required" unless the user allows plain FTP for it,
// which the dialog shows with a warning.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/mycstring.h"
#include "fileio/server_connection_edit.h"
#include "pages/ftp_connection_edits.h"
#include "pages/old_job_access.h"
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"
#include "toolkit/help_lists.h"
#include "toolkit/kit_dialog.h"

class CListBox;

namespace pages {

inline constexpr UINT kFtpConnectionsTemplate = 479;
inline constexpr int kMaxFtpPasswordCharacters = 40;

class FtpConnectionsDialog : public KitDialog {
 public:
  explicit FtpConnectionsDialog(CWnd* parent = nullptr);
  ~FtpConnectionsDialog() override;

  // In: the connection the caller uses, and the job it edits (both paths empty: none).
  int callerNumber = -1;
  MyCString sourcePath, destinationPath;
  // The archiving page's entry; unset: the stored archive destination.
  std::optional<MyCString> archiveDestination;
  // The job settings window's destination of a job that passes its check (see FtpUseSources).
  std::function<std::optional<MyCString>(const SourcePathRecord&)> editedDestination;
  // The old-job list; none: no old jobs.
  OldJobAccess* oldJobs = nullptr;
  // Out: after OK the connection shown last (-1 when none is left), after Cancel the caller's.
  int resultNumber = -1;

  enum : int {
    kHeading = 1060, kListCaption = 1061, kList = 2760, kSeparator = 2318, kNameLabel = 1062, kInternalName = 2782,
    kIdentifierLabel = 1063, kName = 2784, kAddressLabel = 1064, kAddress = 2785, kMaxLabel = 1065, kMaxSessions = 2786,
    kMaxSpin = 2796, kAccountGroup = 2315, kAnonymousBox = 2780, kAnonymousLabel = 1128, kHideBox = 2781, kHideLabel = 4462,
    kUserLabel = 1069, kUser = 2787, kPasswordLabel = 1158, kPassword = 2783, kCapsNote = 2389, kPlainBox = 2791,
    kPlainLabel = 2792, kPlainWarning = 2793, kDeleteButton = 1221, kNewButton = 2788, kTestButton = 2790,
    kModemButton = 2789, kHelpButton = 57670
  };
  // Bubble-help texts of controls whose id names another text.
  enum : int {
    kListHelp = 2789, kPlainHelp = 2899, kDeleteHelp = 2790, kTestHelp = 1295, kModemHelp = 1292, kHelpHelp = 4997,
    kCancelHelp = 106, kOkHelp = 105
  };

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // The commands, as the buttons and keys call them.
  void OnNew();
  void OnDelete();
  void OnTest();
  void OnModem();
  void OnAnonymous();
  void OnHidePassword();
  void OnPlainFtp();
  void OnSelectionChanged();

  // The number of the current connection; -1 for none.
  int CurrentNumber() const { return current_; }
  int ConnectionCount() const;

 protected:
  void OnNameChanged() { RowTextFollows(); }
  void OnAddressChanged() { RowTextFollows(); }
  void OnPasswordChanged();
  void OnHelpButton() { OnHelp(); }
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  // The steps of OnInitDialog.
  void SetUpButtons();
  void SetUpFields();
  // Reads the fields into the current connection; FALSE after a message (the entry stays).
  bool StoreCurrentRecord();
  // Shows the current connection, or creates a new empty one when none is current.
  void ShowCurrent();
  void RebuildRows();
  int RowOf(int number) const;
  int NumberAtRow(int row) const;
  void RowTextFollows();
  void EnableAccountFields();
  void Layout();
  void SetField(int id, const MyCString& text);
  MyCString Field(int id) const;
  bool Checked(const CCheckButton& box) const { return box.checked != FALSE; }
  CListBox* List() const;
  int Ask(const MyCString& text, UINT type);

  std::vector<std::unique_ptr<ServerConnection>> records_;  // by number, 0..99
  int current_ = -1;
  bool updating_ = false;
  bool noConnectionsAtStart_ = false;
  bool oldJobsChanged_ = false;
  bool removedAsEmpty_ = false;
  MyCString savedUser_, savedPassword_, lastPassword_;
  CCheckButton anonymous_, hide_, plain_;
  CCheckLabel anonymousLabel_, hideLabel_, plainLabel_;
  CHelpListBox list_;
  CHelpEdit internalName_, name_, address_, maxSessions_, user_, password_;
  struct Place {
    int id;
    CRect rect;
  };
  std::vector<Place> below_;  // controls below the separator at the first layout
  CRect listRect_, separatorRect_, captionRect_;
  int startHeight_ = 0;
  bool placesTaken_ = false;
};

}  // namespace pages
