#pragma once
// What ChronoLogView installs before its window runs: the time zone, and the stored FTP passwords
// (a log on an FTP server is read through the file layer).
void WireLogViewer();
