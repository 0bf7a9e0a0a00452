#include "shell_ui/main_window_requests.h"

#include "interop/companion.h"
#include "platform/ipc/ipc.h"
#include "platform/ui/messages.h"
#include "shell/single_instance.h"
#include "shell/startup_options.h"

int MainWindowRequests::ArchiveHandling() const { return options_.archiveHandling; }

LRESULT MainWindowRequests::OnRequest(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kConfigInstanceRequest:
      if (static_cast<int>(wParam) != options_.parSet) return kConfigOtherSetReply;
      view_.ShowMainWindow();
      return kConfigInstanceReply;
    case kConfigPageRequest:
      if (lParam != kConfigRequestValue) return kConfigRefused;
      return PageQuery(wParam);
    case kConfigReloadJobPathsRequest:
      // The low four bits are free.
      if ((lParam & ~LPARAM{0xF}) != kConfigReloadJobPathsValue) return kConfigRefused;
      view_.ReloadJobPaths();
      view_.ReloadBrowserData();
      return kConfigCommonReply;
    case kConfigArchiveHandlingRequest: return ArchiveHandlingRequest(lParam);
    case kConfigBrowserReloadRequest:
      if (lParam != kConfigRequestValue) return kConfigRefused;
      view_.ReloadBrowserData();
      return kConfigCommonReply;
    case kConfigAliveRequest:
    case kConfigAliveRequest2: return lParam == kConfigRequestValue ? kConfigCommonReply : kConfigRefused;
    case kConfigStoredVolumeRequest:
      if (lParam != kConfigRequestValue) return kConfigRefused;
      // After the answer: the computation may first make the browser.
      view_.AfterReply([this] { view_.RequestStoredVolume(); });
      return kConfigCommonReply;
    case kConfigQuitRequest:
      if (lParam != kConfigRequestValue) return kConfigRefused;
      // After the answer: the loop that ends must not be the one that delivers the request.
      view_.AfterReply([this] { view_.Quit(); });
      return kConfigCommonReply;
    case kConfigExclusionsRequest:
      if (lParam != kConfigExclusionsValue) return kConfigRefused;
      view_.ArmTimer(kExclusionsTimer, 2000);
      return kConfigCommonReply;
    case kConfigReloadRequest:
      if (lParam != kConfigReloadRequestValue) return kConfigRefused;
      view_.ArmTimer(kReloadTimer, 200);
      return kConfigCommonReply;
    case platform::ipc::kShowWindowRequest:
      if (static_cast<int>(wParam) != platform::ipc::SW_MINIMIZE || !view_.MinimizeShownPage()) view_.ShowMainWindow();
      return 0;
    case WM_COMMAND:
      if ((wParam & 0xFFFF) == kShutdownCommand) view_.AfterReply([this] { view_.Shutdown(); });
      return 0;
    default: return kConfigRefused;
  }
}

LRESULT MainWindowRequests::PageQuery(WPARAM wParam) {
  LRESULT index = view_.ShownPageIndex();
  if (view_.BrowserShown()) index += kBrowserOpenFlag;
  // A start with /B wants the browser in front of the window the instance request showed, also
  // when the browser was open already (the starting program cannot reach it by its title here).
  if (wParam != 0)
    view_.AfterReply([this] { view_.ShowBrowser(); });
  else
    view_.ShowMainWindow();
  return index;
}

LRESULT MainWindowRequests::ArchiveHandlingRequest(LPARAM lParam) {
  if (lParam != kConfigArchiveMessageRequest && lParam != kConfigArchiveRunRequest) return kConfigRefused;
  options_.archiveHandling = lParam == kConfigArchiveMessageRequest ? kArchHandlingMessage : kArchHandlingRun;
  // An archiving page that exists is told; one made now takes the request at its start.
  if (!view_.TellArchivingPage(options_.archiveHandling)) view_.AfterReply([this] { view_.ShowArchivingPage(); });
  return kConfigCommonReply;
}
