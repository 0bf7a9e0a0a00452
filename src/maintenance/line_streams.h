#pragma once
// Line sources and sinks for the database and control-file rewrites: the operations read and
// write whole lines, from files (CInFile, COutFile on local, network and FTP paths) or, in tests
// and benchmarks, from memory.
#include <string>
#include <vector>

#include "fileio/text_files.h"

namespace maintenance {

class LineInput {
 public:
  virtual ~LineInput() = default;
  // FALSE at the end.
  virtual bool Next(std::string& line) = 0;
};

class LineOutput {
 public:
  virtual ~LineOutput() = default;
  virtual void Write(const std::string& line) = 0;
};

class FileLineInput : public LineInput {
 public:
  explicit FileLineInput(CInFile& file) : file_(file) {}
  bool Next(std::string& line) override;

 private:
  CInFile& file_;
  MyCString buffer_;
};

class FileLineOutput : public LineOutput {
 public:
  explicit FileLineOutput(COutFile& file) : file_(file) {}
  void Write(const std::string& line) override { file_.WriteLine(MyCString(line)); }

 private:
  COutFile& file_;
};

class MemoryLineInput : public LineInput {
 public:
  explicit MemoryLineInput(const std::vector<std::string>& lines) : lines_(lines) {}
  bool Next(std::string& line) override {
    if (next_ >= lines_.size()) return false;
    line = lines_[next_++];
    return true;
  }

 private:
  const std::vector<std::string>& lines_;
  size_t next_ = 0;
};

class MemoryLineOutput : public LineOutput {
 public:
  void Write(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Reads a whole text file (CR LF lines); FALSE with the last error when it cannot be opened.
bool ReadAllLines(const MyCString& path, std::vector<std::string>& lines);

}  // namespace maintenance
