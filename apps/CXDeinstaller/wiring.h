#pragma once
// What CXDeinstaller installs before it asks: the time zone.
void WireDeinstaller();
