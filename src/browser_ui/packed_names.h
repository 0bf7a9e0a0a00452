#pragma once
// A set of names packed into one buffer, kept in byte order: a folder's many chosen names are
// added, looked up and dropped without an allocation per name.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

class PackedNames {
 public:
  size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }

  bool contains(std::string_view name) const {
    const auto it = std::lower_bound(spans_.begin(), spans_.end(), name,
                                     [this](Span s, std::string_view n) { return View(s) < n; });
    return it != spans_.end() && View(*it) == name;
  }

  // Adds the names (any order, repeats allowed).
  void Add(std::vector<std::string_view> names) {
    if (names.empty()) return;
    names.reserve(names.size() + spans_.size());
    for (Span s : spans_) names.push_back(View(s));
    Rebuild(names);
  }

  // Takes the names out (those not held are ignored).
  void Remove(std::vector<std::string_view> names) {
    if (names.empty() || spans_.empty()) return;
    std::sort(names.begin(), names.end());
    std::vector<std::string_view> held, kept;
    held.reserve(spans_.size());
    for (Span s : spans_) held.push_back(View(s));
    std::set_difference(held.begin(), held.end(), names.begin(), names.end(), std::back_inserter(kept));
    if (kept.size() != spans_.size()) Rebuild(kept);
  }

 private:
  struct Span {
    uint32_t At = 0, Size = 0;
  };
  std::string_view View(Span s) const { return {chars_.data() + s.At, s.Size}; }

  // `names` may point into this set's own buffer: the new buffer is built before the old goes.
  void Rebuild(std::vector<std::string_view>& names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    size_t total = 0;
    for (std::string_view n : names) total += n.size();
    std::string chars;
    chars.reserve(total);
    std::vector<Span> spans;
    spans.reserve(names.size());
    for (std::string_view n : names) {
      spans.push_back({static_cast<uint32_t>(chars.size()), static_cast<uint32_t>(n.size())});
      chars.append(n);
    }
    chars_.swap(chars);
    spans_.swap(spans);
  }

  std::string chars_;
  std::vector<Span> spans_;  // ascending by name
};
