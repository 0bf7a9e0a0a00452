#pragma once
// What CXDeinstaller installs before it asks: the time zone, and the stored FTP passwords (the file
// layer it links reaches FTP paths).
void WireDeinstaller();
