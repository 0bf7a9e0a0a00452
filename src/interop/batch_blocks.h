#pragma once
// Blocks of the maintenance batch file as the programs that queue work see them: a main command
// line ("-" + command + arguments) and the sub-lines (" " + keyword + operand) after it; any
// line that does not begin with a blank begins a block.
#include <string>
#include <vector>

// The blocks of `follow` (main command lines with their sub-lines) that do not already stand in
// `existing` with exactly the same lines: a block queued twice (three runs on one day, or a
// follow-up appended again after an interrupted run) would do the same work twice.
std::vector<std::string> BlocksNotYetQueued(const std::vector<std::string>& existing,
                                            const std::vector<std::string>& follow);
