
#include "fileio/ftp/ftp_files.h"
