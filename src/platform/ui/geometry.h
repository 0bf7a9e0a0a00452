/*
 * Plain structs hold the coordinates, and the classes derived from them add only constructors and
 * arithmetic, no data, so the address of a CRect passes where an LPCRECT is expected. Two
 * coordinates can travel in one LPARAM: MAKELPARAM packs their low 16 bits and the CPoint
 * constructor unpacks them with their signs. Nothing here sorts or checks edges, so a rectangle
 * may be inverted and have a negative width or height.
 */
#pragma once
// Points, sizes, rectangles and colours in the window layer's terms: integer logical pixels,
// rectangles with exclusive right and bottom edges, colours as 0x00BBGGRR.
#include <cstdint>

#include "platform/errors/wintypes.h"

struct POINT {
  LONG x = 0;
  LONG y = 0;
};
struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};
using LPPOINT = POINT*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;

class CPoint : public POINT {
 public:
  CPoint() = default;
  CPoint(int x0, int y0) { x = x0; y = y0; }
  CPoint(const POINT& p) : POINT(p) {}
  // The packed form of mouse messages: x in the low word, y in the high word (both signed).
  explicit CPoint(LPARAM packed) {
    // The 16-bit cast restores the sign: a low word of 0xFFFF becomes -1. Coordinates outside
    // -32768 to 32767 do not survive the packing.
    x = static_cast<std::int16_t>(packed & 0xFFFF);
    y = static_cast<std::int16_t>((packed >> 16) & 0xFFFF);
  }
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
  void Offset(int dx, int dy) { x += dx; y += dy; }
};

class CSize : public SIZE {
 public:
  CSize() = default;
  CSize(int w, int h) { cx = w; cy = h; }
  CSize(const SIZE& s) : SIZE(s) {}
  bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
};

class CRect : public RECT {
 public:
  CRect() = default;
  CRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  CRect(const RECT& r) : RECT(r) {}
  CRect(POINT topLeft, SIZE size) { left = topLeft.x; top = topLeft.y; right = left + size.cx; bottom = top + size.cy; }

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // The division truncates toward zero: edges 0 and 5 give 2, -5 and 0 give -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  // Inverted rectangles count as empty too: DeflateRect by 6 turns a width of 10 into -2.
  BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
  // Left and top edges inclusive, right and bottom exclusive.
  BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
  void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

using COLORREF = DWORD;
constexpr COLORREF RGB(int r, int g, int b) {
  // Masking keeps an oversized channel out of its neighbour, so 256 becomes 0; RGB(255, 128, 0)
  // gives 0x000080FF.
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// The half comes back unsigned: a packed -1 reads as 65535.
constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  // Passing through 32 unsigned bits stops a negative high half from sign-extending into a wider
  // LPARAM: (-1, -1) packs as 0xFFFFFFFF.
  return static_cast<LPARAM>(static_cast<std::uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
constexpr WPARAM MAKEWPARAM(int lo, int hi) {
  return static_cast<WPARAM>(static_cast<std::uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
