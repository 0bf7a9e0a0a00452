#pragma once
// The display program's mailbox key: one key for every parameter set and for the portable form
// too, since the one display program of a user serves them all. The registry access layer never
// turns it into the portable twin.
constexpr const char* kDisplayMailboxKey = "Software\\Talvo\\Chronoarchive\\Display";
// Its values that other programs write as full key paths.
constexpr const char* kDisplayCommandPath = "Software\\Talvo\\Chronoarchive\\Display\\Command";
constexpr const char* kDisplayDeleteRunningPath = "Software\\Talvo\\Chronoarchive\\Display\\DeleteRunning";
