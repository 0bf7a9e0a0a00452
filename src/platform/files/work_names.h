#pragma once
// The programs' own temporary files: a file written before it takes the place of `name` beside
// it is ".<name>.<tag>.cxtmp" (`tag`: 6 letters or digits; a long name cut). Hidden, and in a
// form no program leaves behind on purpose, so that what a killed program left is recognised
// (IsTemporaryName) and removed, and never restored as a user's file.
#include <string>

namespace platform {

inline constexpr char kTemporarySuffix[] = ".cxtmp";
inline constexpr int kTemporarySuffixLength = sizeof kTemporarySuffix - 1;

std::string TemporaryNameFor(const std::string& name, const std::string& tag);
bool IsTemporaryName(const std::string& name);
// The name a work file (IsTemporaryName) was made for, as TemporaryNameFor kept it (a long one
// cut); empty for a name of another form.
std::string NameOfTemporary(const std::string& workName);

}  // namespace platform
