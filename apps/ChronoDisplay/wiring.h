#pragma once
// What ChronoDisplay installs before it runs: the time zone, the stored FTP passwords (the file
// layer it links reaches FTP paths), and the user's account for its event-log entries.
void WireDisplayProgram();
