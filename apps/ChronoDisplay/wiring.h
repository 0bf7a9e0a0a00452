#pragma once
// What ChronoDisplay installs before it runs: the time zone.
void WireDisplayProgram();
