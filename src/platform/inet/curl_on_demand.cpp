// The transfer library is loaded when the first transfer needs it, not with the program: linked,
// it and the libraries it needs (TLS, Kerberos, LDAP, SSH, ...) cost every run some 6 MB of
// memory at start, and most runs copy onto local disks. These are the library's functions this
// code calls, each handing its call to the library's own. Where the library cannot be loaded
// the calls fail as the library's would without memory: no handle, no transfer.
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

void* Library() {
  static void* handle = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) std::fprintf(stderr, "%s could not be loaded: %s\n", kLibrary, ::dlerror());
  });
  return handle;
}

// The library's own function `name`, of the type of ours; null without the library.
template <typename F>
F* Own(const char* name, F*) {
  void* library = Library();
  return library ? reinterpret_cast<F*>(::dlsym(library, name)) : nullptr;
}

}  // namespace

// (Each name in parentheses: the header may make a checking macro of it.)
#define TALVO_FORWARD(result, name, fallback, params, args) \
  extern "C" result(name) params {                            \
    static auto* own = Own(#name, &(name));                    \
    return own ? own args : fallback;                          \
  }

TALVO_FORWARD(CURLcode, curl_global_init, CURLE_FAILED_INIT, (long flags), (flags))
TALVO_FORWARD(CURL*, curl_easy_init, nullptr, (void), ())
TALVO_FORWARD(CURLcode, curl_easy_perform, CURLE_FAILED_INIT, (CURL * e), (e))
TALVO_FORWARD(CURLcode, curl_easy_pause, CURLE_FAILED_INIT, (CURL * e, int mask), (e, mask))
TALVO_FORWARD(CURLM*, curl_multi_init, nullptr, (void), ())
TALVO_FORWARD(CURLMcode, curl_multi_add_handle, CURLM_INTERNAL_ERROR, (CURLM * m, CURL* e), (m, e))
TALVO_FORWARD(CURLMcode, curl_multi_remove_handle, CURLM_INTERNAL_ERROR, (CURLM * m, CURL* e), (m, e))
TALVO_FORWARD(CURLMcode, curl_multi_perform, CURLM_INTERNAL_ERROR, (CURLM * m, int* running), (m, running))
TALVO_FORWARD(CURLMcode, curl_multi_cleanup, CURLM_INTERNAL_ERROR, (CURLM * m), (m))
TALVO_FORWARD(CURLMsg*, curl_multi_info_read, nullptr, (CURLM * m, int* queued), (m, queued))
TALVO_FORWARD(CURLMcode, curl_multi_fdset, CURLM_INTERNAL_ERROR,
              (CURLM * m, fd_set* r, fd_set* w, fd_set* x, int* maxFd), (m, r, w, x, maxFd))
TALVO_FORWARD(CURLMcode, curl_multi_timeout, CURLM_INTERNAL_ERROR, (CURLM * m, long* timeout), (m, timeout))
TALVO_FORWARD(CURLMcode, curl_multi_poll, CURLM_INTERNAL_ERROR,
              (CURLM * m, struct curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready),
              (m, extra, count, timeoutMs, ready))
TALVO_FORWARD(CURLU*, curl_url, nullptr, (void), ())
TALVO_FORWARD(CURLUcode, curl_url_get, CURLUE_OUT_OF_MEMORY,
              (CURLU * u, CURLUPart what, char** part, unsigned int flags), (u, what, part, flags))
TALVO_FORWARD(CURLUcode, curl_url_set, CURLUE_OUT_OF_MEMORY,
              (CURLU * u, CURLUPart what, const char* part, unsigned int flags), (u, what, part, flags))
TALVO_FORWARD(struct curl_slist*, curl_slist_append, nullptr, (struct curl_slist * list, const char* text),
              (list, text))

// Those without a result: nothing was made without the library, so there is nothing to free.
#define TALVO_FORWARD_VOID(name, params, args) \
  extern "C" void(name) params {               \
    static auto* own = Own(#name, &(name));     \
    if (own) own args;                          \
  }

TALVO_FORWARD_VOID(curl_easy_cleanup, (CURL * e), (e))
TALVO_FORWARD_VOID(curl_easy_reset, (CURL * e), (e))
TALVO_FORWARD_VOID(curl_url_cleanup, (CURLU * u), (u))
TALVO_FORWARD_VOID(curl_free, (void* p), (p))
TALVO_FORWARD_VOID(curl_slist_free_all, (struct curl_slist * list), (list))

#undef TALVO_FORWARD
#undef TALVO_FORWARD_VOID

// curl's own signatures end their fixed arguments in an enum, which clang warns of at va_start;
// the enums are int-sized, so they are passed as they are.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// An option's one value is of the kind its number's range names.
extern "C" CURLcode(curl_easy_setopt)(CURL* e, CURLoption option, ...) {
  static auto* own = Own("curl_easy_setopt", &(curl_easy_setopt));
  if (!own) return CURLE_FAILED_INIT;
  va_list values;
  va_start(values, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = own(e, option, va_arg(values, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    result = own(e, option, va_arg(values, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    result = own(e, option, va_arg(values, void (*)()));
  } else if (option < CURLOPTTYPE_BLOB) {
    result = own(e, option, va_arg(values, curl_off_t));
  } else {
    result = own(e, option, va_arg(values, void*));
  }
  va_end(values);
  return result;
}

// Every information is asked with the place of its answer.
extern "C" CURLcode(curl_easy_getinfo)(CURL* e, CURLINFO info, ...) {
  static auto* own = Own("curl_easy_getinfo", &(curl_easy_getinfo));
  if (!own) return CURLE_FAILED_INIT;
  va_list values;
  va_start(values, info);
  void* answer = va_arg(values, void*);
  va_end(values);
  return own(e, info, answer);
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
