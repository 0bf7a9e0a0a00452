#pragma once
// A desktop (Xvfb with openbox, ui/xvfb_session.h) for an ordinary user's programs
// (support/ordinary_user.h): what the user starts opens its windows there, and ends before the
// desktop stops.
#include <string>

#include "support/ordinary_user.h"
#include "ui/xvfb_session.h"

namespace ui_test {

struct UserDesktop {
  // Starts the display and points the user's programs at it. False when the road cannot run
  // here (a tool or the ordinary user is missing: `skip` says why, the test skips) or when the
  // display did not start (`error`).
  bool Start(std::string* skip, std::string* error) {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) {
      *skip = missing + " is not installed (scripts/install-deps)";
      return false;
    }
    if (!user.Ready()) {
      *skip = user.Why();
      return false;
    }
    if (!session.Start({}, error)) return false;
    user.ShowOn(session.Display());
    return true;
  }

  XvfbSession session;
  // Declared after the session: the user's programs end before the display goes.
  OrdinaryUser user;
};

}  // namespace ui_test
