#pragma once
// Names the folder walk reports once each (platform::SetNameProblemReporter): a name carried
// because it holds characters a Windows name cannot, or one left out. A home folder holds
// dozens of the first kind, so the run collects them and the copy log gets one line per kind
// at the end of the run: the count and the first few paths.
#include <mutex>
#include <string>
#include <vector>

#include "base/mycstring.h"

class NameProblemSummary {
 public:
  static constexpr size_t kExamples = 3;

  void Add(const std::string& path, const std::string& message);
  // One text per kind, in the order first seen ("<message>: 22 names, the first: >a<, >b<,
  // >c<"); the summary starts anew.
  std::vector<MyCString> TakeLines();

 private:
  struct Kind {
    std::string message;
    int count = 0;
    std::vector<std::string> examples;
  };
  std::mutex mutex_;
  std::vector<Kind> kinds_;
};

// The copy program's summary; its wiring routes the walk's reports here.
NameProblemSummary& RunNameProblems();
