/*
 * Signs files for the tests with an Ed25519 key pair that lives as a PEM file in the build tree.
 * PublicKey reads or makes that file once per process and keeps the raw public half. SignFile goes
 * through PublicKey first, so that the file is there, then loads the private key from it and
 * writes the signature beside the signed file. Processes share the key through the file alone.
 */
#include "support/update_signing.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "support/tree_paths.h"

namespace update_signing {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

std::string KeyPath() { return tree::Binary("/test-keys/update-signing.pem"); }

Key ReadKey(const std::string& path) {
  Key key(nullptr, EVP_PKEY_free);
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    key.reset(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
    std::fclose(f);
  }
  return key;
}

// Test programs running side by side may make the key at once: each writes its own whole file
// and links it into place, and the first one's key is the one all of them use.
Key ReadOrMakeKey() {
  const std::string path = KeyPath();
  if (Key key = ReadKey(path)) return key;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  EVP_PKEY* made = nullptr;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                   EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1) return Key(nullptr, EVP_PKEY_free);
  Key key(made, EVP_PKEY_free);
  // The process id keeps the temporary names of programs running at once apart; O_TRUNC below
  // empties one left over from an earlier process with the same id.
  const std::string temp = path + "." + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Key(nullptr, EVP_PKEY_free);
  FILE* f = ::fdopen(fd, "wb");
  const bool written = f && PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (f) std::fclose(f);
  // link fails when the path already exists, so a later program cannot replace a key that others
  // may have read. The result is ignored because the read below fetches whichever key won, not the
  // one just made.
  if (written) (void)::link(temp.c_str(), path.c_str());
  ::unlink(temp.c_str());
  return ReadKey(path);
}

}  // namespace

const std::string& PublicKey() {
  // Runs once per process, so an empty result is kept too and not tried again.
  static const std::string key = [] {
    Key pair = ReadOrMakeKey();
    std::string raw(32, '\0');
    size_t size = raw.size();
    if (!pair || EVP_PKEY_get_raw_public_key(pair.get(), reinterpret_cast<unsigned char*>(raw.data()), &size) != 1 ||
        size != raw.size())
      return std::string();
    return raw;
  }();
  return key;
}

bool SignFile(const std::string& path) {
  PublicKey();  // the key is made at its first use
  Key key = ReadKey(KeyPath());
  std::ifstream in(path, std::ios::binary);
  if (!key || !in.is_open()) return false;
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::string signature(64, '\0');
  size_t size = signature.size();
  // Ed25519 takes no separate digest and signs in one call, hence the null digest and the whole
  // file in memory.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
    return false;
  std::ofstream(path + ".sig", std::ios::binary | std::ios::trunc).write(signature.data(), static_cast<std::streamsize>(size));
  return true;
}

}  // namespace update_signing
