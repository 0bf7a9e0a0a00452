// Reaches a server through the FTP layer itself.
#include "fileio/ftp/ftp_connections.h"
