#pragma once
// What ChronoDisplay installs before it runs: the time zone, and the stored FTP passwords (the file
// layer it links reaches FTP paths).
void WireDisplayProgram();
