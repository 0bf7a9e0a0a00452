#include "recovery/restore_record.h"

#include <algorithm>
#include <charconv>

#include "platform/errors/errors.h"

namespace {

constexpr const char* kHeader =
    "Chronoarchive: restores into this folder that have not finished. The next restore replaces the files they "
    "wrote.\n";

}  // namespace

std::vector<RestoreRecord::Line> RestoreRecord::LinesOf(const RecoveryRequest& request) {
  std::string options;
  if (request.AppendDate) options += 'a';
  if (request.SelectedDayOnly) options += 's';
  if (request.ForcedVersion) options += 'v';
  if (options.empty()) options = "-";
  const std::string folder = request.Folder.str();
  std::vector<Line> lines;
  if (request.Names.empty()) lines.push_back({request.Date, options, folder});
  for (const std::string& name : request.Names) lines.push_back({request.Date, options, folder + "\\" + name});
  return lines;
}

std::string RestoreRecord::Format(const std::vector<Line>& lines, const std::vector<std::string>& unread) {
  std::string text = kHeader;
  for (const Line& l : lines) text += std::to_string(l.date) + "\t" + l.options + "\t" + l.path + "\n";
  for (const std::string& row : unread) text += row + "\n";
  return text;
}

std::vector<RestoreRecord::Line> RestoreRecord::Parse(const std::string& text, std::vector<std::string>& unread) {
  unread.clear();
  std::vector<Line> lines;
  const std::string header = kHeader;
  size_t at = text.compare(0, header.size(), header) == 0 ? header.size() : 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string row = text.substr(at, end - at);
    at = end + 1;
    if (row.empty()) continue;
    // "<date>\t<options>\t<path>"
    const size_t tab1 = row.find('\t');
    const size_t tab2 = tab1 == std::string::npos ? tab1 : row.find('\t', tab1 + 1);
    Line l;
    const char* dateEnd = row.data() + (tab1 == std::string::npos ? row.size() : tab1);
    const auto [ptr, ec] = std::from_chars(row.data(), dateEnd, l.date);
    if (tab2 == std::string::npos || ec != std::errc() || ptr != dateEnd || tab2 == tab1 + 1 || tab2 + 1 == row.size()) {
      unread.push_back(row);
      continue;
    }
    l.options = row.substr(tab1 + 1, tab2 - tab1 - 1);
    l.path = row.substr(tab2 + 1);
    lines.push_back(std::move(l));
  }
  return lines;
}

bool RestoreRecord::Covers(const std::vector<Line>& own, const Line& line) {
  return std::any_of(own.begin(), own.end(), [&](const Line& o) {
    if (o.date != line.date || o.options != line.options) return false;
    return line.path == o.path || (line.path.size() > o.path.size() && line.path[o.path.size()] == '\\' &&
                                   line.path.compare(0, o.path.size(), o.path) == 0);
  });
}

bool RestoreRecord::Open(FolderWriter& writer, const RecoveryRequest& request) {
  std::string text;
  if (writer.ReadOwnFile(kName, text)) {
    left_ = Parse(text, unread_);
  } else if (GetLastError() == ERROR_ACCESS_DENIED) {
    // Another user's that this one may not read: a restore of unknown files did not finish.
    unread_.push_back("(a record that could not be read)");
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return false;
  }
  own_ = LinesOf(request);
  std::vector<Line> all = left_;
  all.insert(all.end(), own_.begin(), own_.end());
  return writer.WriteOwnFile(kName, Format(all, unread_)) != FALSE;
}

bool RestoreRecord::Close(FolderWriter& writer, bool whole) {
  std::vector<Line> kept;
  for (const Line& l : left_)
    if (!whole || !Covers(own_, l)) kept.push_back(l);
  // Lines that could not be read stay until a run ends whole.
  if (whole) unread_.clear();
  if (kept.empty() && unread_.empty()) return writer.RemoveOwnFile(kName) != FALSE;
  return writer.WriteOwnFile(kName, Format(kept, unread_)) != FALSE;
}
