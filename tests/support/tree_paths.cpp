/*
 * Turns the build's folder macros into strings made on first use, so constants initialised before
 * main can already call these functions.
 */
#include "support/tree_paths.h"

namespace tree {

const std::string& Source() {
  static const std::string dir = TALVO_SOURCE_DIR;
  return dir;
}

const std::string& Binary() {
  static const std::string dir = TALVO_BINARY_DIR;
  return dir;
}

std::string Source(std::string_view rest) { return Source() + std::string(rest); }
std::string Binary(std::string_view rest) { return Binary() + std::string(rest); }

}  // namespace tree
