/*
 * Reads the release list into plain data and builds the text the dialog shows. Feed cuts the
 * incoming bytes into lines and hands each to HandleLine, which fills the UpdateList or stops at
 * the first release that is not newer by CompareVersions; Finish then judges a list that ended by
 * itself. BuildReleaseList walks the kept lines in their order and relies on HandleLine having let
 * through only lines with known tags and some text.
 */
#include "shell/update_list.h"

#include <cctype>
#include <cstdlib>

#include "base/mycstring.h"

namespace shell {

namespace {

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return std::string(s.substr(a, b - a));
}

// The leading decimal number of `s` (0 when none), and where the digits end.
uint64_t LeadingNumber(std::string_view s, size_t* end = nullptr) {
  uint64_t n = 0;
  size_t i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // A digit that could overflow the value is left out but still consumed, so the number never
    // wraps and the end position stays right.
    if (n < (UINT64_MAX - 9) / 10) n = n * 10 + static_cast<uint64_t>(s[i] - '0');
    ++i;
  }
  if (end) *end = i;
  return n;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string_view Part(std::string_view v, size_t index) {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    const size_t dot = v.find('.', start);
    // A missing part comes back empty and so compares like 0: 5.0 equals 5.0.0.0.
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
  const size_t dot = v.find('.', start);
  return v.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
}

size_t PartCount(std::string_view v) {
  size_t n = 1;
  for (char c : v) n += c == '.';
  return n;
}

bool IsHexSum(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
  a = std::string_view(a).substr(0, std::min(a.size(), a.find_last_not_of(' ') + 1));
  b = std::string_view(b).substr(0, std::min(b.size(), b.find_last_not_of(' ') + 1));
  const size_t parts = std::max(PartCount(a), PartCount(b));
  for (size_t i = 0; i < parts; ++i) {
    const std::string_view x = Part(a, i), y = Part(b, i);
    size_t xe = 0, ye = 0;
    const uint64_t xn = LeadingNumber(x, &xe), yn = LeadingNumber(y, &ye);
    if (xn != yn) return xn < yn ? -1 : 1;
    if (const int c = CompareNoCase(x.substr(xe), y.substr(ye)); c != 0) return c;
  }
  return 0;
}

std::string UpdateList::SumFor(const std::string& name) const {
  for (const UpdateFileSum& s : sums)
    if (s.name == name) return s.sha256;
  return std::string();
}

UpdateListParser::UpdateListParser(std::string installedVersion) : installed_(std::move(installedVersion)) {}

UpdateParse UpdateListParser::Feed(std::string_view chunk) {
  const std::string_view id(kUpdateListIdentifier);
  for (size_t i = 0; i < chunk.size() && state_ == UpdateParse::kContinue; ++i) {
    const char c = chunk[i];
    if (skipLf_) {
      skipLf_ = false;
      if (c == '\n') continue;
    }
    if (c != '\r') {
      pending_.push_back(c);
      // The identifier is checked byte by byte, so a wrong first line is refused at its first
      // differing character instead of being collected.
      if (!identified_ && pending_.size() <= id.size() && pending_.back() != id[pending_.size() - 1])
        state_ = UpdateParse::kBad;
      else if (pending_.size() > kMaxUpdateLineBytes)
        state_ = UpdateParse::kBad;
      continue;
    }
    skipLf_ = true;
    if (!identified_) {
      if (pending_.size() < id.size()) {
        state_ = UpdateParse::kBad;
        break;
      }
      identified_ = true;
    }
    HandleLine(pending_);
    pending_.clear();
  }
  // A chunk may end after the identifier but before its CR; the bytes already matched one by one,
  // so the length alone is enough here.
  if (state_ == UpdateParse::kContinue && !identified_ && pending_.size() >= id.size()) identified_ = true;
  return state_;
}

UpdateParse UpdateListParser::Finish() {
  if (state_ == UpdateParse::kContinue && !identified_) state_ = UpdateParse::kBad;
  pending_.clear();
  return state_;
}

void UpdateListParser::HandleLine(const std::string& line) {
  // Guarantees three tag characters, the separator and at least one character of text, which the
  // fixed indexes here and in BuildReleaseList need.
  if (line.size() <= 4) return;
  const std::string tag = line.substr(0, 3);
  const std::string_view text = std::string_view(line).substr(4);
  if (tag == "REL") {
    if (CompareVersions(text, installed_) <= 0) {
      state_ = UpdateParse::kStop;
      return;
    }
    list_.lines.push_back(line);
  } else if (tag == "NAM") {
    if (haveName_) return;
    haveName_ = true;
    const size_t blank = line.find(' ', 5);
    // "NAM setup.exe 5000000" has its blank at index 13, giving a name of 13 - 4 = 9 characters;
    // without a blank the size stays 0 and the download is refused.
    list_.fileName = Trim(std::string_view(line).substr(4, blank == std::string::npos ? std::string::npos : blank - 4));
    if (blank != std::string::npos) list_.fileSize = LeadingNumber(Trim(std::string_view(line).substr(blank + 1)));
  } else if (tag == "SUM") {
    const std::string rest = Trim(text);
    const size_t blank = rest.find(' ');
    if (blank == std::string::npos) return;
    std::string sum = Trim(std::string_view(rest).substr(blank + 1));
    // A malformed sum is dropped; if no other line gives one, SumFor returns nothing and the
    // download is refused.
    if (!IsHexSum(sum)) return;
    for (char& ch : sum) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    list_.sums.push_back({rest.substr(0, blank), sum});
  } else if (tag == "DAT") {
    list_.lines.push_back(line);
  } else if (tag == "ANZ") {
    const uint64_t n = LeadingNumber(Trim(text));
    list_.totalItems += static_cast<int>(std::min<uint64_t>(n, 1000000));
  } else if (tag[0] == 'E' && std::string("PGMN").find(tag[1]) != std::string::npos && tag[2] >= '1' &&
             tag[2] <= '3') {
    list_.lines.push_back(line);
  }
}

ReleaseListView BuildReleaseList(const UpdateList& list, int level, const std::string& installedVersion) {
  ReleaseListView view;
  std::string current;
  std::string headerFor;  // the release whose header was added last
  bool haveDate = false;
  for (const std::string& line : list.lines) {
    const std::string tag = line.substr(0, 3);
    if (tag == "REL") {
      current = line.substr(4);
    } else if (tag == "DAT") {
      if (!haveDate) view.newestDate = line.substr(4);
      haveDate = true;
    } else if (tag[0] == 'E') {
      // Set before the level filter, so a release whose items are all hidden still counts as
      // newest and keeps the fixed no-updates text below from being used.
      if (view.newestRelease.empty()) view.newestRelease = current;
      const int itemLevel = tag[2] - '0';
      // At level 2 an EP2 item passes and an EP3 item does not; levels outside 1 to 3 act like the
      // nearest of them.
      const bool shown = level >= 3 || (level == 2 && itemLevel <= 2) || (level <= 1 && itemLevel == 1);
      if (!shown) continue;
      // The header waits for the first visible item, so a release with none gets no header. The
      // count test covers items before any REL line, when both names are empty.
      if (headerFor != current || view.shown == 0) {
        view.text += "===== Release " + current + " =====\r\n";
        headerFor = current;
      }
      view.text += "--  " + line.substr(4) + "\r\n";
      ++view.shown;
    }
  }
  if (view.shown == 0) {
    if (view.newestRelease.empty()) {
      view.text = "\r\n    No updates found.";
    } else {
      MyCString none;
      none.Format(LoadStr(3018), installedVersion.c_str());
      view.text = std::string(none) + std::string(LoadStr(3019));
    }
  }
  MyCString label;
  label.Format(LoadStr(3020), installedVersion.c_str());
  if (!view.newestRelease.empty()) {
    MyCString count;
    count.Format(LoadStr(3021), view.shown, list.totalItems);
    label += count;
  }
  view.label = std::string(label) + ":";
  return view;
}

// The name is joined to folder paths and to the request address, so separators, colons and blanks
// are excluded; the leading dot rule also rules out "." and "..".
bool IsSafeDownloadName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == '-'))
      return false;
  return true;
}

}  // namespace shell
