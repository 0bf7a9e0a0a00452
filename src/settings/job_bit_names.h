#pragma once
// Names of the job bit masks in DynData: one double word of job bits per 32 jobs; group 0 has
// the plain name, later groups the name followed by the group number.
#include "base/mycstring.h"

MyCString GetPathBitsNotActiveName(int group);
MyCString GetPathBitsForceActiveName(int group);
MyCString GetPathBitsFBName(int group);
MyCString GetPathBitsNoFBName(int group);
