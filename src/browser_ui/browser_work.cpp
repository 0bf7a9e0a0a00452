/*
 * Wires the browser's shared parts to its two views and hands computed archive volumes to the
 * window thread.
 */
#include "browser_ui/browser_work.h"

BrowserWork::BrowserWork(BrowserHost& host, std::unique_ptr<BrowserRequestsView> requests,
                         std::unique_ptr<BrowserOperationsView> operations)
    : state_(host),
      requestsView_(std::move(requests)),
      requests_(*requestsView_),
      operationsView_(std::move(operations)),
      operations_(state_, *operationsView_),
      engines_(index_, state_, requests_) {}

void BrowserWork::ArchiveVolumeChanged(long long kilobytes) {
  // The flag goes up before the request, so ArchiveVolumeKB already answers when the notice runs.
  volumeComputed_ = true;
  requests_.RunOnWindow([this, kilobytes] {
    if (volumeNotice_) volumeNotice_(kilobytes);
  });
}
