/*
 * Keeps two maps in step, handle to object and object to handle, so that either can be looked up
 * without a search through the other. Registering, rebinding and unregistering change both maps
 * under one lock hold, so no reader sees half a change. An unknown handle is ignored or answered
 * with null.
 */
#include "platform/ui/window_table.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace platform::ui {
namespace {

struct WindowTable {
  std::mutex lock;
  // Handles count up by 4: 0x10000, 0x10004, 0x10008. Rising keys also make the map's order the
  // order of registration, which LiveWindows gives back.
  std::uintptr_t next = 0x10000;
  std::map<HWND, CWnd*> windows;
  std::map<const void*, HWND> handles;
};

WindowTable& windowTable() {
  static WindowTable* t = new WindowTable;  // outlives every window, including static ones
  return *t;
}

}  // namespace

HWND RegisterWindow(CWnd* wnd) {
  WindowTable& t = windowTable();
  std::lock_guard<std::mutex> guard(t.lock);
  HWND hwnd = reinterpret_cast<HWND>(t.next);
  t.next += 4;
  t.windows[hwnd] = wnd;
  t.handles[wnd] = hwnd;
  return hwnd;
}

void UnregisterWindow(HWND hwnd) {
  WindowTable& t = windowTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.windows.find(hwnd);
  if (it == t.windows.end()) return;
  t.handles.erase(it->second);
  t.windows.erase(it);
}

void RebindWindow(HWND hwnd, CWnd* wnd) {
  WindowTable& t = windowTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.windows.find(hwnd);
  if (it == t.windows.end()) return;
  // Without this the former object would still be found by HandleOfWindow.
  t.handles.erase(it->second);
  it->second = wnd;
  t.handles[wnd] = hwnd;
}

CWnd* LookupWindow(HWND hwnd) {
  WindowTable& t = windowTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.windows.find(hwnd);
  return it == t.windows.end() ? nullptr : it->second;
}

HWND HandleOfWindow(const void* wnd) {
  WindowTable& t = windowTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.handles.find(wnd);
  return it == t.handles.end() ? nullptr : it->second;
}

std::vector<CWnd*> LiveWindows() {
  WindowTable& t = windowTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::vector<CWnd*> out;
  for (const auto& [hwnd, wnd] : t.windows) out.push_back(wnd);
  return out;
}

}  // namespace platform::ui
