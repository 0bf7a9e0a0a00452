/*
 * Wraps OpenSSL's EVP calls so that failure shows only as an empty string or false. Sha256 keeps
 * one digest context from construction to destruction, fed by Add and finished by HexDigest.
 * VerifyEd25519 takes raw bytes, so a key or signature held as hex text goes through HexToBytes
 * first.
 */
#include "platform/crypto/signatures.h"

#include <openssl/evp.h>

namespace platform::crypto {

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (state_->ctx) EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr);
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->ctx); }

void Sha256::Add(const void* data, size_t size) {
  if (state_->ctx && size) EVP_DigestUpdate(state_->ctx, data, size);
}

std::string Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // Without a context Add did nothing, and the caller gets an empty string here instead of a
  // digest.
  if (!state_->ctx || EVP_DigestFinal_ex(state_->ctx, digest, &n) != 1) return std::string();
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

bool VerifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature) {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char*>(publicKey.data()), 32);
  if (!key) return false;
  bool ok = false;
  if (EVP_MD_CTX* ctx = EVP_MD_CTX_new()) {
    // Ed25519 does its own hashing, so the digest argument stays null and the message goes in
    // whole, in one call.
    ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
         EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
  }
  EVP_PKEY_free(key);
  return ok;
}

std::string HexToBytes(std::string_view hex) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2) return std::string();
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    // The pair "3f" gives 3 and 15, so the byte 3 * 16 + 15 = 63.
    const int hi = value(hex[i]), lo = value(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::string();
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

}  // namespace platform::crypto
