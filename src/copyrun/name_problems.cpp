/*
 * Groups reported names by message text and later turns each group into one line. Add and
 * TakeLines share the list of kinds under a mutex, so reports may arrive from several threads.
 */
#include "copyrun/name_problems.h"

void NameProblemSummary::Add(const std::string& path, const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  Kind* kind = nullptr;
  for (Kind& k : kinds_)
    if (k.message == message) kind = &k;
  if (!kind) {
    kinds_.push_back({message, 0, {}});
    kind = &kinds_.back();
  }
  ++kind->count;
  // The count goes on rising once three paths are held.
  if (kind->examples.size() < kExamples) kind->examples.push_back(path);
}

std::vector<MyCString> NameProblemSummary::TakeLines() {
  std::vector<Kind> kinds;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The swap empties the summary under the lock; the lines are then built without holding up
    // Add.
    kinds.swap(kinds_);
  }
  std::vector<MyCString> lines;
  for (const Kind& k : kinds) {
    std::string line = k.message + ": " + std::to_string(k.count) + (k.count == 1 ? " name" : " names");
    for (size_t i = 0; i < k.examples.size(); ++i)
      line += (i == 0 ? (k.count == 1 ? ": >" : ", the first: >") : ", >") + k.examples[i] + "<";
    lines.emplace_back(line.c_str());
  }
  return lines;
}

NameProblemSummary& RunNameProblems() {
  static NameProblemSummary summary;
  return summary;
}
