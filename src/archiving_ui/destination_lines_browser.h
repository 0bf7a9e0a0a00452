#pragma once
// The browser's side of an archiving run where the program has no version index to offer: the
// primary-backup lines come from each destination's newest database part, and what the run
// hands back (the archived days, the finished medium) is only counted. The run itself still
// writes the archived markers and lists of the destinations. Nobody else writes the lines the
// run marked: at the end of the run each changed section goes back into its database part, so
// a later run leaves the archived days and the copy program counts them as archived; the next
// run reads the parts afresh.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "archiving/archiving_ports.h"

class DestinationLinesBrowser : public archiving::ArchiveBrowser {
 public:
  CStringList* PrimaryBackupLines(const MyCString& destPath) override;
  int LastMediumIndex() override { return media_; }
  void RecordArchivedDay(SourcePathRecord&, const TimeValue&, const CHashStringList*, const IntArray*) override {}
  void RegisterArchivedMedium(std::unique_ptr<ArchiveMediumRecord> medium,
                              const std::vector<archiving::ArchivedJob>& jobs) override;
  void RunFinished(bool withoutError) override;

 private:
  struct Section {
    std::vector<MyCString> read;  // as the part held them
    CStringList lines;            // as the run changes them
  };
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Section>> lines_;
  int media_ = 0;
};
