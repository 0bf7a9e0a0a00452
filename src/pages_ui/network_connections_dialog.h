#pragma once
// The Network Connections dialog (template 465): the disk shares the network offers (mounted
// network file systems and the share table), at most 100 and then a marker line starting with
// "__"; the user picks one. After IDOK the caller reads `chosen` and `shares` (lines starting
// with "__" are no shares).
#include <vector>

#include "base/mycstring.h"
#include "platform/ui/list_box.h"
#include "toolkit/my_dialog.h"

namespace pages {

inline constexpr UINT kNetworkConnectionsTemplate = 465;

class NetworkConnectionsDialog : public CMyDialog {
 public:
  explicit NetworkConnectionsDialog(CWnd* parent = nullptr);

  std::vector<MyCString> shares;
  MyCString chosen;

  enum : int { kLabel = 1060, kList = 2760 };

  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void OnDoubleClick() { OnOK(); }
  DECLARE_MESSAGE_MAP()
};

}  // namespace pages
