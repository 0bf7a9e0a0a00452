#pragma once
// The tests' signing key of the release list (Ed25519), kept in the build folder. The tests sign
// their lists with the private half and hand the public half to the check themselves; no program
// ever trusts it (a program trusts only the maker's key it was built with).
#include <string>

namespace update_signing {

// The 32 bytes of the public key; the key pair is made at the first use. Empty when it could
// not be read or made.
const std::string& PublicKey();
// Writes `path`.sig: the 64 signature bytes of the file. False when it could not.
bool SignFile(const std::string& path);

}  // namespace update_signing
