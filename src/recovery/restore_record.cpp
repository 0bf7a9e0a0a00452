#include "recovery/restore_record.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "base/path_strings.h"
#include "fileio/file_system.h"
#include "platform/errors/errors.h"

namespace {

constexpr const char* kHeader =
    "Chronoarchive: restores into this folder that have not finished. The next restore replaces the files they "
    "wrote.\n";

// The options that choose the files and their names, without the form of the line.
std::string Chosen(const std::string& options) {
  std::string c;
  for (char o : options)
    if (o != 'f' && o != '-') c += o;
  return c;
}

bool Within(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.size() > folder.size() && path[folder.size()] == '\\' && path.compare(0, folder.size(), folder) == 0);
}

std::string ParentOf(const std::string& path) {
  const size_t cut = path.rfind('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// The names of the records a user may keep in a folder: the shared one first, then the user's.
std::vector<std::string> RecordNames() {
  return {RestoreRecord::kName, std::string(RestoreRecord::kName) + "." + std::to_string(::geteuid())};
}

// Whether `name` is one a record may have (RecordNames, or the process's own beside them): its
// work files are the record's.
bool IsRecordName(const std::string& name) {
  const std::string base = RestoreRecord::kName;
  if (name.compare(0, base.size(), base) != 0) return false;
  // Then none, or "." and digits once or twice.
  int numbers = 0;
  for (size_t at = base.size(); at < name.size(); ++numbers) {
    if (numbers == 2 || name[at] != '.') return false;
    const size_t end = name.find_first_not_of("0123456789", at + 1);
    const size_t stop = end == std::string::npos ? name.size() : end;
    if (stop == at + 1) return false;
    at = stop;
  }
  return true;
}

// Takes out of `lines` one of each of `gone`.
void TakeOut(std::vector<RestoreRecord::Line>& lines, const std::vector<RestoreRecord::Line>& gone) {
  for (const RestoreRecord::Line& g : gone) {
    auto it = std::find(lines.begin(), lines.end(), g);
    if (it != lines.end()) lines.erase(it);
  }
}

// Unlocks a folder's records when it goes.
struct Unlock {
  RecordFolder& folder;
  bool locked;
  ~Unlock() {
    if (locked) folder.Unlock();
  }
};

}  // namespace

std::vector<RestoreRecord::Line> RestoreRecord::LinesOf(const RecoveryRequest& request) {
  std::string options;
  if (request.AppendDate) options += 'a';
  if (request.SelectedDayOnly) options += 's';
  if (request.ForcedVersion) options += 'v';
  if (request.Names.empty()) options += 'f';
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

bool RestoreRecord::Covers(const std::vector<Line>& own, const Line& line, const std::vector<std::string>& below) {
  return std::any_of(own.begin(), own.end(), [&](const Line& o) {
    if (o.date != line.date || Chosen(o.options) != Chosen(line.options)) return false;
    // In the destination itself a line is covered by a run of its day that restored its path.
    if (below.empty()) return Within(line.path, o.path);
    // Below it, the line's files went the same way as the run's: the folder it restored into the
    // record's folder is the run's folder that lies there. A line without the folder mark may
    // have chosen its path as a name in the folder above.
    if (!Within(line.path, o.path)) return false;
    std::string there = o.options.find('f') != std::string::npos ? o.path : ParentOf(o.path);
    for (const std::string& name : below) there += "\\" + name;
    return line.path == there || (line.options.find('f') == std::string::npos && ParentOf(line.path) == there);
  });
}

template <typename Read>
bool RestoreRecord::ReadFolder(Folder& f, Read read) {
  std::vector<std::string> mine;
  for (const std::string& name : RecordNames()) {
    std::string text;
    if (read(name, text)) {
      std::vector<std::string> rows;
      std::vector<Line> lines = Parse(text, rows);
      f.left.insert(f.left.end(), lines.begin(), lines.end());
      f.unread.insert(f.unread.end(), rows.begin(), rows.end());
      mine.push_back(name);
      if (f.name.empty()) f.name = name;
    } else if (GetLastError() == ERROR_FILE_NOT_FOUND) {
      if (f.name.empty()) f.name = name;
    } else if (GetLastError() == ERROR_PATH_NOT_FOUND) {
      f.missing = true;
      break;
    } else if (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_INVALID_DATA) {
      // Not the user's to trust or to replace.
      f.foreign = true;
    } else {
      return false;
    }
  }
  f.found = f.foreign || !f.left.empty() || !f.unread.empty();
  // Both names taken by what is not the user's: one of this process's own.
  if (f.name.empty())
    f.name = std::string(kName) + "." + std::to_string(::geteuid()) + "." + std::to_string(::getpid());
  return true;
}

bool RestoreRecord::Open(FolderWriter& writer, const RecoveryRequest& request) {
  own_lines_ = LinesOf(request);
  destination_ = request.Destination;
  own_ = Folder();
  ownFolder_ = RecordFolder();
  if (!ownFolder_.Open(destination_, writer)) return false;
  Unlock unlock{ownFolder_, ownFolder_.Lock() != FALSE};
  // What a writer of the record killed before its rename left (the run's source path inside).
  ownFolder_.RemoveLeftWork(IsRecordName);
  if (!ReadFolder(own_, [&](const std::string& name, std::string& text) { return ownFolder_.Read(name, text); }))
    return false;
  foreign_ = own_.foreign;
  std::vector<Line> all = own_.left;
  all.insert(all.end(), own_lines_.begin(), own_lines_.end());
  if (!ownFolder_.Write(own_.name, Format(all, own_.unread))) return false;
  // The user's other record has its lines in the one written now.
  for (const std::string& name : RecordNames()) {
    std::string text;
    if (name != own_.name && ownFolder_.Read(name, text)) ownFolder_.Remove(name);
  }
  ownFolder_.InUse();
  return true;
}

void RestoreRecord::ReadAbove(const MyCString& destination) {
  MyCString folder = GetWithoutTrailingBackslash(destination);
  for (;;) {
    const int cut = folder.ReverseFind('\\');
    if (cut <= 0) return;
    folder = folder.Left(cut);
    // A drive's root ("C:") or a share's is its own folder.
    const MyCString place = folder.GetLength() == 2 && folder[1] == ':' ? folder + "\\" : folder;
    RecordFolder above;
    if (!above.Open(place)) continue;
    Folder f;
    if (!ReadFolder(f, [&](const std::string& name, std::string& text) { return above.Read(name, text); }) ||
        f.foreign || !f.left.empty() || !f.unread.empty()) {
      above_ = true;
      return;
    }
    if (folder.GetLength() <= 2) return;
  }
}

bool RestoreRecord::UnfinishedBelow(FolderWriter& writer, const std::vector<std::string>& folder) {
  std::vector<std::string> names;
  bool unfinished = false;
  for (const std::string& name : folder) {
    names.push_back(name);
    auto it = below_.find(names);
    if (it == below_.end()) {
      Folder f;
      RecordFolder there;
      if (!there.Open(destination_, writer, names)) {
        // Nothing below a folder that is not there holds a record; one that cannot be opened
        // may hold one of unknown files.
        if (GetLastError() == ERROR_PATH_NOT_FOUND) f.missing = true;
        else f.foreign = true;
      } else {
        there.RemoveLeftWork(IsRecordName);
        // A record that cannot be read: unknown files.
        if (!ReadFolder(f, [&](const std::string& record, std::string& text) { return there.Read(record, text); }))
          f.foreign = true;
      }
      it = below_.emplace(names, std::move(f)).first;
    }
    const Folder& f = it->second;
    // Nothing below a folder that is not there holds a record.
    if (f.missing) break;
    unfinished |= f.found;
  }
  return unfinished;
}

bool RestoreRecord::Close(FolderWriter& writer, bool whole) {
  bool ok = true;
  {
    Unlock unlock{ownFolder_, ownFolder_.Lock() != FALSE};
    // Only a whole run that no other restore into the folder runs beside takes out others'
    // lines: what another writes now is not this run's to judge.
    const bool alone = whole && unlock.locked && !ownFolder_.UsedByOthers();
    std::string text;
    std::vector<std::string> rows;
    std::vector<Line> now;
    if (ownFolder_.Read(own_.name, text)) now = Parse(text, rows);
    TakeOut(now, own_lines_);
    std::vector<Line> kept;
    for (const Line& l : now) {
      const bool wasLeft = std::find(own_.left.begin(), own_.left.end(), l) != own_.left.end();
      const bool done = Covers(own_lines_, l) || std::find(finished_.begin(), finished_.end(), Place{{}, l}) != finished_.end();
      if (!(alone && wasLeft && done)) kept.push_back(l);
    }
    std::vector<std::string> keptRows;
    for (const std::string& row : rows)
      if (!alone || std::find(own_.unread.begin(), own_.unread.end(), row) == own_.unread.end()) keptRows.push_back(row);
    own_.left = kept;
    own_.unread = keptRows;
    if (kept.empty() && keptRows.empty()) {
      own_.removed = ownFolder_.Remove(own_.name) != FALSE;
      ok = own_.removed;
    } else {
      ok = ownFolder_.Write(own_.name, Format(kept, keptRows)) != FALSE;
    }
  }
  if (!whole) return ok;
  // The records below that this run covers whole, each in its own folder.
  for (auto& [names, f] : below_) {
    if (f.foreign || f.left.empty() || !f.unread.empty()) continue;
    if (!std::all_of(f.left.begin(), f.left.end(), [&, &names = names](const Line& l) {
          return Covers(own_lines_, l, names) ||
                 std::find(finished_.begin(), finished_.end(), Place{names, l}) != finished_.end();
        }))
      continue;
    RecordFolder sub;
    if (!sub.Open(destination_, writer, names)) continue;
    Unlock unlock{sub, sub.Lock() != FALSE};
    if (!unlock.locked || sub.UsedByOthers()) continue;
    // Only the record as it was read: another restore may have added to it since.
    std::string text;
    std::vector<std::string> rows;
    if (!sub.Read(f.name, text)) continue;
    std::vector<Line> now = Parse(text, rows);
    TakeOut(now, f.left);
    if (now.empty() && rows.empty()) {
      f.removed = sub.Remove(f.name) != FALSE;
      if (f.removed) f.left.clear();
    } else if (sub.Write(f.name, Format(now, rows))) {
      f.left = now;
    }
  }
  return ok;
}

std::vector<RestoreRecord::Place> RestoreRecord::ToFinish() const {
  std::vector<Place> places;
  auto add = [&](const std::vector<std::string>& names, const Folder& f) {
    if (f.foreign || f.missing) return;
    for (const Line& l : f.left)
      if (!Covers(own_lines_, l, names) && l.options.find('v') == std::string::npos &&
          std::find(places.begin(), places.end(), Place{names, l}) == places.end())
        places.push_back({names, l});
  };
  add({}, own_);
  for (const auto& [names, f] : below_) add(names, f);
  return places;
}

std::vector<std::pair<std::string, std::vector<DayNumber>>> RestoreRecord::LeftUnfinished() const {
  std::vector<std::pair<std::string, std::vector<DayNumber>>> left;
  auto add = [&](const std::string& where, const Folder& f) {
    if (f.left.empty() && f.unread.empty() && !f.foreign) return;
    std::vector<DayNumber> days;
    for (const Line& l : f.left)
      if (std::find(days.begin(), days.end(), l.date) == days.end()) days.push_back(l.date);
    left.emplace_back(where, days);
  };
  if (above_) left.emplace_back("..", std::vector<DayNumber>{});
  add("", own_);
  for (const auto& [names, f] : below_) {
    std::string where;
    for (const std::string& name : names) where += (where.empty() ? "" : "\\") + name;
    add(where, f);
  }
  return left;
}

bool RestoreRecord::AnyFound() const {
  return above_ || own_.found || std::any_of(below_.begin(), below_.end(), [](const auto& b) { return b.second.found; });
}
