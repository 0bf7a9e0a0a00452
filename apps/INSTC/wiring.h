#pragma once
// What libINSTC installs before each call of the installer: the time zone.
void WireInstallerLibrary();
