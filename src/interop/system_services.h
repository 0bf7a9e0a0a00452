#pragma once
// Services of the operating system that several programs need: the account identifier of the
// user for event-log entries, the entries themselves under the product's event source, the
// weekday test of schedules, and opening an address in the desktop's browser.
#include <string>

#include "base/mycstring.h"
#include "base/date_time.h"

class CWnd;

// The identifier of an account as text ("S-1-22-1-<uid>"). Only the local computer can be
// asked: a computer name fails with ERROR_NOT_SUPPORTED. FALSE and an empty identifier
// when the account is unknown.
BOOL GetAccountSid(LPCTSTR computerName, LPCTSTR accountName, std::string* sid);
// With `queryName` the user name is first set to the running user's; the domain is the local
// computer's name.
BOOL GetUserAccountSid(MyCString& userName, MyCString& domain, std::string* sid, BOOL queryName);

// The user identifier written with every event-log entry of this program (empty: none).
// Each program sets it once at start from GetUserAccountSid or GetAccountSid.
void SetEventLogUserSid(const std::string& sid);
std::string EventLogUserSid();

// One entry under the event source "Chronoarchive": type 1 error, 2 warning, 4 information;
// absent strings (null) only at the end.
void ReportEventLog(WORD type, DWORD eventId, LPCTSTR s1 = nullptr, LPCTSTR s2 = nullptr, LPCTSTR s3 = nullptr,
                    LPCTSTR s4 = nullptr, LPCTSTR s5 = nullptr);

// Opens an http or https address in the desktop's browser (the URL opener, xdg-open by
// default, with the address as one argument). Without an opener: message 6000; a start that
// fails or an address of another kind: message 6001 with the command and the error code.
void OpenUrlInBrowser(const MyCString& address, CWnd* parent);

// The machine's own commands that end the session (HKLM Settings\SessionLogOffCommand,
// SessionShutdownCommand, SessionPowerOffCommand, SessionRebootCommand: blank-separated words,
// double quotes group); an empty or missing one keeps the default.
void LoadMachineSessionCommands();

// The start type of the scheduler service: automatic (with the user's session) or on demand.
// A missing unit changes nothing and returns FALSE; any other failure also writes event 209.
BOOL SetServiceStartType(BOOL automatic);

// Weekday set: 0x01 Monday ... 0x20 Saturday, 0x40 Sunday.
BOOL IsWeekdaySelected(int weekDays, const TimeValue& date);
