#pragma once
// Chronoarchive --take-disk <folder>: a fixed disk replaced on purpose becomes the disk of the
// destinations on it. A run refuses a disk other than the one its destination lay on at its last
// good run, and its message names this command; it runs without windows and ends.
#include <cstdio>
#include <string>
#include <vector>

// The command line asks for it.
bool IsTakeDiskCommand(const std::vector<std::string>& arguments);
// Takes the disk now mounted for the folder (a Linux path, or the drive form) and says so on
// `out`, or why not on `err`. Exit status 0 when taken, 1 when not, 2 for a wrong command line.
int RunTakeDiskCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);
