/*
 * Decides whether the paths and names in a batch block may be acted on. CheckBlockOperands tests
 * the main command first and then the sub-lines, and stops at the first bad one. Paths go through
 * InDestination, which strips the destination and lets IsDateDirOrZipPart judge the rest; names of
 * files to delete or remove are tested on their own.
 */
#include "maintenance/batch_operands.h"

#include "base/char_tests.h"
#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "catalog/database_lines.h"
#include "catalog/database_names.h"
#include "maintenance/batch_text.h"

namespace maintenance {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDotDot(const std::string& path) {
  size_t start = 0;
  // Runs one step past the end so that the last component is tested too. Only a whole component
  // counts: "a\..\b" is found, "a..b" is not.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    if (path.compare(start, i - start, "..") == 0 && i - start == 2) return true;
    start = i + 1;
  }
  return false;
}

// The operand lies in the destination and names a date directory (or its ZIP part).
bool InDestination(const MyCString& destination, const std::string& operand, bool zipPart) {
  const std::string& dest = destination.str();
  if (dest.empty() || dest[0] == '-' || HasDotDot(operand)) return false;
  // The prefix must match exactly, including case, and something must follow it. With "D:\Bak\" as
  // destination, "D:\Bak\2024-05-01" leaves "2024-05-01"; without the trailing separator the rest
  // would begin with "\" and fail the date test.
  if (operand.size() <= dest.size() || operand.compare(0, dest.size(), dest) != 0) return false;
  return IsDateDirOrZipPart(operand.substr(dest.size()), zipPart);
}

}  // namespace

bool IsDateDirOrZipPart(const std::string& rest, bool zipPart) {
  if (rest.size() < 10 || !IsDateDirName(MyCString(rest.substr(0, 10)))) return false;
  std::string tail = rest.substr(10);
  if (!zipPart) return tail.empty() || (tail.size() == 1 && IsSeparator(tail[0]));
  static const std::string kPrefix = "ChronoarchiveData_";
  // The shortest valid tail has 24 characters: separator, 18 for the prefix, one digit and 4 for
  // ".Zip". This keeps prefix and extension from overlapping, so the length computed for the
  // digits below cannot go negative.
  if (tail.size() < 1 + kPrefix.size() + 1 + 4 || !IsSeparator(tail[0])) return false;
  std::string name = tail.substr(1);
  if (!StartsWithNoCase(name.c_str(), kPrefix.c_str()) || !EndsWithNoCase(name.c_str(), ".Zip")) return false;
  // For "ChronoarchiveData_12.Zip" this takes 24 - 18 - 4 = 2 characters from position 18, "12".
  // As only digits pass, no further separator can hide in the name.
  std::string digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - 4);
  if (digits.empty()) return false;
  for (char c : digits)
    if (!IsDigit(c)) return false;
  return true;
}

OperandCheck CheckBlockOperands(const MyCString& destination, const std::string& mainCommand,
                                const std::vector<std::string>& subLines) {
  OperandCheck check;
  const std::string command = mainCommand.substr(0, 8);
  const std::string arguments = OperandOf(mainCommand);
  // Other commands pass here unchecked; whether a command is known at all is decided by the
  // caller's dispatch.
  bool mainOk = true;
  if (command == kCmdZipFile) mainOk = InDestination(destination, arguments, true);
  if (command == kCmdDstPath) mainOk = InDestination(destination, arguments, false);
  if (!mainOk) {
    check.ok = false;
    check.mainLine = true;
    check.badLine = mainCommand;
    return check;
  }
  for (const auto& line : subLines) {
    const std::string operand = OperandOf(line);
    // Sub-lines with none of the three keywords are accepted as they are.
    bool ok = true;
    if (HasKeyword(line, kKeyDelFile) || HasKeyword(line, kKeyRemInDB))
      ok = !operand.empty() && IsSafeEntryName(MyCString(operand)) && !HasDotDot(operand);
    else if (HasKeyword(line, kKeyDirToCh))
      ok = InDestination(destination, operand, false);
    if (!ok) {
      check.ok = false;
      check.badLine = line;
      return check;
    }
  }
  return check;
}

}  // namespace maintenance
