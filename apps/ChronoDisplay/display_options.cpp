/*
 * Builds the display program's options in layers and picks the configured answer to a question.
 * ParseDisplayOptions takes the values already in the structure as fallbacks for the settings key,
 * then lets the arguments overwrite the result from left to right, so the last of several settings
 * for one option wins. AnswerFor later maps a question's flags to one of the four answers.
 */
#include "display_options.h"

#include <cstdlib>

#include "copyrun/display_mailbox.h"
#include "settings/registry_access.h"

const char* const kDisplayUsage =
    "usage: ChronoDisplay [--pause | --resume | --abort | --shutdown] [--terminal]\n"
    "                     [--details] [--answer-ok N] [--answer-okcancel N] [--answer-yesno N]\n"
    "                     [--answer-other N] [--idle-seconds N] [--log FILE]\n";

namespace {

MyCString SettingPath(const char* name) { return DisplayMailbox::SettingsKeyPath() + "\\" + name; }

int Setting(const char* name, int defaultValue) {
  return GetRegistryInt(HKEY_CURRENT_USER, SettingPath(name), defaultValue);
}

bool ParseNumber(const std::string& text, int* value) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // end points at the first character strtol did not take: "60" leaves it on the terminator and
  // passes, "60s" leaves it on the s and fails. Empty text also ends on the terminator, hence its
  // own test.
  if (text.empty() || *end != '\0') return false;
  *value = static_cast<int>(v);
  return true;
}

}  // namespace

bool ParseDisplayOptions(const std::vector<std::string>& args, DisplayOptions* o, std::string* error) {
  o->answerOk = Setting("AnswerOK", o->answerOk);
  o->answerOkCancel = Setting("AnswerOKCancel", o->answerOkCancel);
  o->answerYesNo = Setting("AnswerYesNo", o->answerYesNo);
  o->answerOther = Setting("AnswerOther", o->answerOther);
  o->idleSeconds = Setting("IdleSeconds", o->idleSeconds);
  o->logFile = GetRegistryString(HKEY_CURRENT_USER, SettingPath("LogFile"), o->logFile.c_str()).str();

  struct NumberOption {
    const char* name;
    int* target;
  };
  const NumberOption numbers[] = {{"--answer-ok", &o->answerOk},       {"--answer-okcancel", &o->answerOkCancel},
                                  {"--answer-yesno", &o->answerYesNo}, {"--answer-other", &o->answerOther},
                                  {"--idle-seconds", &o->idleSeconds}};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--pause") {
      o->control = DisplayControl::Pause;
    } else if (a == "--resume") {
      o->control = DisplayControl::Resume;
    } else if (a == "--abort") {
      o->control = DisplayControl::Abort;
    } else if (a == "--shutdown") {
      o->shutdown = true;
    } else if (a == "--terminal") {
      o->terminal = true;
    } else if (a == "--details") {
      o->details = true;
    } else if (a == "--log" && i + 1 < args.size()) {
      // A --log without a value after it fails the condition above and ends as a bad argument.
      o->logFile = args[++i];
    } else {
      bool known = false;
      for (const NumberOption& n : numbers) {
        if (a != n.name) continue;
        // With "--answer-ok 1" at i = 0, the 1 goes to answerOk and the loop continues at i = 2. A
        // missing or non-numeric value leaves known false, and the error names the option, since a
        // still refers to it.
        known = i + 1 < args.size() && ParseNumber(args[i + 1], n.target);
        ++i;
        break;
      }
      if (!known) {
        *error = "bad argument: " + a;
        return false;
      }
    }
  }
  return true;
}

int AnswerFor(const DisplayOptions& o, unsigned flags) {
  // The low four bits hold the button set; icon and default-button bits are masked off, so 0x24
  // gives 4, a Yes/No question.
  switch (flags & 0xF) {
    case 0:
      return o.answerOk;
    case 1:
      return o.answerOkCancel;
    case 4:
      return o.answerYesNo;
    default:
      return o.answerOther;
  }
}
