#pragma once
// The help pages as the build installs them (bin/help/): a page's title (the program's help
// window takes it as its own), and whether a page is a real topic: a title and a heading, some
// words on its window, no stub text, Linux paths only, and links that stay in the folder and
// lead to pages that exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "support/tree_paths.h"

namespace ui_test {

inline std::string BuildHelpFolder() { return tree::Binary() + "/bin/help/"; }

inline std::string HelpPageText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The text of the page's <title>; empty when it has none.
inline std::string HelpPageTitle(const std::string& folder, const std::string& page) {
  std::smatch m;
  const std::string text = HelpPageText(folder + page);
  return std::regex_search(text, m, std::regex("<title>([^<]*)</title>")) ? m[1].str() : std::string();
}

// A pattern that matches the help window showing `page` of the build's help folder, and only it.
inline std::string HelpWindowPattern(const std::string& page) {
  const std::string title = HelpPageTitle(BuildHelpFolder(), page);
  return "^" + std::regex_replace(title, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "$";
}

inline ::testing::AssertionResult IsRealHelpPage(const std::string& folder, const std::string& page) {
  namespace fs = std::filesystem;
  if (!fs::is_regular_file(folder + page)) return ::testing::AssertionFailure() << page << " is missing";
  const std::string text = HelpPageText(folder + page);
  const std::string title = HelpPageTitle(folder, page);
  if (title.rfind("Chronoarchive help: ", 0) != 0 || title.size() <= 20)
    return ::testing::AssertionFailure() << page << " has no title of its topic: \"" << title << "\"";
  if (text.find("<h1>") == std::string::npos) return ::testing::AssertionFailure() << page << " has no heading";
  if (text.find("Help for window") != std::string::npos) return ::testing::AssertionFailure() << page << " is a stub";
  // The words a reader sees: the body without its tags.
  const std::string body = std::regex_replace(text.substr(text.find("<body")), std::regex("<[^>]*>"), " ");
  std::istringstream words(body);
  const auto count = std::distance(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
  if (count < 40) return ::testing::AssertionFailure() << page << " says too little (" << count << " words)";
  // On screen a path is a Linux path.
  if (std::regex_search(body, std::regex(R"((^|[^A-Za-z])[A-Za-z]:\\)")))
    return ::testing::AssertionFailure() << page << " shows a drive-letter path";
  const std::regex link("href=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[1].str();
    if (target.rfind("https://", 0) == 0) continue;
    if (target.empty() || target.find('/') != std::string::npos || target.find('\\') != std::string::npos ||
        !fs::is_regular_file(folder + target))
      return ::testing::AssertionFailure() << page << " links to \"" << target << "\", which is no page of the folder";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace ui_test
