// The names found in a destination: each input line names a file (a TAB and its content may
// follow); the folder is then searched for date directories and database parts as every
// program does.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/date_texts.h"
#include "catalog/database_lines.h"
#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::EmptyFolder("dest");
  const std::string folder = fuzz::Folder() + "/dest";
  std::istringstream lines(fuzz::Text(data, size));
  std::string line;
  for (int n = 0; n < 16 && std::getline(lines, line); ++n) {
    const size_t tab = line.find('\t');
    std::string name = line.substr(0, tab);
    const std::string content = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    IsDateDirName(MyCString(name.c_str()));
    ParseDateFromPath(MyCString(name.c_str()));
    MatchesLocalDBPathPattern(MyCString(name.c_str()), MyCString(content.c_str()));
    // Only a plain name becomes a file; a trailing '/' makes a folder (a date directory).
    const bool folderWanted = !name.empty() && name.back() == '/';
    if (folderWanted) name.pop_back();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) continue;
    std::error_code ec;
    if (folderWanted) {
      fs::create_directories(folder + "/" + name, ec);
      std::ofstream(folder + "/" + name + "/" + kZipDataBaseCopyName, std::ios::binary) << content;
    } else {
      std::ofstream(folder + "/" + name, std::ios::binary) << content;
    }
    if (!folderWanted) IsDataBaseFileComplete(fuzz::DriveForm(folder + "/" + name));
    else GetDateDirInfoFile(fuzz::DriveForm(folder + "/" + name) + "\\");
  }
  ResetDataBaseSearchMemory();
  const MyCString dest = fuzz::DriveForm(folder) + "\\";
  int part = -1;
  BOOL zip = TRUE;
  GetDataBaseFilePath(dest, part, zip);
  for (int p : {4, 5}) FindDataBasePartFile(dest, p, TRUE);
  GetSourcePathFromFile(dest);
  return 0;
}
