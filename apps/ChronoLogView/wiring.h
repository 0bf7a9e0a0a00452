#pragma once
// What ChronoLogView installs before its window runs: the time zone.
void WireLogViewer();
