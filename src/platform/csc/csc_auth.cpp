/*
 * Makes the server's random challenge, computes the keyed answer to it and compares two answers.
 * Random bytes and the MAC both leave as text through Hex. Failure is an empty string, which
 * CscResponsesEqual refuses by its length, so two failed computations never count as a match.
 */
#include "platform/csc/csc_auth.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <cerrno>

namespace {

std::string Hex(const unsigned char* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High half first: the byte 0xA3 becomes "a3".
    text += digits[data[i] >> 4];
    text += digits[data[i] & 0x0F];
  }
  return text;
}

}  // namespace

std::string CscMakeChallenge() {
  unsigned char bytes[kCscChallengeLength / 2];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    // A signal may interrupt the call, and a short read only advances `got`, so the loop runs
    // until the array is full.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::string();
    got += static_cast<std::size_t>(n);
  }
  return Hex(bytes, sizeof bytes);
}

std::string CscResponse(const std::string& secret, const std::string& challenge, char command, char parSetDigit,
                        const std::string& clientName) {
  if (secret.empty()) return std::string();
  const std::string message = challenge + command + parSetDigit + clientName;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length)) {
    return std::string();
  }
  return Hex(mac, length);
}

bool CscResponsesEqual(const std::string& a, const std::string& b) {
  // The comparison below reads 64 bytes from both strings, so a shorter one must not reach it.
  if (a.size() != kCscResponseLength || b.size() != kCscResponseLength) return false;
  return CRYPTO_memcmp(a.data(), b.data(), kCscResponseLength) == 0;
}
