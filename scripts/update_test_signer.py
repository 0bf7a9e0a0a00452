"""The test builds' signing key of the release list (Ed25519). The build makes the key once in
its own folder and compiles the public half into the programs' test build; the tests sign their
lists with the private half. Shipped builds carry the maker's key instead.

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
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    return key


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
