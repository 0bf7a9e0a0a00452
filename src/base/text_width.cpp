#include "base/text_width.h"

#include <array>
#include <atomic>

namespace {

std::atomic<double> g_scale{1.0};

std::array<double, 256> BuildTable() {
  std::array<double, 256> t{};
  t.fill(5.8);
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = 7;
  for (int c = '0'; c <= '9'; ++c) t[c] = 6;
  t['\r'] = 0;
  for (unsigned char c : {' ', '.', ',', 'l', ':', ';', '\'', 'j', 'r', '!'}) t[c] = 3;
  t['i'] = 2;
  t['t'] = t['-'] = 4;
  t['/'] = t['\\'] = t['s'] = 5;
  t['c'] = 6;
  t['m'] = t['w'] = t['_'] = t['N'] = 8;
  t['M'] = 9;
  t['W'] = 11;
  return t;
}

const std::array<double, 256>& Table() {
  static const std::array<double, 256> table = BuildTable();
  return table;
}

}  // namespace

void SetTextScaleFactor(double factor) { g_scale = factor; }
double TextScaleFactor() { return g_scale; }

double CharacterWidth(unsigned char ch) { return Table()[ch]; }

int GetTextWidth(const MyCString& text) {
  double sum = 0;
  for (unsigned char ch : text.str()) sum += CharacterWidth(ch);
  return static_cast<int>(sum * g_scale + 0.5);
}

MyCString AbbreviateText(const MyCString& text, int width, int keep) {
  if (GetTextWidth(text) <= width) return text;
  MyCString head = text.Left(keep) + "...";
  double running = GetTextWidth(head);
  const std::string& s = text.str();
  int pos = static_cast<int>(s.size());
  while (pos > keep) {
    unsigned char ch = static_cast<unsigned char>(s[pos - 1]);
    running += ch > 127 ? 5 : CharacterWidth(ch);
    if (running > width) break;
    --pos;
  }
  return head + MyCString(s.substr(pos));
}
