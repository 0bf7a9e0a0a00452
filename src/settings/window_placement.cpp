/*
 * Reads and writes window rectangles as text in the store and decides on loading whether a stored
 * one still fits the screen. LoadWindowPlacement first gets the screen size through the registered
 * provider, then checks the stored text against it and falls back to a centred default. The
 * provider is shared state, reached only under ProviderLock.
 */
#include "settings/window_placement.h"

#include "base/missing_hook.h"
#include "base/program_hooks.h"

#include <cstdio>
#include <mutex>

#include "settings/app_context.h"
#include "settings/registry_access.h"

namespace {

std::mutex& ProviderLock() {
  static std::mutex m;
  return m;
}

DesktopSizeProvider& Provider() {
  static DesktopSizeProvider p;
  return p;
}

const ProgramHook kDesktopSizeHook("the desktop size provider", [] {
  std::lock_guard<std::mutex> g(ProviderLock());
  return static_cast<bool>(Provider());
});

void ScreenSize(int* width, int* height) {
  DesktopSizeProvider p;
  {
    // The provider is copied under the lock and called after its release, so a provider that
    // itself takes this non-recursive lock cannot deadlock.
    std::lock_guard<std::mutex> g(ProviderLock());
    p = Provider();
  }
  // The -1 makes a provider that answers true without setting a size fail the range check.
  int w = -1, h = -1;
  if (!p) ReportMissingHook("the desktop size provider", "windows are placed on a 1024 x 800 screen");
  if (!p || !p(&w, &h) || w < 0 || w > 5000 || h < 0 || h > 5000) {
    w = 1024;
    h = 800;
  }
  *width = w;
  *height = h;
}

}  // namespace

void SetDesktopSizeProvider(DesktopSizeProvider provider) {
  std::lock_guard<std::mutex> g(ProviderLock());
  Provider() = std::move(provider);
}

WindowRect LoadWindowPlacement(const MyCString& valueName, int defaultWidth, int defaultHeight, BOOL keepSize) {
  int screenW, screenH;
  ScreenSize(&screenW, &screenH);
  if (defaultWidth < 0 || defaultWidth > 3000) defaultWidth = 701;
  if (defaultHeight < 0 || defaultHeight > 3000) defaultHeight = 510;

  MyCString text;
  if (!App().ignoreWindowPositions) text = GetParSetRegistryString(0, "Format", valueName, "");
  WindowRect r;
  // Catches text after the fourth number: "10,20,300,400x" converts five items, not four, and is
  // refused.
  char tail = 0;
  bool valid = std::sscanf(text, "%d,%d,%d,%d%c", &r.left, &r.top, &r.right, &r.bottom, &tail) == 4 && r.left >= 0 &&
               r.top >= 0 && r.left <= screenW - 200 && r.top <= screenH - 100 && r.right > r.left &&
               r.bottom > r.top;
  if (!valid) {
    // On 1024 x 800 a 701 x 510 window starts at 161,145; a window larger than the screen starts
    // at 0.
    r.left = (screenW - defaultWidth) / 2;
    r.top = (screenH - defaultHeight) / 2;
    if (r.left < 1) r.left = 0;
    if (r.top < 1) r.top = 0;
  }
  if (!valid || keepSize) {
    r.right = r.left + defaultWidth;
    r.bottom = r.top + defaultHeight;
  }
  return r;
}

void SaveWindowPlacement(const WindowRect& normalRect, const MyCString& valueName) {
  MyCString text;
  text.Format("%d,%d,%d,%d", normalRect.left, normalRect.top, normalRect.right, normalRect.bottom);
  WriteParSetRegistryString(0, "Format", valueName, text, FALSE);
}
