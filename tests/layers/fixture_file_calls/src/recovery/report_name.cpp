#include <string>
// Names the file for the system itself.
bool Name(std::string* out) { return platform::ToLinuxPath("C:\\a", out); }
