#pragma once
// Checks of what comes from the network before the program believes it: SHA-256 sums and
// Ed25519 signatures. Built on OpenSSL.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::crypto {

// A SHA-256 sum over data handed over in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Add(const void* data, size_t size);
  // The sum as 64 lower-case hex digits; the object is spent afterwards.
  std::string HexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// TRUE when `signature` (64 bytes) is the Ed25519 signature of `message` by the holder of
// `publicKey` (32 bytes). Any other length is refused.
bool VerifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature);

// The bytes of a hex text (upper or lower case); empty when it is not whole hex pairs.
std::string HexToBytes(std::string_view hex);

}  // namespace platform::crypto
