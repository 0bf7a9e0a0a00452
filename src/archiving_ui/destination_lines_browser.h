#pragma once
// The browser's side of an archiving run where the program has no version index to offer: the
// primary-backup lines come from each destination's newest database part, and what the run
// hands back (the archived days, the finished medium) is only counted. The run itself still
// writes the archived markers and lists of the destinations.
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

 private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<CStringList>> lines_;
  int media_ = 0;
};
