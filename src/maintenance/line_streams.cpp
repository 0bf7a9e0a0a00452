/*
 * Reads text files line by line, singly or into a vector emptied first, so that a failed open
 * leaves no old lines behind.
 */
#include "maintenance/line_streams.h"

namespace maintenance {

bool FileLineInput::Next(std::string& line) {
  if (file_.m_bEOF) return false;
  file_.ReadLine(buffer_);
  line = buffer_.str();
  return true;
}

bool ReadAllLines(const MyCString& path, std::vector<std::string>& lines) {
  lines.clear();
  CInFile in;
  if (!in.Init(path)) return false;
  FileLineInput input(in);
  std::string line;
  while (input.Next(line)) lines.push_back(line);
  in.Close();
  return true;
}

}  // namespace maintenance
