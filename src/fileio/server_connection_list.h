#pragma once
// The configured server connections as the windows list them.
#include <vector>

#include "base/mycstring.h"

struct ServerConnectionEntry {
  int number = 0;     // the connection number that paths carry (FTP01: is 1)
  MyCString shown;    // the connection's name, or its address when it has none
};

// The configured connections in the order of their numbers.
std::vector<ServerConnectionEntry> ServerConnectionList();
