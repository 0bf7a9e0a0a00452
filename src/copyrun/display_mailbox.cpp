/*
 * Maps named values to registry entries under one key of the current user. The accessors build the
 * full path through ValuePath, and the bit, counter and action methods are built on them. The
 * object holds no state of its own, so what one program writes here another reads through the same
 * value names.
 */
#include "copyrun/display_mailbox.h"

#include "settings/display_key.h"
#include "settings/registry_access.h"

namespace {

MyCString ValuePath(const char* name) { return DisplayMailbox::KeyPath() + "\\" + name; }

MyCString TextLineName(int line) {
  MyCString name;
  name.Format("Textfeld%d", line);
  return name;
}

}  // namespace

MyCString DisplayMailbox::KeyPath() { return kDisplayMailboxKey; }

MyCString DisplayMailbox::SettingsKeyPath() { return "Software\\Talvo\\Chronoarchive\\ChronoDisplay"; }

int DisplayMailbox::GetInt(const char* name, int defaultValue) const {
  return GetRegistryInt(HKEY_CURRENT_USER, ValuePath(name), defaultValue);
}

void DisplayMailbox::SetInt(const char* name, int value) const {
  WriteRegistryInt(HKEY_CURRENT_USER, ValuePath(name), value);
}

MyCString DisplayMailbox::GetText(const char* name) const {
  return GetRegistryString(HKEY_CURRENT_USER, ValuePath(name), "");
}

void DisplayMailbox::SetText(const char* name, const MyCString& text) const {
  WriteRegistryString(HKEY_CURRENT_USER, ValuePath(name), text);
}

void DisplayMailbox::SetBits(const char* name, DWORD bits) const {
  SetInt(name, static_cast<int>(static_cast<DWORD>(GetInt(name)) | bits));
}

void DisplayMailbox::ClearBits(const char* name, DWORD bits) const {
  SetInt(name, static_cast<int>(static_cast<DWORD>(GetInt(name)) & ~bits));
}

// One matching bit is enough when bits holds several.
bool DisplayMailbox::HasBits(const char* name, DWORD bits) const {
  return (static_cast<DWORD>(GetInt(name)) & bits) != 0;
}

// The display may lag one request behind: with AC_Req 5, answers 4 and 5 count as alive and 3 does
// not. Two missing values read as 0 and 0 and also pass.
BOOL DisplayMailbox::IsDisplayAlive() const {
  int request = GetInt("AC_Req");
  int answer = GetInt("AC_Res");
  return request - 1 <= answer && answer <= request;
}

void DisplayMailbox::ClearCounters() const {
  SetText("ProcessedFile", "");
  for (const char* name : {"GSecondsFin", "ASecondsFin", "ASecondsRest", "AnzFilesKat", "AnzFilesProc",
                           "AnzFilesToProc", "AnzErrors"}) {
    // -1 stands for no figure yet, which keeps it apart from a real count of 0.
    SetInt(name, -1);
  }
}

void DisplayMailbox::SetActionText(const MyCString& text, int icon) const {
  SetText("AText", text);
  SetInt("AIcon", icon);
}

void DisplayMailbox::SetActionIcon(int icon) const { SetInt("AIcon", icon); }

void DisplayMailbox::SetTextLine(int line, const MyCString& text) const {
  WriteRegistryString(HKEY_CURRENT_USER, ValuePath(TextLineName(line)), text);
}

MyCString DisplayMailbox::GetTextLine(int line) const {
  return GetRegistryString(HKEY_CURRENT_USER, ValuePath(TextLineName(line)), "");
}
