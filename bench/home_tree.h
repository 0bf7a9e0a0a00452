#pragma once
// The source trees of the copy program's benchmarks, made by one seeded generator.
//   home  (the default) what a user's home holds: file times over years (most old, some of the
//         last weeks and days, a few in the future, a few at 1970), sizes from a few bytes to
//         hundreds of MB with most small, folders deep and wide (a few with thousands of files),
//         names in several scripts (and a few with characters Windows names cannot hold)
//   flat  the benches' earlier tree: folders of a fixed number of files, sizes even over a
//         range of KB, every file written at the time the tree was made (one instant)
// The same kind, count, sizes and seed give the same tree (names, sizes, folders and times;
// the times of a home tree count back from the hour the tree was made). The files' paths,
// relative to the tree's folder, are listed in the order they were made, so that a bench
// changes the same files whatever kind it runs on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

struct HomeTreeSettings {
  bool home = true;         // false: the flat tree
  long files = 50000;
  unsigned seed = 7;
  // The flat tree's sizes in KB and files per folder.
  long lowKb = 1, highKb = 64;
  long perFolder = 1000;
  // The home tree's largest files: one of 100-300 MB per this many files (at least one); 0: none.
  long hugeEvery = 50000;
  // Sizes of the home tree multiplied by this, in per cent (a million files: 25).
  long sizePercent = 100;
};

// Settings from the environment: BENCH_TREE ("home" or "flat"), BENCH_TREE_SEED, and the
// bench's own count and sizes.
inline HomeTreeSettings TreeSettingsFromEnvironment(long files, long lowKb, long highKb, long perFolder) {
  HomeTreeSettings s;
  const char* kind = std::getenv("BENCH_TREE");
  s.home = !(kind && std::string(kind) == "flat");
  if (const char* seed = std::getenv("BENCH_TREE_SEED"); seed && *seed) s.seed = static_cast<unsigned>(std::atol(seed));
  if (const char* p = std::getenv("BENCH_TREE_SIZE_PERCENT"); p && *p) s.sizePercent = std::max(1L, std::atol(p));
  s.files = files;
  s.lowKb = lowKb;
  s.highKb = highKb;
  s.perFolder = perFolder;
  return s;
}

// A name for what the settings make, for a stamp that tells a tree already made.
inline std::string TreeName(const HomeTreeSettings& s) {
  return std::string(s.home ? "home" : "flat") + "-" + std::to_string(s.files) + "-" + std::to_string(s.seed) +
         (s.home ? "-" + std::to_string(s.sizePercent) + "-" + std::to_string(s.hugeEvery)
                 : "-" + std::to_string(s.lowKb) + "-" + std::to_string(s.highKb) + "-" + std::to_string(s.perFolder));
}

namespace home_tree {

// Words of names in several scripts; some with blanks, one with characters Windows names
// cannot hold (carried inside the system and given back on restore).
inline const std::vector<std::string>& Words() {
  static const std::vector<std::string> words = {
      "notes", "Rechnung", "photo", "Projekt", "backup", "draft", "IMG", "report", "budget", "src",
      "résumé", "Übersicht", "año", "café", "Straße", "naïve", "Ærø", "Łódź",
      "документ", "отчёт", "фото", "Σημειώσεις", "έγγραφο",
      "写真", "報告書", "データ", "사진", "文档",
      "تقرير", "מסמך", "दस्तावेज़", "รูปภาพ",
      "holiday 2019", "Meine Dateien", "🎉 party", "v1.2 final (2)", "a:b?c"};
  return words;
}

inline const std::vector<std::string>& Extensions() {
  static const std::vector<std::string> ext = {".txt", ".jpg", ".pdf", ".docx", ".py", ".cpp", ".json",
                                               ".mp4", ".png", ".odt", ".tar.gz", ".md", ""};
  return ext;
}

// Numbered, so that no two are alike: folders "-d<n>", files "-<n>".
inline std::string Name(std::mt19937& gen, const std::string& number) {
  const auto& words = Words();
  std::string name = words[gen() % words.size()];
  if (gen() % 3 == 0) name += (gen() % 2 ? "_" : " ") + words[gen() % words.size()];
  return name + "-" + number;
}

// A size: most files small, a long tail up to a few MB, a few of tens of MB.
inline size_t Size(std::mt19937& gen, long percent) {
  std::uniform_real_distribution<double> unit(0, 1);
  const double u = unit(gen);
  double low = 1, high = 4096;
  if (u < 0.60) {
  } else if (u < 0.90) {
    low = 4096, high = 32768;
  } else if (u < 0.99) {
    low = 32768, high = 262144;
  } else if (u < 0.9995) {
    low = 262144, high = 2 << 20;
  } else {
    low = 2 << 20, high = 16 << 20;
  }
  // Even over the logarithm within the band.
  const double size = low * std::exp(std::log(high / low) * unit(gen));
  return std::max<size_t>(1, static_cast<size_t>(size * static_cast<double>(percent) / 100));
}

// A file time in seconds back from the tree's hour (negative: in the future); `epoch` asks for
// 1970-01-01, which some unpacked archives give their files.
inline long long Age(std::mt19937& gen, bool* epoch) {
  std::uniform_real_distribution<double> unit(0, 1);
  const double u = unit(gen);
  *epoch = false;
  constexpr double kDay = 86400;
  if (u < 0.85) return static_cast<long long>(kDay * (30 + (12 * 365 - 30) * std::pow(unit(gen), 1.5)));  // old
  if (u < 0.95) return static_cast<long long>(kDay * 30 * unit(gen));                                   // weeks
  if (u < 0.98) return static_cast<long long>(kDay * unit(gen));                                        // today
  if (u < 0.998) return -static_cast<long long>(kDay * 2 * 365 * unit(gen));                            // future
  *epoch = true;
  return 0;
}

struct Folder {
  std::string path;  // relative, "" for the tree's own folder
  int depth = 0;
};

// Folders deep and wide: each hangs below an earlier one, below the last made for a chain at
// times; the files' folders are picked skewed, so that a few hold thousands of files.
inline std::vector<Folder> Folders(std::mt19937& gen, long count) {
  std::vector<Folder> folders{{"", 0}};
  for (long i = 1; i < count; ++i) {
    size_t parent = gen() % 100 < 15 ? folders.size() - 1 : gen() % folders.size();
    if (folders[parent].depth >= 12) parent = gen() % std::min<size_t>(folders.size(), 8);
    const Folder& p = folders[parent];
    folders.push_back({(p.path.empty() ? "" : p.path + "/") + Name(gen, "d" + std::to_string(i)), p.depth + 1});
  }
  return folders;
}

// Bytes that do not compress: random letters.
inline const std::string& Block() {
  static const std::string block = [] {
    std::mt19937 gen(1);
    std::string b((1 << 20) + 4096, 'x');
    for (char& c : b) c = static_cast<char>('a' + gen() % 26);
    return b;
  }();
  return block;
}

inline bool WriteFile(int dir, const std::string& relative, size_t size, size_t offset) {
  const int fd = ::openat(dir, relative.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const std::string& block = Block();
  bool ok = true;
  for (size_t done = 0; ok && done < size;) {
    const size_t n = std::min<size_t>(size - done, 1 << 20);
    ok = ::write(fd, block.data() + offset % 4096, n) == static_cast<ssize_t>(n);
    done += n;
  }
  return ::close(fd) == 0 && ok;
}

inline void MakeFolders(int root, const std::string& relative) {
  for (size_t at = relative.find('/'); at != std::string::npos; at = relative.find('/', at + 1))
    ::mkdirat(root, relative.substr(0, at).c_str(), 0755);
  ::mkdirat(root, relative.c_str(), 0755);
}

}  // namespace home_tree

// Writes the tree into `folder` (which must not exist yet or be empty) and returns the files'
// relative paths in the order they were made; the list is also kept beside the tree
// (`listFile`) for a later call on a kept tree (ReadTreeList).
inline std::vector<std::string> MakeTree(const HomeTreeSettings& s, const std::string& folder,
                                         const std::string& listFile) {
  using namespace home_tree;
  std::mt19937 gen(s.seed);
  ::mkdir(folder.c_str(), 0755);
  const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (root < 0) std::abort();
  std::vector<std::string> files;
  files.reserve(static_cast<size_t>(s.files));
  const long long now = static_cast<long long>(std::time(nullptr)) / 3600 * 3600;
  if (!s.home) {
    for (long i = 0; i < s.files; ++i) {
      const std::string dir = "folder" + std::to_string(i / s.perFolder);
      if (i % s.perFolder == 0) MakeFolders(root, dir);
      const size_t size = static_cast<size_t>(s.lowKb + static_cast<long>(gen() % static_cast<unsigned>(s.highKb - s.lowKb + 1))) * 1024 -
                          gen() % 1024;
      files.push_back(dir + "/file" + std::to_string(i) + ".txt");
      if (!WriteFile(root, files.back(), size, gen())) std::abort();
    }
  } else {
    const std::vector<Folder> folders = Folders(gen, std::max(1L, s.files / 12));
    for (const Folder& f : folders)
      if (!f.path.empty()) MakeFolders(root, f.path);
    // A few folders of thousands (a camera's, a mail store's), the rest skewed toward the first.
    std::vector<size_t> wide;
    for (int i = 0; i < 3 && folders.size() > 1; ++i) wide.push_back(1 + gen() % (folders.size() - 1));
    std::uniform_real_distribution<double> unit(0, 1);
    const long huge = s.hugeEvery > 0 ? std::max(1L, s.files / s.hugeEvery) : 0;
    for (long i = 0; i < s.files; ++i) {
      const size_t at = !wide.empty() && gen() % 100 < 6
                            ? wide[gen() % wide.size()]
                            : static_cast<size_t>(static_cast<double>(folders.size()) * std::pow(unit(gen), 2));
      const Folder& f = folders[std::min(at, folders.size() - 1)];
      const auto& ext = Extensions();
      const std::string name = Name(gen, std::to_string(i)) + ext[gen() % ext.size()];
      files.push_back((f.path.empty() ? "" : f.path + "/") + name);
      // The largest ones spread over the tree: every (files / huge)th file.
      const size_t size = huge && i % (s.files / huge) == s.files / huge / 2
                              ? (static_cast<size_t>(100 + gen() % 200) << 20) * static_cast<size_t>(s.sizePercent) / 100
                              : Size(gen, s.sizePercent);
      if (!WriteFile(root, files.back(), size, gen())) std::abort();
      bool epoch = false;
      const long long when = now - Age(gen, &epoch);
      const struct timespec times[2] = {{epoch ? 0 : when, 0}, {epoch ? 0 : when, static_cast<long>(gen() % 1000000000)}};
      ::utimensat(root, files.back().c_str(), times, 0);
    }
  }
  ::close(root);
  std::ofstream list(listFile, std::ios::binary);
  for (const std::string& f : files) list << f << '\n';
  return files;
}

inline std::vector<std::string> ReadTreeList(const std::string& listFile) {
  std::vector<std::string> files;
  std::ifstream list(listFile, std::ios::binary);
  for (std::string line; std::getline(list, line);) files.push_back(line);
  return files;
}
