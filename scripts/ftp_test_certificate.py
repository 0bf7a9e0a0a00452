"""Certificates for the test FTP servers: a throw-away authority and a server certificate for
127.0.0.1 signed by it. The tests trust the authority, so the clients keep checking certificates."""
import datetime
import ipaddress
import os

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID


def _name(text):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])


def _write(path, data, mode):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)
    with os.fdopen(fd, "wb") as f:
        f.write(data)


def _authority(ca_path, start, end):
    """The authority at ca_path (its key beside it as ca_path + ".key"), made when missing, so
    every server a test program starts is signed by the one authority it trusts."""
    key_path = ca_path + ".key"
    if os.path.exists(ca_path) and os.path.exists(key_path):
        with open(key_path, "rb") as f:
            ca_key = serialization.load_pem_private_key(f.read(), None)
        with open(ca_path, "rb") as f:
            return ca_key, x509.load_pem_x509_certificate(f.read())
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = (x509.CertificateBuilder()
          .subject_name(_name("Talvo test authority"))
          .issuer_name(_name("Talvo test authority"))
          .public_key(ca_key.public_key())
          .serial_number(x509.random_serial_number())
          .not_valid_before(start).not_valid_after(end)
          .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
          .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False, False), critical=True)
          .sign(ca_key, hashes.SHA256()))
    _write(key_path, ca_key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                          serialization.NoEncryption()), 0o600)
    _write(ca_path, ca.public_bytes(serialization.Encoding.PEM), 0o644)
    return ca_key, ca


def make_certificates(folder, ca_path=None):
    """Writes server.pem (key and certificate for 127.0.0.1) into `folder`, signed by the
    authority at `ca_path` (default: folder/ca.pem). Returns the path of server.pem."""
    now = datetime.datetime.now(datetime.timezone.utc)
    start, end = now - datetime.timedelta(minutes=5), now + datetime.timedelta(days=1)
    ca_key, ca = _authority(ca_path or os.path.join(folder, "ca.pem"), start, end)
    key = ec.generate_private_key(ec.SECP256R1())
    cert = (x509.CertificateBuilder()
            .subject_name(_name("127.0.0.1"))
            .issuer_name(ca.subject)
            .public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(start).not_valid_after(end)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                           critical=False)
            .sign(ca_key, hashes.SHA256()))
    server = os.path.join(folder, "server.pem")
    _write(server, key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                     serialization.NoEncryption()) +
           cert.public_bytes(serialization.Encoding.PEM), 0o600)
    return server
