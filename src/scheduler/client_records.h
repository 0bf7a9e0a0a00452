#pragma once
// The client computers of the communication server. Every client that authenticated once has
// an entry in the global list of parameter set 0 ("Clients\ClientBase%03d", its name in
// Name_TCPIP) and a record in the parameter set it asked for ("Clients\ClientPar%03d":
// ClientFlags 0x1 in use, 0x2 may send its configuration back; BaseIdx, the entry's number;
// LastAccess; ActivePaths.., one bit per job sent to it). Both lists run from 000 without gaps.
#include "base/mycstring.h"

class SchedulerHost;

MyCString GetClientBaseKeyName(int number);  // "Clients\ClientBase%03d"
MyCString GetClientParKeyName(int number);   // "Clients\ClientPar%03d"
MyCString GetActivePathsName(int group);     // "ActivePaths", then "ActivePaths1", ...

// A client name is data kept in the registry: 1 to 63 characters, no control character.
bool IsValidClientName(const MyCString& name);

// The number of the client's record in `parSet`; a name seen for the first time (letter case
// ignored) is entered into the global list and gets a record, and the display program is told
// (command 110 + parSet). -1 when the lists are full or cannot be written.
int FindOrCreateClient(int parSet, const MyCString& name, SchedulerHost& host);
// Stores the time of the client's last accepted request.
void UpdateClientLastAccess(int parSet, int record);
// Numbers the jobs chosen for the record 0, 1, 2 ... (SentToClientKey%03d) and removes the
// number from every other job.
void NumberJobsForClient(int parSet, int record);
