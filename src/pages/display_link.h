#pragma once
// How the password manager reaches the display program: find its window (starting the program
// once when it is missing) and send it one of the password messages. The window must belong to
// the same user and be the display program of this program's own folder; any other endpoint
// under its title gets no password.
#include <string>

#include "interop/window_messages.h"
#include "platform/errors/wintypes.h"

namespace pages {

class DisplayLink {
 public:
  virtual ~DisplayLink() = default;
  // Makes sure a display window is known; false when there is none (then event 203 was written
  // once the start attempt failed).
  virtual bool Ensure() = 0;
  // Whether a display window is known now (without a start attempt).
  virtual bool Known() = 0;
  // Sends `msg` with the parameter set and the request tag; the answer, or one of the send
  // failures of SendMessageWithTimeout (kSendWindowNotValid when no window is known).
  virtual LRESULT Send(UINT msg) = 0;
};

// The display program's window "Chronoarchive Copy", answered by ChronoDisplay of
// `programFolder` (a Linux path; the running program's folder by default).
class DisplayWindowLink : public DisplayLink {
 public:
  explicit DisplayWindowLink(std::string programFolder = std::string());
  bool Ensure() override;
  bool Known() override;
  LRESULT Send(UINT msg) override;

 private:
  // The window titled "Chronoarchive Copy" when it is the program folder's display program.
  WindowObject FindTrusted();

  std::string folder_;
  WindowObject window_;
  bool startTried_ = false;
};

}  // namespace pages
