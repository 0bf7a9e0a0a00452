#pragma once
// The ZIP parts a recovery run restores from: each opened once for its group of entries (a part
// on a removable, CD, network or FTP location through a local copy, deleted when the part is
// closed), and the passwords tried on them: the stored ones, then those the user enters, which
// are kept for the parts after it; once the user gives none, no part asks again.
#include <vector>

#include "recovery/archive_reader.h"
#include "recovery/recovery_run_report.h"
#include "recovery/recovery_ui.h"

class RecoveryArchiveSource {
 public:
  // The ZIP part the entries of one group come from, opened once.
  struct OpenArchive {
    MyCString Path;
    MyCString LocalCopy;  // a temporary copy, deleted at the end
    ArchiveReader Reader;
    int OpenError = 0;
    size_t NextPassword = 0;
  };

  // `tempDir`: where local copies go; empty: the program's temporary folder.
  RecoveryArchiveSource(RecoveryUi& ui, RecoveryRunReport& report, const MyCString& tempDir,
                        std::vector<MyCString> passwords);

  // Opens the part at archive.Path; a failure is kept in archive.OpenError.
  void OpenZip(OpenArchive& archive);
  // Closes the part and deletes its local copy.
  void Close(OpenArchive& archive);
  // The next password that the archive takes: the stored ones and those entered during this
  // run, then a new one from the user.
  bool NextPassword(OpenArchive& archive);
  void LogUnzipFailure(const MyCString& entry, const OpenArchive& archive);

 private:
  // A part on a removable, CD, network or FTP location is read from a local copy; FALSE when
  // that copy could not be made (the archive holds the error).
  bool CopyToLocal(OpenArchive& archive, MyCString& local);
  MyCString TempDir();

  RecoveryUi& ui_;
  RecoveryRunReport& report_;
  const MyCString tempDir_;
  std::vector<MyCString> passwords_;
  bool noMorePasswords_ = false;
};
