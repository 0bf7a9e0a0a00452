/*
 * Keeps the primary-backup lines of each destination in memory for one archiving run and writes
 * back the ones that changed. PrimaryBackupLines reads a section on first request and hands out a
 * pointer to its live list, which the run then edits. RunFinished compares each list with its copy
 * as read, rewrites the differing ones and empties the cache, which ends the life of those
 * pointers.
 */
#include "archiving_ui/destination_lines_browser.h"

#include "base/path_strings.h"
#include "browser/primary_backups_rewrite.h"
#include "catalog/primary_backup_section.h"

CStringList* DestinationLinesBrowser::PrimaryBackupLines(const MyCString& destPath) {
  // With the trailing backslash stripped, both spellings of a folder share one section.
  const std::string key = GetWithoutTrailingBackslash(destPath).str();
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = lines_.find(key);
  if (found != lines_.end()) return &found->second->lines;
  auto section = std::make_unique<Section>();
  // A failed read is not cached, so the next call tries again.
  if (!ReadPrimaryBackupSection(destPath, section->lines)) return nullptr;
  for (POSITION p = section->lines.GetHeadPosition(); p;) section->read.push_back(section->lines.GetNext(p));
  return &(lines_[key] = std::move(section))->lines;
}

void DestinationLinesBrowser::RegisterArchivedMedium(std::unique_ptr<ArchiveMediumRecord> medium,
                                                     const std::vector<archiving::ArchivedJob>&) {
  if (!medium) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (medium->Index > media_) media_ = medium->Index;
}

void DestinationLinesBrowser::RunFinished(bool) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A medium that failed has its lines back as read, so only completed media change a section.
  const std::atomic<bool> noAbort{false};
  for (const auto& [dest, section] : lines_) {
    std::vector<MyCString> now;
    for (POSITION p = section->lines.GetHeadPosition(); p;) now.push_back(section->lines.GetNext(p));
    if (now == section->read) continue;
    SourcePathIndexRecord node;
    node.DataBaseDir = MyCString(dest.c_str());
    for (const MyCString& line : now) node.PrimaryBackupLines.AddTail(line);
    RewritePrimaryBackups(node, noAbort);
  }
  lines_.clear();
}
