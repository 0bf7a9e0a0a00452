// The private folders of an archiving run: work copies of lists and databases, buffered disc files.
#include "archiving/work_folders.h"

#include "base/path_strings.h"
#include "fileio/temp_directory.h"

namespace archiving {

MyCString ProgramTempSubfolder(const char* name) {
  MyCString temp = ProgramTempDirectory();
  if (temp.IsEmpty()) return temp;
  AppendBackslashIfMissing(temp);
  return temp + name + "\\";
}

MyCString WorkDirectory() { return ProgramTempSubfolder("Disk"); }

MyCString BurnStagingDirectory() { return ProgramTempSubfolder("Burn"); }

}  // namespace archiving
