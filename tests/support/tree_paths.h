#pragma once
// The source and build folders of the tests. They are taken at run time from one file of the
// support library, so that every test compiles to the same object in every clone of the tree
// and the compiler cache of one clone serves another.
#include <string>
#include <string_view>

namespace tree {

const std::string& Source();
const std::string& Binary();
// The folder followed by `rest` ("/bin/ChronoCopy").
std::string Source(std::string_view rest);
std::string Binary(std::string_view rest);

// The programs the tests start most.
inline const std::string kChronoarchive = Binary("/bin/Chronoarchive");
inline const std::string kChronoCopy = Binary("/bin/ChronoCopy");

}  // namespace tree
