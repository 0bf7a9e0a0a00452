/*
 * Splits line lists into blocks and drops from a new batch each block that the existing text
 * already holds line for line.
 */
#include "interop/batch_blocks.h"

#include <set>

namespace {

using Lines = std::vector<std::string>;

std::vector<Lines> BlocksOf(const Lines& lines) {
  std::vector<Lines> blocks;
  for (const auto& line : lines) {
    if (line.empty()) continue;
    // Sub-lines begin with a blank; any other line begins a block.
    if (line[0] != ' ' || blocks.empty()) blocks.emplace_back();
    blocks.back().push_back(line);
  }
  return blocks;
}

}  // namespace

std::vector<std::string> BlocksNotYetQueued(const std::vector<std::string>& existing,
                                            const std::vector<std::string>& follow) {
  std::set<Lines> queued;
  for (auto& block : BlocksOf(existing)) queued.insert(block);
  Lines out;
  // Only `existing` feeds the set, so two equal blocks within `follow` are both kept.
  for (auto& block : BlocksOf(follow))
    if (!queued.count(block)) out.insert(out.end(), block.begin(), block.end());
  return out;
}
