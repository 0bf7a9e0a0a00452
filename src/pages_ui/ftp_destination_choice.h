#pragma once
// The server side of a destination field that can name a folder or an FTP server (the job paths
// page, the Archive Media page): the connection in use and the drive or share root the path had
// before it went to a server, so that switching back to a local folder brings the root back.
// Each kind of destination keeps one choice for the whole program run, so a page made again
// starts with the connection last used.
#include "base/mycstring.h"

class CComboBox;
class CWnd;

namespace pages {

class FtpDestinationChoice {
 public:
  // The job destinations' choice and the archive destination's.
  static FtpDestinationChoice& ForJobs();
  static FtpDestinationChoice& ForArchive();

  // The connection in use; -1: none chosen yet.
  int connection = -1;
  // The root a local path had before it went to a server ("D:\", "\\server\").
  MyCString localRoot;

  // Switching to a server without a connection chosen: the first configured one. FALSE when none
  // is configured (the connections dialog's new one, number 0, is taken for now).
  bool ChooseFirst();
  // No connection is configured: the connections dialog for a new one. TRUE when the user made
  // one, which is now in use.
  bool AskNew(CWnd* parent);
  // A local path goes to a server: a path of at least three characters on a drive or a share loses
  // its root, which is kept (TRUE); any other path stays as it is (FALSE).
  bool TakeRoot(MyCString& path);
  // The connection of the list's row `row`; FALSE (nothing changes) for a row of no connection.
  bool ChooseRow(int row);
  // The list of connections with the one in use selected.
  void FillList(CComboBox* combo) const;
  // A shown path on the connection in use, and back on the kept local root.
  MyCString OnServer(const MyCString& shown) const;
  MyCString Local(const MyCString& shown) const;
};

}  // namespace pages
