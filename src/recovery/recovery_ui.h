#pragma once
// The questions a recovery asks while it runs: overwrite an existing file, insert or point to a
// missing archive medium, choose the path for several missing media, give a ZIP password, and the
// closing message. The run thread waits on each answer. The recovery windows answer them later;
// HeadlessRecoveryUi answers as a run without a user must: never overwrite, a missing medium
// cancels, no password, and records what it was asked.
#include <mutex>
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "catalog/index_records.h"
#include "recovery/recovery_request.h"

class RecoveryUi {
 public:
  virtual ~RecoveryUi() = default;

  enum OverwriteAnswer { kCancel = -1, kYesToAll = 0, kYes = 1, kNo = 2, kNoToAll = 3 };
  // `writeProtected`: the existing file is write-protected.
  virtual OverwriteAnswer AskOverwrite(const MyCString& target, bool writeProtected) = 0;

  enum MediumAnswer { kMediumOk, kMediumSkip, kMediumCancel };
  // The medium was not found under its DatPath; the answer may correct medium.DatPath.
  // `wrongFilesFound`: label files of another medium were met; `foundDrive`: a drive that seems
  // to hold it, or a blank.
  virtual MediumAnswer RequestMedium(ArchiveMediumRecord& medium, bool wrongFilesFound, char foundDrive) = 0;
  // Several media are missing: `rows` ("index TAB time TAB comment"). TRUE with a path (may be
  // empty) to try them under; FALSE: cancel.
  virtual bool ChooseMediaPath(const std::vector<MyCString>& rows, int mode, char foundDrive,
                               const MyCString& preset, MyCString& chosen) = 0;
  // The next password to try on `archive`; empty: none.
  virtual MyCString AskZipPassword(const MyCString& archive) = 0;
  // Messages about the destination, the report or a source.
  virtual void ShowMessage(const MyCString& text, bool error) = 0;
  // The run's closing message with its totals; a window shows the files not restored.
  virtual void ShowFinalMessage(const MyCString& text, bool error, const RecoveryOutcome& outcome) {
    (void)outcome;
    ShowMessage(text, error);
  }
};

class HeadlessRecoveryUi : public RecoveryUi {
 public:
  OverwriteAnswer AskOverwrite(const MyCString& target, bool writeProtected) override;
  MediumAnswer RequestMedium(ArchiveMediumRecord& medium, bool wrongFilesFound, char foundDrive) override;
  bool ChooseMediaPath(const std::vector<MyCString>& rows, int mode, char foundDrive, const MyCString& preset,
                       MyCString& chosen) override;
  MyCString AskZipPassword(const MyCString& archive) override;
  void ShowMessage(const MyCString& text, bool error) override;
  // What was asked or shown, one line each.
  std::vector<std::string> Log() const;

 protected:
  void Note(const std::string& line);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
};
