#pragma once
// The drive box of the Select Directory dialog: each entry is a type code character followed by
// what is shown (2 removable, 3 fixed, 4 network drive or share, 5 CD, 6 RAM disk, 7 FTP
// server); the box shows the entry without its code, after the code's sign from the strip of
// bitmap 104.
#include <vector>

#include "base/mycstring.h"
#include "platform/ui/controls.h"

namespace pages {

class CDriveComboBox : public CComboBox {
 public:
  enum : char { kRemovable = '2', kFixed = '3', kNetwork = '4', kCdRom = '5', kRamDisk = '6', kFtp = '7' };

  void ResetEntries();
  // Adds `entry` (code + text); its row.
  int AddEntry(const MyCString& entry);
  // The entry of a row with its code; empty outside.
  MyCString Entry(int row) const;
  int EntryCount() const { return static_cast<int>(entries_.size()); }

 private:
  std::vector<MyCString> entries_;
};

}  // namespace pages
