// A program file other than the wiring.
#include "fileio/ftp/ftp_paths.h"
