/*
 * Fetches one https address with libcurl and hands the body piece by piece to the caller's
 * receiver, leaving a Win32 code as the thread's last error. HttpsGet runs one blocking transfer
 * per hop, and the two callbacks reach that hop's state through the pointer they were registered
 * with. They can only make libcurl stop, so they leave the reason in that state or in the cancel
 * flag, and HttpsGet reads it there before it looks at libcurl's own code. Redirects are followed
 * by hand, within the first address's origin.
 */
#include "platform/inet/https_get.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace platform::inet {

namespace {

// Hops 0 to 4 may follow a redirect, so at most six requests are made; a redirect in answer to the
// sixth is an error.
constexpr int kMaxRedirects = 5;

struct Transfer {
  const HttpsRequest* request = nullptr;
  CURL* easy = nullptr;
  uint64_t received = 0;
  bool tooLarge = false;
  bool stoppedByReceiver = false;
  DWORD receiverError = 0;
};

// Returning anything but the size handed in makes libcurl end the transfer with a write error.
size_t OnData(char* p, size_t size, size_t n, void* ud) {
  auto* t = static_cast<Transfer*>(ud);
  const size_t k = size * n;
  if (t->request->cancel && t->request->cancel->load()) return 0;
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return k;  // the text of a redirect or a refusal is not the file
  // The length need not be announced beforehand, so the bytes are counted too: with a limit of 100
  // and 90 received, 10 more pass and 11 stop the transfer before the receiver sees them.
  if (t->received + k > t->request->maxBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->received += k;
  if (t->request->receive) {
    // Cleared so that a receiver that refuses without setting an error leaves 0, which HttpsGet
    // turns into ERROR_CANCELLED, not an older call's code.
    SetLastError(ERROR_SUCCESS);
    if (!t->request->receive(p, k)) {
      t->stoppedByReceiver = true;
      t->receiverError = GetLastError();
      return 0;
    }
  }
  return k;
}

// libcurl calls this while no data arrives as well, so a cancel also ends a stalled transfer.
int OnProgress(void* ud, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(ud);
  return t->request->cancel && t->request->cancel->load() ? 1 : 0;
}

// Scheme, host and port of an address, lower-cased as libcurl reads them.
bool Origin(const std::string& url, std::string* scheme, std::string* hostPort) {
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  char* s = nullptr;
  char* h = nullptr;
  char* p = nullptr;
  if (ok) ok = curl_url_get(u, CURLUPART_SCHEME, &s, 0) == CURLUE_OK && curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK;
  if (ok) {
    curl_url_get(u, CURLUPART_PORT, &p, CURLU_DEFAULT_PORT);
    *scheme = s;
    *hostPort = std::string(h) + ":" + (p ? p : "");
    std::transform(scheme->begin(), scheme->end(), scheme->begin(), [](unsigned char c) { return std::tolower(c); });
    std::transform(hostPort->begin(), hostPort->end(), hostPort->begin(), [](unsigned char c) { return std::tolower(c); });
  }
  curl_free(s);
  curl_free(h);
  curl_free(p);
  curl_url_cleanup(u);
  return ok;
}

DWORD ErrorOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION: return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_FILESIZE_EXCEEDED: return ERROR_FILE_TOO_LARGE;
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return ERROR_INTERNET_CONNECTION_ABORTED;
    default: return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

}  // namespace

BOOL HttpsGet(const HttpsRequest& request) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::string url = request.url;
  std::string scheme, origin;
  if (!Origin(url, &scheme, &origin) || scheme != "https") {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return FALSE;
  }
  CURL* e = curl_easy_init();
  if (!e) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // Milliseconds rounded up to whole seconds, at least 1: 1500 gives 2. A 0 would switch libcurl's
  // stall check off.
  const long stallSec = std::max<long>(1, static_cast<long>((StallTimeout() + 999) / 1000));
  for (int hop = 0;; ++hop) {
    Transfer t;
    t.request = &request;
    t.easy = e;
    // Drops the options of the hop before, its pointers to a Transfer that is gone included, but
    // keeps open connections for reuse.
    curl_easy_reset(e);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are checked below
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* ca = TestAuthorityFile()) curl_easy_setopt(e, CURLOPT_CAINFO, ca);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Chronoarchive");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, std::min<long>(stallSec, 30L));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, stallSec);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    const CURLcode code = curl_easy_perform(e);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    DWORD error = ERROR_SUCCESS;
    // A cancel wins even over a transfer that completed.
    if (request.cancel && request.cancel->load()) {
      error = ERROR_CANCELLED;
    } else if (t.tooLarge) {
      error = ERROR_FILE_TOO_LARGE;
    } else if (t.stoppedByReceiver) {
      error = t.receiverError ? t.receiverError : ERROR_CANCELLED;
    } else if (code != CURLE_OK) {
      error = ErrorOf(code);
    } else if (status >= 300 && status < 400) {
      char* next = nullptr;
      curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &next);
      std::string nextScheme, nextOrigin;
      // A 3xx without a target, such as 304, fails here too.
      if (!next || hop >= kMaxRedirects || !Origin(next, &nextScheme, &nextOrigin) || nextScheme != "https" ||
          nextOrigin != origin) {
        error = ERROR_HTTP_REDIRECT_FAILED;
      } else {
        // Copied before the next reset, as the text belongs to the handle.
        url = next;
        continue;
      }
    } else if (status == 404) {
      error = ERROR_FILE_NOT_FOUND;
    } else if (status != 200) {
      error = ERROR_INTERNET_EXTENDED_ERROR;
    }
    curl_easy_cleanup(e);
    SetLastError(error);
    return error == ERROR_SUCCESS;
  }
}

std::string UrlEncodeSegment(std::string_view segment) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes from 0x80 up index the table within 0 to 15: "a b/ü" in UTF-8 gives
  // "a%20b%2F%C3%BC".
  for (unsigned char c : segment) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace platform::inet
