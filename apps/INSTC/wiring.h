#pragma once
// What libINSTC installs before each call of the installer: the time zone, and the stored FTP
// passwords (the file layer it links reaches FTP paths).
void WireInstallerLibrary();
