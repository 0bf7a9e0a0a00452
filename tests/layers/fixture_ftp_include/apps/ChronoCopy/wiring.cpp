// The program loads the connection table.
#include "fileio/ftp/ftp_connections.h"
