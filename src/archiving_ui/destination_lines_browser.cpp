#include "archiving_ui/destination_lines_browser.h"

#include "base/path_strings.h"
#include "catalog/primary_backup_section.h"

CStringList* DestinationLinesBrowser::PrimaryBackupLines(const MyCString& destPath) {
  const std::string key = GetWithoutTrailingBackslash(destPath).str();
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = lines_.find(key);
  if (found != lines_.end()) return found->second.get();
  auto list = std::make_unique<CStringList>();
  if (!ReadPrimaryBackupSection(destPath, *list)) return nullptr;
  return (lines_[key] = std::move(list)).get();
}

void DestinationLinesBrowser::RegisterArchivedMedium(std::unique_ptr<ArchiveMediumRecord> medium,
                                                     const std::vector<archiving::ArchivedJob>&) {
  if (!medium) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (medium->Index > media_) media_ = medium->Index;
}
