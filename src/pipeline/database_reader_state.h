#pragma once
// What the reader of a job's backup database keeps between the parts it reads, for the writer:
// the open part and its name, the external-media lines of each part read, the copy-run lines
// and the source path of the part of the backup date, and the format number of the last part.
// The part is opened by the job run before the reader reads it and closed after.
#include <map>
#include <vector>

#include "base/mycstring.h"
#include "fileio/text_files.h"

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

 private:
  CInFile file_;
  MyCString fileName_;
  std::map<int, std::vector<MyCString>> externalMedia_;
  std::vector<MyCString> copyRunLines_;
  MyCString sourcePath_;
  int formatNumber_ = -1;
};
