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
  EXPECT_EQ(kViewerReloadRequest, 1038u);
  EXPECT_EQ(kViewerQuitRequest, 1039u);
}

}  // namespace
