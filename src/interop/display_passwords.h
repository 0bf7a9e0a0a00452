#pragma once
// The messages by which the configuration program hands recovery passwords to the display
// program, which keeps them until the user logs out, and fetches them back at its next start.
// Each carries the sender's parameter set as wParam and the request tag as lParam; the display
// program answers acknowledge or refuse. The passwords travel in DynData\PtR (to the display
// program) and DynData\PfR (back) of parameter set 0, in their stored text form.
#include "platform/errors/wintypes.h"

constexpr UINT kDisplayTakePassword = 1042;    // a password waits in PtR: take it, empty PtR
constexpr UINT kDisplayForgetPasswords = 1043;  // forget every password kept
constexpr UINT kDisplayFirstPassword = 1044;    // put the first kept password into PfR
constexpr UINT kDisplayNextPassword = 1045;     // put the next kept password into PfR

constexpr LPARAM kPasswordRequestTag = 0x43585057;       // "CXPW"
constexpr LRESULT kPasswordAcknowledge = 0x43585041;     // "CXPA"
constexpr LRESULT kPasswordRefuse = 0x43585052;          // "CXPR"

// The mailbox values below DynData of parameter set 0.
constexpr const char* kPasswordToDisplay = "PtR";
constexpr const char* kPasswordFromDisplay = "PfR";
