#pragma once
// HTTPS downloads for the update check: GET of one address, streamed to a receiver. Only
// "https" addresses are fetched; the server's certificate and name are checked (test programs
// may trust another authority, HonourTestAuthorityVariable in wininet.h); a redirect is followed
// only to "https" on the same host and port; a server that sends nothing for the stall time
// (SetStallTimeout) ends the call with 12002; no more than `maxBytes` are taken. No dial-up.
// Failures answer FALSE with the code in the last error; nothing throws.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/inet/wininet.h"

enum : DWORD {
  ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006,  // not an https address
  ERROR_HTTP_REDIRECT_FAILED = 12156,          // a redirect elsewhere than https on the same host
  ERROR_FILE_TOO_LARGE = 223,                  // more than the limit
};

namespace platform::inet {

struct HttpsRequest {
  std::string url;
  uint64_t maxBytes = 0;                        // more is refused with ERROR_FILE_TOO_LARGE
  const std::atomic<bool>* cancel = nullptr;    // set: the call ends with ERROR_CANCELLED
  // Each piece received, in order; FALSE stops the transfer (the call ends with the last error
  // the receiver set, ERROR_CANCELLED when it set none).
  std::function<bool(const char* data, size_t size)> receive;
};

// TRUE when the whole body of a 200 answer arrived. A 404 answer fails with
// ERROR_FILE_NOT_FOUND, other answers with ERROR_INTERNET_EXTENDED_ERROR.
BOOL HttpsGet(const HttpsRequest& request);

// `segment` with every byte except A-Z a-z 0-9 - . _ ~ written as %XX, for a request path.
std::string UrlEncodeSegment(std::string_view segment);

}  // namespace platform::inet
