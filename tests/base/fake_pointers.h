#pragma once
// Distinct pointer values for the containers that hold pointers: never dereferenced.
#include <cstdint>

namespace base_test {

inline int* P(int i) { return reinterpret_cast<int*>(static_cast<std::intptr_t>(0x1000 + 8 * i)); }

}  // namespace base_test
