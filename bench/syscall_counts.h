#pragma once
// What the per-file system-call benches share: the small-file tree they back up, and the
// counts `strace -c` wrote, by call name.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace syscall_counts {

constexpr int kFilesPerFolder = 100;

// `files` files of 1–4 KB in folders of kFilesPerFolder, each a little different.
inline void MakeTree(const std::string& root, int files) {
  namespace fs = std::filesystem;
  fs::remove_all(root);
  std::string data(4096, 'x');
  for (int i = 0; i < files; ++i) {
    const std::string folder = root + "/folder" + std::to_string(i / kFilesPerFolder);
    if (i % kFilesPerFolder == 0) fs::create_directories(folder);
    data[static_cast<size_t>(i) % data.size()] = static_cast<char>('a' + i % 26);
    std::ofstream(folder + "/file" + std::to_string(i) + ".txt", std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(1024 + (i * 37) % 3000));
  }
}

// The calls of `strace -c` output by name ("total" among them).
inline std::map<std::string, long long> ReadCounts(const std::string& file) {
  std::map<std::string, long long> counts;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // % time, seconds, usecs/call, calls, [errors,] name.
    if (w.size() < 5 || w[0].find_first_not_of("0123456789.") != std::string::npos) continue;
    counts[w.back()] = std::atoll(w[3].c_str());
  }
  return counts;
}

}  // namespace syscall_counts
