#pragma once
// The private folders of an archiving run below the program's temporary folder.
#include "base/mycstring.h"

namespace archiving {

// The program's temporary folder + name + a backslash; empty without a temporary folder.
MyCString ProgramTempSubfolder(const char* name);

// "Burn\" below the program's temporary folder: the buffered copies of a CD/DVD medium.
MyCString BurnStagingDirectory();

// "Disk\" below the program's temporary folder: the work copies of lists and databases.
MyCString WorkDirectory();

}  // namespace archiving
