#include "fileio/ftp/ftp_connections.h"
