#pragma once
// The update check's test server: scripts/update-server (HTTPS on 127.0.0.1, certificate of the
// test authority, which the process then trusts) serving a folder, and the helpers that put a
// release list signed with the tests' key and installation files into it. No program trusts
// that key: a test hands PublicKey() to the check itself.
#include <string>

#include "platform/crypto/signatures.h"
#include "platform/inet/wininet.h"
#include "support/ftp_server.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"
#include "support/update_signing.h"

class UpdateServer {
 public:
  UpdateServer() : server_(Options(root_.path())) {}
  bool Start() {
    platform::inet::HonourTestAuthorityVariable();
    return server_.Start();
  }
  const std::string& error() const { return server_.error(); }
  // "https://127.0.0.1:<port>/"
  std::string Address() const { return "https://127.0.0.1:" + std::to_string(server_.port()) + "/"; }
  int port() const { return server_.port(); }
  std::string Path(const std::string& name) const { return root_ / ("talvo/download/" + name); }
  // Writes talvo/download/<name>; the full path.
  std::string Put(const std::string& name, const std::string& content) const {
    return root_.WriteFile("talvo/download/" + name, content);
  }
  // Writes the release list and its signature by the tests' key (or no signature).
  void PutList(const std::string& text, bool sign = true) const {
    const std::string path = Put("Updates_eng.txt", text);
    if (sign) SignFile(path);
  }
  static void SignFile(const std::string& path) { update_signing::SignFile(path); }
  // The 32 bytes of the tests' public key; empty when it could not be read.
  static const std::string& PublicKey() { return update_signing::PublicKey(); }

 private:
  static FtpServer::Options Options(const std::string& root) {
    FtpServer::Options o;
    o.script = tree::Source("/scripts/update-server");
    o.root = root;
    o.tls = true;
    return o;
  }
  TempDir root_;
  FtpServer server_;
};

// A list of one newer release whose installation file `name` has `size` bytes and SHA-256 `sum`.
inline std::string OneReleaseList(const std::string& name, size_t size, const std::string& sum) {
  return "FID Chronoarchive Releases\r\nREL 5.0.10.0\r\nNAM " + name + " " + std::to_string(size) + "\r\nSUM " + name +
         " " + sum + "\r\nDAT 2027-03-01\r\nANZ 2\r\nEN1 Faster restores\r\nEG3 New icons\r\nREL 5.0.1.0\r\n";
}
