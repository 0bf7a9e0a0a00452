#pragma once
// What the reader of a job's backup database keeps between the parts it reads, for the writer:
// the open part and its name, the external-media lines of each part read, the copy-run lines
// and the source path of the part of the backup date, and the format number of the last part.
// The part is opened by the job run before the reader reads it and closed after.
#include <map>
#include <unordered_set>
#include <vector>

#include "base/mycstring.h"
#include "fileio/text_files.h"

class FileRecord;

class DatabaseReaderState {
 public:
  CInFile& File() { return file_; }
  const MyCString& FileName() const { return fileName_; }
  void SetFileName(const MyCString& name) { fileName_ = name; }

  // The external-media lines of `part` as read; null when that part was not read.
  const std::vector<MyCString>* MediaOf(int part) const;
  void SetMedia(int part, std::vector<MyCString> lines) { externalMedia_[part] = std::move(lines); }

  const std::vector<MyCString>& CopyRunLines() const { return copyRunLines_; }
  void SetCopyRunLines(std::vector<MyCString> lines) { copyRunLines_ = std::move(lines); }
  void AddCopyRunLine(const MyCString& line) { copyRunLines_.push_back(line); }

  // "Source Path" of the part last read.
  const MyCString& SourcePath() const { return sourcePath_; }
  void SetSourcePath(const MyCString& path) { sourcePath_ = path; }
  int FormatNumber() const { return formatNumber_; }
  void SetFormatNumber(int number) { formatNumber_ = number; }

  // The main part's lines left out whole (damaged), and the entries read after such a line at a
  // level deeper than 0 before the next one at level 0: their folder may have come from the
  // line left out. A copy of the part kept in a date directory settles both.
  struct DoubtfulEntry {
    FileRecord* record;
    MyCString path;
    int firstVersion;  // the versions the line gave the record
    int versions;
  };
  int DroppedLines() const { return droppedLines_; }
  std::vector<DoubtfulEntry>& DoubtfulEntries() { return doubtful_; }
  void NoteDroppedLines(int count) { droppedLines_ += count; }
  // The records of the main part's lines that lost a version to damage.
  void NoteDamagedEntry(const FileRecord* record) { damagedEntries_.insert(record); }
  bool IsDamagedEntry(const FileRecord* record) const { return damagedEntries_.count(record) != 0; }
  bool AnyDamage() const { return droppedLines_ > 0 || !damagedEntries_.empty(); }
  void ClearDroppedLines() {
    droppedLines_ = 0;
    doubtful_.clear();
    damagedEntries_.clear();
  }

 private:
  CInFile file_;
  MyCString fileName_;
  std::map<int, std::vector<MyCString>> externalMedia_;
  std::vector<MyCString> copyRunLines_;
  MyCString sourcePath_;
  int formatNumber_ = -1;
  int droppedLines_ = 0;
  std::vector<DoubtfulEntry> doubtful_;
  std::unordered_set<const FileRecord*> damagedEntries_;
};
