"""The tests' signing key of the release list (Ed25519), kept in the build folder. The tests sign
their lists with the private half and hand the public half to the check themselves; no program
ever trusts it (a program trusts only the maker's key it was built with).

    update_test_signer.py key <folder>          makes <folder>/update-signing.pem when missing,
                                                prints the public key as hex
    update_test_signer.py sign <key.pem> <file>  writes <file>.sig (the 64 signature bytes)
"""
import os
import sys

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey


def load_or_make(folder):
    path = os.path.join(folder, "update-signing.pem")
    if os.path.exists(path):
        with open(path, "rb") as f:
            return serialization.load_pem_private_key(f.read(), None)
    os.makedirs(folder, exist_ok=True)
    key = Ed25519PrivateKey.generate()
    # Written whole beside it and linked into place: tests running side by side may make it at
    # once, and the first one's key is the one all of them use.
    temp = "%s.%d" % (path, os.getpid())
    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    try:
        os.link(temp, path)
    except FileExistsError:
        pass
    finally:
        os.unlink(temp)
    with open(path, "rb") as f:
        return serialization.load_pem_private_key(f.read(), None)


def public_hex(key):
    return key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw).hex()


def sign(key_path, file_path):
    with open(key_path, "rb") as f:
        key = serialization.load_pem_private_key(f.read(), None)
    with open(file_path, "rb") as f:
        data = f.read()
    with open(file_path + ".sig", "wb") as f:
        f.write(key.sign(data))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "key":
        sys.stdout.write(public_hex(load_or_make(sys.argv[2])))
    elif len(sys.argv) == 4 and sys.argv[1] == "sign":
        sign(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
