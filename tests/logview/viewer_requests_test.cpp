/*
 * Checks which messages the viewer takes as requests and which keys give a command. A request
 * counts only with the guard value: reload accepts it in either parameter, quit in wParam alone. A
 * request that is taken answers kViewerReply and a refused one 0, so the sender can tell the two
 * apart.
 */
#include <gtest/gtest.h>

#include "interop/window_messages.h"
#include "logview/viewer_requests.h"

namespace {

TEST(ViewerRequests, GuardDecidesWhatIsTaken) {
  const WPARAM g = static_cast<WPARAM>(kViewerRequestGuard);
  const struct {
    const char* what;
    UINT message;
    WPARAM w;
    LPARAM l;
    ViewerRequest request;
  } cases[] = {
      {"reload with the guard in lParam", kViewerReloadRequest, 0, kViewerRequestGuard, ViewerRequest::kReload},
      {"reload with the guard in wParam", kViewerReloadRequest, g, 0, ViewerRequest::kReload},
      {"reload with another value", kViewerReloadRequest, 0, kViewerRequestGuard + 1, ViewerRequest::kNone},
      {"reload without a value", kViewerReloadRequest, 0, 0, ViewerRequest::kNone},
      {"quit with the guard in wParam", kViewerQuitRequest, g, 0, ViewerRequest::kQuit},
      {"quit with the guard in lParam only", kViewerQuitRequest, 0, kViewerRequestGuard, ViewerRequest::kNone},
      {"quit with another value", kViewerQuitRequest, g + 1, 0, ViewerRequest::kNone},
      {"another message with the guard", kViewerQuitRequest + 1, g, kViewerRequestGuard, ViewerRequest::kNone},
  };
  for (const auto& c : cases) {
    const ViewerRequestAnswer answer = AnswerViewerRequest(c.message, c.w, c.l);
    EXPECT_EQ(answer.request, c.request) << c.what;
    EXPECT_EQ(answer.reply, c.request == ViewerRequest::kNone ? 0 : kViewerReply) << c.what;
  }
  // Pins the message numbers, because a sender in another process must use the same ones as the
  // viewer.
  EXPECT_EQ(kViewerReloadRequest, 1038u);
  EXPECT_EQ(kViewerQuitRequest, 1039u);
}

}  // namespace

#include "logview/viewer_commands.h"

namespace {

// Control and shift must both match exactly, and 0 means no command. F3 alone opens the search and
// with Ctrl finds the next match, while F5 updates only without Ctrl.
TEST(ViewerAccelerators, Table128) {
  constexpr UINT kF3 = 0x72, kF4 = 0x73, kF5 = 0x74, kInsert = 0x2D;
  const struct {
    UINT key;
    bool control, shift;
    UINT command;
  } cases[] = {
      {'C', true, false, ID_VIEWER_COPY},     {kInsert, true, false, ID_VIEWER_COPY},
      {'F', true, false, ID_VIEWER_FIND},     {kF3, false, false, ID_VIEWER_FIND},
      {kF3, true, false, ID_VIEWER_FIND_NEXT}, {'P', true, false, ID_VIEWER_PRINT},
      {kF4, true, false, ID_VIEWER_CLOSE},    {kF5, false, false, ID_VIEWER_UPDATE},
      {'C', false, false, 0},                 {'C', true, true, 0},  // Ctrl+Shift+C is no copy
      {'V', true, false, 0},                  {kF5, true, false, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ViewerAccelerator(c.key, c.control, c.shift), c.command) << c.key;
}

}  // namespace
