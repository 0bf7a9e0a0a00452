#include "fileio/ftp/ftp_file_layer.h"
