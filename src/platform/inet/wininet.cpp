#include "platform/inet/wininet.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<DWORD> g_stallMs{60000};
std::atomic<bool> g_testAuthorityVariable{false};
constexpr std::size_t kReadAhead = 1 << 20;  // bytes kept ahead of the reader before pausing
// How long a folder's listing answers queries of its files. A file changed meanwhile by another
// program is seen with its listed size and time; readers read to the end of the transfer.
constexpr auto kListingLife = std::chrono::seconds(10);
constexpr std::size_t kListingsKept = 8;

thread_local std::string t_response;  // the server's reply to this thread's last command

enum class Kind { Internet, Session, Find, File };

struct Handle {
  explicit Handle(Kind k) : kind(k) {}
  virtual ~Handle() = default;
  Kind kind;
  HINTERNET parent = nullptr;
};

struct InternetH : Handle {
  InternetH() : Handle(Kind::Internet) {}
};

struct FileH;

struct Session : Handle {
  Session() : Handle(Kind::Session) {}
  ~Session() override {
    if (easy) {
      if (inMulti) curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    if (multi) curl_multi_cleanup(multi);
  }
  std::mutex m;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  bool inMulti = false;
  std::string baseUrl;  // ftp://host:port
  std::string user, password;
  DWORD flags = 0;
  std::string cwd = "/";
  bool tls = false;
  bool noMlsd = false;
  bool noMdtm = false;  // the server knows neither MDTM nor SIZE
  // The last folders listed, by folder path: within kListingLife a search for one of their
  // files without INTERNET_FLAG_RELOAD takes its answer from an MLSD listing (exact facts), and
  // ListedFileSize from any listing (a LIST gives exact sizes, its times to the minute at best),
  // instead of asking the server again. Anything this session changes on the server forgets them.
  struct Listing {
    Clock::time_point at;
    bool exactTimes = false;
    std::map<std::string, WIN32_FIND_DATAA> byName;
  };
  std::map<std::string, Listing> listings;
  HINTERNET openFile = nullptr;  // a file handle holds the session until it is closed
  // The receive buffer of the last download, kept for the next one: a download of many files
  // grows and faults in no new memory per file.
  std::string spareIn;
  // State of the running command.
  std::string partial;    // reply lines not yet complete
  std::string reply;      // lines of the reply being collected
  std::string lastReply;  // the last complete reply
  std::string failReply;  // the last complete reply of 400 or above
  std::string lastVerb;
  std::vector<std::pair<std::string, std::string>> replies;  // command word and reply, this run
  std::uint64_t progress = 0;
  bool done = false;
  CURLcode result = CURLE_OK;
};

struct FindH : Handle {
  FindH() : Handle(Kind::Find) {}
  std::vector<WIN32_FIND_DATAA> entries;
  std::size_t next = 0;
};

struct FileH : Handle {
  FileH() : Handle(Kind::File) {}
  Session* session = nullptr;
  std::shared_ptr<Session> keep;  // the session lives as long as its file
  bool write = false;
  std::size_t want = kReadAhead;
  std::string in;
  std::size_t inPos = 0;
  std::string out;
  std::size_t outPos = 0;
  bool eof = false;
  bool paused = false;
  bool readCalled = false;
  bool discard = false;
  std::uint64_t discarded = 0;
  DWORD error = 0;  // once set, the transfer is over and failed
};

std::mutex g_mu;
std::map<HINTERNET, std::shared_ptr<Handle>> g_handles;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HINTERNET Register(std::shared_ptr<Handle> h) {
  HINTERNET id = h.get();
  std::lock_guard<std::mutex> lock(g_mu);
  g_handles[id] = std::move(h);
  return id;
}

template <class T>
std::shared_ptr<T> Lookup(HINTERNET id, Kind kind) {
  std::shared_ptr<Handle> h;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = g_handles.find(id);
    if (it != g_handles.end()) h = it->second;
  }
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (h->kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(h);
}

BOOL Fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

HINTERNET FailNull(DWORD e) {
  SetLastError(e);
  return nullptr;
}

// ---- curl callbacks ----------------------------------------------------------------------

int ReplyCode(const std::string& line) {
  if (line.size() < 3 || !isdigit(static_cast<unsigned char>(line[0])) ||
      !isdigit(static_cast<unsigned char>(line[1])) || !isdigit(static_cast<unsigned char>(line[2])))
    return 0;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* ud) {
  auto* s = static_cast<Session*>(ud);
  if (type == CURLINFO_HEADER_OUT) {
    // Keep only the command word: the rest may be a password.
    std::string verb;
    for (size_t i = 0; i < size && data[i] != ' ' && data[i] != '\r' && data[i] != '\n'; ++i) verb += data[i];
    s->lastVerb = verb;
    ++s->progress;
  } else if (type == CURLINFO_HEADER_IN) {
    s->partial.append(data, size);
    size_t nl;
    while ((nl = s->partial.find('\n')) != std::string::npos) {
      std::string line = s->partial.substr(0, nl);
      s->partial.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      s->reply += line;
      s->reply += "\r\n";
      int code = ReplyCode(line);
      if (code && (line.size() == 3 || line[3] == ' ')) {  // the last line of a reply
        s->lastReply = s->reply;
        s->replies.emplace_back(s->lastVerb, s->reply);
        if (code >= 400) s->failReply = s->reply;
        if (code == 234 && s->lastVerb == "AUTH") s->tls = true;
        s->reply.clear();
      }
    }
    ++s->progress;
  }
  return 0;
}

size_t OnReceive(char* p, size_t size, size_t n, void* ud) {
  auto* f = static_cast<FileH*>(ud);
  size_t len = size * n;
  if (f->discard) {
    f->discarded += len;
    f->session->progress += len;
    return len;
  }
  if (f->in.size() - f->inPos >= f->want) {
    f->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  f->in.append(p, len);
  f->session->progress += len;
  return len;
}

size_t OnSend(char* buf, size_t size, size_t n, void* ud) {
  auto* f = static_cast<FileH*>(ud);
  f->readCalled = true;
  size_t avail = f->out.size() - f->outPos;
  if (avail == 0) {
    if (f->eof) return 0;
    f->paused = true;
    return CURL_READFUNC_PAUSE;
  }
  size_t k = std::min(avail, size * n);
  std::memcpy(buf, f->out.data() + f->outPos, k);
  f->outPos += k;
  if (f->outPos == f->out.size()) {
    f->out.clear();
    f->outPos = 0;
  }
  f->session->progress += k;
  return k;
}

size_t OnCollect(char* p, size_t size, size_t n, void* ud) {
  static_cast<std::string*>(ud)->append(p, size * n);
  return size * n;
}

// ---- running commands ----------------------------------------------------------------------

void Prepare(Session& s) {
  curl_easy_reset(s.easy);
  CURL* e = s.easy;
  long stallSec = std::max<long>(1, static_cast<long>((g_stallMs.load() + 999) / 1000));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(e, CURLOPT_USERNAME, s.user.c_str());
  curl_easy_setopt(e, CURLOPT_PASSWORD, s.password.c_str());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, std::min<long>(stallSec, 30L));
  curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, stallSec);
  curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  {
    // Required: AUTH TLS and PROT P must be accepted, or the session ends before USER and PASS.
    const bool plainAllowed = (s.flags & INET_FLAG_FTP_PLAIN_ALLOWED) != 0;
    curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(plainAllowed ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    // TLS 1.2 at most. Under TLS 1.3 a server sends the session ticket of each data connection
    // once its side of that connection's handshake is done, often after the client has sent a
    // whole upload and closed: the late ticket meets a closed socket, the client's reset makes
    // the server drop the end of the upload ("426 Failure reading network stream"), and as
    // servers hand out tickets for one use each, the next data connection finds no fresh one
    // and is refused ("522 SSL connection failed: session reuse required"). Under TLS 1.2 every
    // data connection resumes the control connection's session and nothing follows the
    // handshake.
    curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
  }
  if (s.flags & INET_FLAG_FTP_NO_CERT_CHECK) {
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  // Test servers: the authorities to trust in place of the system's, in test programs only.
  if (const char* ca = platform::inet::TestAuthorityFile()) curl_easy_setopt(e, CURLOPT_CAINFO, ca);
  curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, OnDebug);
  curl_easy_setopt(e, CURLOPT_DEBUGDATA, &s);
  curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);  // feeds OnDebug only
  s.partial.clear();
  s.reply.clear();
  s.lastReply.clear();
  s.failReply.clear();
  s.replies.clear();
  s.done = false;
  s.result = CURLE_OK;
}

void Start(Session& s) {
  curl_multi_add_handle(s.multi, s.easy);
  s.inMulti = true;
}

void Stop(Session& s) {
  if (s.inMulti) {
    curl_multi_remove_handle(s.multi, s.easy);
    s.inMulti = false;
  }
}

// Runs the transfer until it ends or `enough` holds; gives up when the server shows no progress
// for the stall time.
// TRUE when libcurl has a socket to watch or a timer that runs out within the poll's time.
bool WaitsForAnything(CURLM* multi) {
  fd_set r, w, x;
  FD_ZERO(&r);
  FD_ZERO(&w);
  FD_ZERO(&x);
  int maxFd = -1;
  long timeout = -1;
  if (curl_multi_fdset(multi, &r, &w, &x, &maxFd) != CURLM_OK) return true;
  curl_multi_timeout(multi, &timeout);
  return maxFd >= 0 || (timeout >= 0 && timeout < 100);
}

void Drive(Session& s, const std::function<bool()>& enough) {
  int idleRounds = 0;
  auto lastTime = Clock::now();
  std::uint64_t lastProgress = s.progress;
  while (!s.done) {
    int running = 0;
    curl_multi_perform(s.multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(s.multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        s.done = true;
        s.result = msg->data.result;
      }
    }
    if (s.done || (enough && enough())) return;
    auto now = Clock::now();
    if (s.progress != lastProgress) {
      lastProgress = s.progress;
      lastTime = now;
    } else if (now - lastTime > std::chrono::milliseconds(g_stallMs.load())) {
      Stop(s);
      s.done = true;
      s.result = CURLE_OPERATION_TIMEDOUT;
      return;
    }
    // After the server's passive-mode reply libcurl sets up the data connection but starts its
    // connect only on the next perform, with no socket and no timer to wait for: a poll would
    // sleep its whole time-out, 100 ms per file. Perform again at once then (a few times in a
    // row at most, so an unforeseen idle state cannot spin).
    if (idleRounds < 8 && !WaitsForAnything(s.multi)) {
      ++idleRounds;
      continue;
    }
    idleRounds = 0;
    curl_multi_poll(s.multi, nullptr, 0, 100, nullptr);
  }
}

CURLcode RunToEnd(Session& s) {
  Start(s);
  Drive(s, nullptr);
  Stop(s);
  return s.result;
}

// The Internet error for a failed command; keeps the server's reply for the thread.
DWORD MapResult(Session& s, CURLcode rc, bool connecting) {
  t_response = s.failReply.empty() ? s.lastReply : s.failReply;
  switch (rc) {
    case CURLE_OK: return ERROR_SUCCESS;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      // On a running session this means the control connection was lost and could not be
      // made again: the session is gone.
      return connecting ? ERROR_INTERNET_CANNOT_CONNECT : ERROR_FTP_DROPPED;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_LOGIN_DENIED:
      return s.lastVerb == "USER" ? ERROR_INTERNET_INCORRECT_USER_NAME : ERROR_INTERNET_INCORRECT_PASSWORD;
    case CURLE_PEER_FAILED_VERIFICATION: return ERROR_INTERNET_INVALID_CA;
    case CURLE_USE_SSL_FAILED: return ERROR_FTP_TLS_REFUSED;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CACERT_BADFILE: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_SEND_ERROR: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    default:
      // A refusal of the server carries its reply; anything else is a broken connection.
      return s.failReply.empty() ? ERROR_FTP_DROPPED : ERROR_INTERNET_EXTENDED_ERROR;
  }
}

bool HasControl(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::string Encode(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : path) {
    if (isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    }
  }
  return r;
}

std::string AbsPath(const Session& s, const char* name) {
  std::string n = name ? name : "";
  if (!n.empty() && n[0] == '/') return n;
  std::string base = s.cwd;
  if (n.empty()) return base;
  if (base.empty() || base.back() != '/') base += '/';
  return base + n;
}

// A URL whose path is the absolute server path; `dir` makes it name a directory.
std::string UrlFor(const Session& s, std::string abs, bool dir) {
  while (abs.size() > 1 && abs[0] == '/' && abs[1] == '/') abs.erase(0, 1);
  if (!abs.empty() && abs[0] == '/') abs.erase(0, 1);
  std::string url = s.baseUrl + "/%2F" + Encode(abs);
  if (dir && (url.empty() || url.back() != '/')) url += '/';
  return url;
}

// Runs FTP commands on the control connection; TRUE when every one was accepted.
CURLcode RunCommands(Session& s, const std::vector<std::string>& cmds) {
  Prepare(s);
  curl_slist* list = nullptr;
  for (const auto& c : cmds) list = curl_slist_append(list, c.c_str());
  curl_easy_setopt(s.easy, CURLOPT_URL, (s.baseUrl + "/").c_str());
  curl_easy_setopt(s.easy, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(s.easy, CURLOPT_QUOTE, list);
  CURLcode rc = RunToEnd(s);
  curl_easy_setopt(s.easy, CURLOPT_QUOTE, nullptr);
  curl_slist_free_all(list);
  return rc;
}

// Locks a session for a command; fails while a file holds it.
class SessionUse {
 public:
  explicit SessionUse(HINTERNET id) : s_(Lookup<Session>(id, Kind::Session)) {
    if (!s_) return;
    lock_ = std::unique_lock<std::mutex>(s_->m);
    if (s_->openFile) {
      SetLastError(ERROR_FTP_TRANSFER_IN_PROGRESS);
      lock_.unlock();
      s_.reset();
    }
  }
  Session* operator->() const { return s_.get(); }
  Session& operator*() const { return *s_; }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  std::shared_ptr<Session> s_;
  std::unique_lock<std::mutex> lock_;
};

enum class ListResult { Ok, Missing, Failed };
ListResult Stat(Session& s, const std::string& abs, WIN32_FIND_DATAA& fd, DWORD& err, bool useListing = true);

// A refusal of a command on `abs` as ERROR_FILE_NOT_FOUND when the path is not there. Servers
// word a missing file as they like: vsftpd answers a bare "550 Failed to open file." or "550
// Delete operation failed.", where others say "No such file". The server's reply stays the
// thread's response.
DWORD MissingFileOr(Session& s, const std::string& abs, DWORD err) {
  if (err != ERROR_INTERNET_EXTENDED_ERROR || ReplyCode(s.failReply) != 550) return err;
  const std::string reply = t_response;
  WIN32_FIND_DATAA fd;
  DWORD ignored = 0;
  ListResult lr = Stat(s, abs, fd, ignored, false);
  t_response = reply;
  return lr == ListResult::Missing ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : err;
}

// Runs commands; with `subject`, a refusal because that path is missing gives ERROR_FILE_NOT_FOUND.
BOOL SimpleCommand(HINTERNET session, const std::vector<std::string>& cmds, const std::string* subject = nullptr) {
  SessionUse s(session);
  if (!s) return FALSE;
  for (const auto& c : cmds)
    if (HasControl(c)) return Fail(ERROR_INVALID_NAME);
  s->listings.clear();  // every command run this way may change the server
  CURLcode rc = RunCommands(*s, cmds);
  DWORD e = MapResult(*s, rc, false);
  if (e && subject) e = MissingFileOr(*s, *subject, e);
  if (e) return Fail(e);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// ---- listings ----------------------------------------------------------------------------

FILETIME ParseMlsxTime(const std::string& v) {
  if (v.size() < 14) return {};
  struct tm tm {};
  tm.tm_year = std::atoi(v.substr(0, 4).c_str()) - 1900;
  tm.tm_mon = std::atoi(v.substr(4, 2).c_str()) - 1;
  tm.tm_mday = std::atoi(v.substr(6, 2).c_str());
  tm.tm_hour = std::atoi(v.substr(8, 2).c_str());
  tm.tm_min = std::atoi(v.substr(10, 2).c_str());
  tm.tm_sec = std::atoi(v.substr(12, 2).c_str());
  return platform::FileTimeFromUnix(timegm(&tm));
}

void SetName(WIN32_FIND_DATAA& fd, const std::string& name) {
  std::size_t n = std::min(name.size(), sizeof fd.cFileName - 1);
  std::memcpy(fd.cFileName, name.data(), n);
  fd.cFileName[n] = 0;
}

void SetSize(WIN32_FIND_DATAA& fd, std::uint64_t size) {
  fd.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  fd.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
}

void SetTimes(WIN32_FIND_DATAA& fd, const FILETIME& t) {
  fd.ftLastWriteTime = t;
  fd.ftCreationTime = t;
  fd.ftLastAccessTime = t;
}

// A name a find record can carry whole: not empty, no NUL byte that would cut it, not longer
// than the record's field. Any other name would stand for a different file.
bool UsableName(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos && name.size() < sizeof(WIN32_FIND_DATAA{}.cFileName);
}

// One MLSD/MLST line: "fact=value;fact=value; name". FALSE for the directory's own entries.
bool ParseMlsxLine(const std::string& line, WIN32_FIND_DATAA& fd, bool keepPath = false) {
  std::size_t sp = line.find(' ');
  if (sp == std::string::npos) return false;
  std::string facts = line.substr(0, sp);
  std::string name = line.substr(sp + 1);
  if (!keepPath) {
    std::size_t slash = name.rfind('/');
    if (slash != std::string::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
  }
  fd = WIN32_FIND_DATAA{};
  fd.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
  std::size_t pos = 0;
  while (pos < facts.size()) {
    std::size_t semi = facts.find(';', pos);
    if (semi == std::string::npos) semi = facts.size();
    std::string fact = facts.substr(pos, semi - pos);
    pos = semi + 1;
    std::size_t eq = fact.find('=');
    if (eq == std::string::npos) continue;
    std::string key = fact.substr(0, eq), value = fact.substr(eq + 1);
    for (auto& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::string lv = value;
    for (auto& c : lv) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (key == "type") {
      if (lv == "cdir" || lv == "pdir") return false;
      if (lv == "dir") fd.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    } else if (key == "size") {
      SetSize(fd, std::strtoull(value.c_str(), nullptr, 10));
    } else if (key == "modify") {
      SetTimes(fd, ParseMlsxTime(value));
    }
  }
  if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) SetSize(fd, 0);
  if (!UsableName(name)) return false;
  SetName(fd, name);
  return true;
}

// One line of a Unix "ls -l" style listing.
bool ParseListLine(const std::string& line, WIN32_FIND_DATAA& fd) {
  static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  if (line.size() < 10 || line.compare(0, 5, "total") == 0) return false;
  std::vector<std::string> tok;
  std::size_t pos = 0;
  while (tok.size() < 8) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    std::size_t end = line.find(' ', pos);
    if (end == std::string::npos) return false;
    tok.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  if (pos < line.size()) ++pos;
  std::string name = line.substr(pos);
  fd = WIN32_FIND_DATAA{};
  char type = tok[0][0];
  if (type == 'l') {
    std::size_t arrow = name.find(" -> ");
    if (arrow != std::string::npos) name = name.substr(0, arrow);
  }
  if (!UsableName(name) || name == "." || name == "..") return false;
  fd.dwFileAttributes = type == 'd' ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  if (type != 'd') SetSize(fd, std::strtoull(tok[4].c_str(), nullptr, 10));
  struct tm tm {};
  std::string mon = tok[5];
  for (auto& c : mon) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  for (int i = 0; i < 12; ++i)
    if (mon == months[i]) tm.tm_mon = i;
  tm.tm_mday = std::atoi(tok[6].c_str());
  time_t now = time(nullptr);
  struct tm cur {};
  gmtime_r(&now, &cur);
  if (tok[7].find(':') != std::string::npos) {
    tm.tm_year = cur.tm_year;
    tm.tm_hour = std::atoi(tok[7].c_str());
    tm.tm_min = std::atoi(tok[7].c_str() + tok[7].find(':') + 1);
    if (timegm(&tm) > now + 86400) --tm.tm_year;
  } else {
    tm.tm_year = std::atoi(tok[7].c_str()) - 1900;
  }
  SetTimes(fd, platform::FileTimeFromUnix(timegm(&tm)));
  SetName(fd, name);
  return true;
}


std::string DirName(const std::string& abs);

void Remember(Session& s, std::string dir, const std::vector<WIN32_FIND_DATAA>& entries, bool exactTimes) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (s.listings.size() >= kListingsKept) s.listings.clear();
  Session::Listing& l = s.listings[dir];
  l.at = Clock::now();
  l.exactTimes = exactTimes;
  l.byName.clear();
  for (const auto& e : entries) l.byName[e.cFileName] = e;
}

// The entries of a directory.
ListResult ListDirectory(Session& s, const std::string& abs, std::vector<WIN32_FIND_DATAA>& out, DWORD& err) {
  for (int pass = 0; pass < 2; ++pass) {
    bool mlsd = !s.noMlsd;
    std::string data;
    Prepare(s);
    curl_easy_setopt(s.easy, CURLOPT_URL, UrlFor(s, abs, true).c_str());
    if (mlsd) curl_easy_setopt(s.easy, CURLOPT_CUSTOMREQUEST, "MLSD");
    curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, OnCollect);
    curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &data);
    CURLcode rc = RunToEnd(s);
    if (rc != CURLE_OK) {
      int code = ReplyCode(s.failReply);
      if (mlsd && (code == 500 || code == 502 || code == 504)) {
        s.noMlsd = true;
        continue;
      }
      err = MapResult(s, rc, false);
      if (err == ERROR_INTERNET_EXTENDED_ERROR && (code == 550 || code == 501 || code == 450) &&
          t_response.find("No such") != std::string::npos)
        return ListResult::Missing;
      return ListResult::Failed;
    }
    MapResult(s, rc, false);
    std::size_t pos = 0;
    while (pos < data.size()) {
      std::size_t nl = data.find('\n', pos);
      if (nl == std::string::npos) nl = data.size();
      std::string line = data.substr(pos, nl - pos);
      pos = nl + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      WIN32_FIND_DATAA fd;
      if (mlsd ? ParseMlsxLine(line, fd) : ParseListLine(line, fd)) out.push_back(fd);
    }
    Remember(s, abs, out, mlsd);
    return ListResult::Ok;
  }
  err = ERROR_INTERNET_INTERNAL_ERROR;
  return ListResult::Failed;
}

std::string BaseName(const std::string& abs) {
  std::string p = abs;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string DirName(const std::string& abs) {
  std::size_t slash = abs.rfind('/');
  if (slash == std::string::npos) return "/";
  if (slash == 0) return "/";
  return abs.substr(0, slash);
}

// What MDTM and SIZE tell of a path; both are asked in one go and each may be refused.
struct FileFacts {
  CURLcode lost = CURLE_OK;  // the connection failed
  bool haveTime = false, haveSize = false;
  FILETIME time{};
  std::uint64_t size = 0;
};

FileFacts AskFileFacts(Session& s, const std::string& abs) {
  FileFacts f;
  // "*": a refusal does not end the run (a directory or a missing name has neither).
  CURLcode rc = RunCommands(s, {"TYPE I", "*MDTM " + abs, "*SIZE " + abs});
  if (rc != CURLE_OK) {
    f.lost = rc;
    return f;
  }
  bool unknown = false;
  for (const auto& [verb, reply] : s.replies) {
    int code = ReplyCode(reply);
    std::string value = reply.size() > 4 ? reply.substr(4, reply.find('\r') - 4) : std::string();
    if (code == 500 || code == 502 || code == 504) unknown = true;
    if (code != 213) continue;
    if (verb == "MDTM" && value.size() >= 14) {
      f.time = ParseMlsxTime(value);
      f.haveTime = true;
    } else if (verb == "SIZE" && !value.empty()) {
      f.size = std::strtoull(value.c_str(), nullptr, 10);
      f.haveSize = true;
    }
  }
  if (unknown && !f.haveTime && !f.haveSize) s.noMdtm = true;
  return f;
}

// The session's listing of the folder of `abs` while it answers queries; null when there is none.
const Session::Listing* RecentListing(const Session& s, const std::string& abs) {
  auto it = s.listings.find(DirName(abs));
  return it != s.listings.end() && Clock::now() - it->second.at < kListingLife ? &it->second : nullptr;
}

// Facts of one path: Ok with the entry, Missing, or Failed.
ListResult Stat(Session& s, const std::string& abs, WIN32_FIND_DATAA& fd, DWORD& err, bool useListing) {
  if (useListing) {
    const Session::Listing* listing = RecentListing(s, abs);
    if (listing && listing->exactTimes) {
      auto entry = listing->byName.find(BaseName(abs));
      if (entry == listing->byName.end()) return ListResult::Missing;
      fd = entry->second;
      return ListResult::Ok;
    }
  }
  if (!s.noMlsd) {
    CURLcode rc = RunCommands(s, {"MLST " + abs});
    if (rc == CURLE_OK) {
      MapResult(s, rc, false);
      std::size_t pos = 0;
      const std::string& r = s.lastReply;
      while (pos < r.size()) {
        std::size_t nl = r.find("\r\n", pos);
        if (nl == std::string::npos) nl = r.size();
        std::string line = r.substr(pos, nl - pos);
        pos = nl + 2;
        if (!line.empty() && line[0] == ' ' && ParseMlsxLine(line.substr(1), fd)) {
          SetName(fd, BaseName(abs));
          return ListResult::Ok;
        }
      }
      err = ERROR_INTERNET_INTERNAL_ERROR;
      return ListResult::Failed;
    }
    int code = ReplyCode(s.failReply);
    if (code == 550 || code == 450 || code == 501) {
      MapResult(s, rc, false);
      return ListResult::Missing;
    }
    if (!(code == 500 || code == 502 || code == 504)) {
      err = MapResult(s, rc, false);
      return ListResult::Failed;
    }
    s.noMlsd = true;
  }
  std::string parent = DirName(abs), name = BaseName(abs);
  if (abs == "/" || name.empty()) {
    fd = WIN32_FIND_DATAA{};
    fd.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    SetName(fd, "/");
    return ListResult::Ok;
  }
  // Without MLST: a file's exact time and size from MDTM and SIZE ...
  FILETIME exact{};
  bool haveTime = false;
  if (!s.noMdtm) {
    FileFacts facts = AskFileFacts(s, abs);
    if (facts.lost != CURLE_OK) {
      err = MapResult(s, facts.lost, false);
      return ListResult::Failed;
    }
    haveTime = facts.haveTime;
    exact = facts.time;
    if (facts.haveTime && facts.haveSize) {
      fd = WIN32_FIND_DATAA{};
      fd.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
      SetSize(fd, facts.size);
      SetTimes(fd, facts.time);
      SetName(fd, name);
      return ListResult::Ok;
    }
  }
  // ... else (a directory, nothing, or a server without them) the name in the listing of its
  // directory, whose times are to the minute at best.
  std::vector<WIN32_FIND_DATAA> entries;
  ListResult lr = ListDirectory(s, parent, entries, err);
  if (lr != ListResult::Ok) return lr;
  for (const auto& e : entries)
    if (name == e.cFileName) {
      fd = e;
      if (haveTime && !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) SetTimes(fd, exact);
      return ListResult::Ok;
    }
  return ListResult::Missing;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// '*' any run of characters, '?' one character; every other character stands for itself
// (a name holding "[x]" or a backslash is a name, not a pattern).
bool MatchesPattern(const char* p, const char* n) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || *p == *n) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

// ---- file transfers ----------------------------------------------------------------------

HINTERNET OpenTransfer(HINTERNET session, LPCSTR fileName, bool write, bool append) {
  auto s = Lookup<Session>(session, Kind::Session);
  if (!s) return nullptr;
  std::lock_guard<std::mutex> lock(s->m);
  if (s->openFile) return FailNull(ERROR_FTP_TRANSFER_IN_PROGRESS);
  if (!fileName || !*fileName) return FailNull(ERROR_INVALID_PARAMETER);
  std::string abs = AbsPath(*s, fileName);
  if (HasControl(abs)) return FailNull(ERROR_INVALID_NAME);
  if (write) s->listings.clear();
  auto f = std::make_shared<FileH>();
  f->parent = session;
  f->session = s.get();
  f->keep = s;
  f->write = write;
  if (!write) {
    f->in.swap(s->spareIn);
    f->in.clear();
  }
  Prepare(*s);
  curl_easy_setopt(s->easy, CURLOPT_URL, UrlFor(*s, abs, false).c_str());
  if (write) {
    curl_easy_setopt(s->easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(s->easy, CURLOPT_READFUNCTION, OnSend);
    curl_easy_setopt(s->easy, CURLOPT_READDATA, f.get());
    if (append) curl_easy_setopt(s->easy, CURLOPT_APPEND, 1L);
  } else {
    curl_easy_setopt(s->easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);  // no SIZE: the reply is the RETR's
    curl_easy_setopt(s->easy, CURLOPT_WRITEFUNCTION, OnReceive);
    curl_easy_setopt(s->easy, CURLOPT_WRITEDATA, f.get());
  }
  Start(*s);
  // The server has taken the command once data flows (or the file turned out empty).
  Drive(*s, [&] { return write ? f->readCalled : !f->in.empty(); });
  if (s->done && s->result != CURLE_OK) {
    Stop(*s);
    DWORD e = MapResult(*s, s->result, false);
    return FailNull(write ? e : MissingFileOr(*s, abs, e));
  }
  MapResult(*s, CURLE_OK, false);
  HINTERNET id = Register(f);
  s->openFile = id;
  SetLastError(ERROR_SUCCESS);
  return id;
}

// Ends a transfer; TRUE when the server confirmed it.
BOOL FinishTransfer(FileH& f) {
  Session& s = *f.session;
  BOOL ok = TRUE;
  DWORD err = ERROR_SUCCESS;
  if (f.write) {
    if (f.error) {
      ok = FALSE;
      err = f.error;
    } else {
      f.eof = true;
      if (f.paused) {
        f.paused = false;
        curl_easy_pause(s.easy, CURLPAUSE_CONT);
      }
      Drive(s, nullptr);
      if (!s.done) {
        s.done = true;
        s.result = CURLE_OPERATION_TIMEDOUT;
      }
      if (s.result != CURLE_OK) {
        ok = FALSE;
        err = MapResult(s, s.result, false);
      } else {
        MapResult(s, CURLE_OK, false);
      }
    }
  } else if (!s.done) {
    // The reader stopped early: let a small rest run out, else drop the transfer.
    f.discard = true;
    if (f.paused) {
      f.paused = false;
      curl_easy_pause(s.easy, CURLPAUSE_CONT);
    }
    Drive(s, [&] { return f.discarded > kReadAhead; });
  }
  Stop(s);
  s.openFile = nullptr;
  if (!f.write) {
    s.spareIn.swap(f.in);
    f.inPos = 0;
  }
  if (!ok) return Fail(err);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CloseOne(const std::shared_ptr<Handle>& h);

std::vector<std::shared_ptr<Handle>> TakeChildren(HINTERNET parent) {
  std::vector<std::shared_ptr<Handle>> kids;
  std::lock_guard<std::mutex> lock(g_mu);
  for (auto it = g_handles.begin(); it != g_handles.end();) {
    if (it->second->parent == parent) {
      kids.push_back(it->second);
      it = g_handles.erase(it);
    } else {
      ++it;
    }
  }
  return kids;
}

BOOL CloseOne(const std::shared_ptr<Handle>& h) {
  switch (h->kind) {
    case Kind::Internet:
    case Kind::Session: {
      for (auto& kid : TakeChildren(h.get())) CloseOne(kid);
      if (h->kind == Kind::Session) {
        auto* s = static_cast<Session*>(h.get());
        std::lock_guard<std::mutex> lock(s->m);
        Stop(*s);
      }
      return TRUE;
    }
    case Kind::Find: return TRUE;
    case Kind::File: {
      auto* f = static_cast<FileH*>(h.get());
      std::lock_guard<std::mutex> lock(f->session->m);
      return FinishTransfer(*f);
    }
  }
  return TRUE;
}

}  // namespace

// ---- the calls -------------------------------------------------------------------------------

HINTERNET InternetOpenA(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD) {
  GlobalInit();
  auto h = std::make_shared<InternetH>();
  HINTERNET id = Register(h);
  SetLastError(ERROR_SUCCESS);
  return id;
}

HINTERNET InternetConnectA(HINTERNET internet, LPCSTR server, INTERNET_PORT port, LPCSTR user,
                           LPCSTR password, DWORD service, DWORD flags, DWORD_PTR) {
  if (!Lookup<InternetH>(internet, Kind::Internet)) return nullptr;
  if (service != INTERNET_SERVICE_FTP) return FailNull(ERROR_INVALID_PARAMETER);
  std::string host = server ? server : "";
  while (!host.empty() && host.front() == ' ') host.erase(0, 1);
  while (!host.empty() && host.back() == ' ') host.pop_back();
  if (host.empty() || HasControl(host) || host.find_first_of("/@?#\\ ") != std::string::npos)
    return FailNull(ERROR_INTERNET_NAME_NOT_RESOLVED);
  unsigned p = port ? port : static_cast<unsigned>(INTERNET_DEFAULT_FTP_PORT);
  std::string urlHost = host;
  if (host[0] == '[') {
    std::size_t close = host.find(']');
    if (close == std::string::npos) return FailNull(ERROR_INTERNET_NAME_NOT_RESOLVED);
    urlHost = host.substr(0, close + 1);
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return FailNull(ERROR_INTERNET_NAME_NOT_RESOLVED);
      p = static_cast<unsigned>(std::atoi(host.c_str() + close + 2));
    }
  } else if (std::count(host.begin(), host.end(), ':') == 1) {
    std::size_t colon = host.find(':');
    urlHost = host.substr(0, colon);
    p = static_cast<unsigned>(std::atoi(host.c_str() + colon + 1));
  } else if (host.find(':') != std::string::npos) {
    urlHost = "[" + host + "]";  // a bare IPv6 address
  }
  if (p == 0 || p > 65535) return FailNull(ERROR_INTERNET_NAME_NOT_RESOLVED);

  auto s = std::make_shared<Session>();
  s->parent = internet;
  s->multi = curl_multi_init();
  s->easy = curl_easy_init();
  if (!s->multi || !s->easy) return FailNull(ERROR_NOT_ENOUGH_MEMORY);
  s->baseUrl = "ftp://" + urlHost + ":" + std::to_string(p);
  s->user = user && *user ? user : "anonymous";
  s->password = user && *user ? (password ? password : "") : "anonymous@";
  s->flags = flags;
  Prepare(*s);
  curl_easy_setopt(s->easy, CURLOPT_URL, (s->baseUrl + "/").c_str());
  curl_easy_setopt(s->easy, CURLOPT_NOBODY, 1L);
  CURLcode rc = RunToEnd(*s);
  if (rc != CURLE_OK) return FailNull(MapResult(*s, rc, true));
  MapResult(*s, rc, true);
  char* entry = nullptr;
  if (curl_easy_getinfo(s->easy, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry && *entry == '/')
    s->cwd = entry;
  HINTERNET id = Register(s);
  SetLastError(ERROR_SUCCESS);
  return id;
}

BOOL InternetCloseHandle(HINTERNET handle) {
  std::shared_ptr<Handle> h;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = g_handles.find(handle);
    if (it != g_handles.end()) {
      h = it->second;
      g_handles.erase(it);
    }
  }
  if (!h) return Fail(ERROR_INVALID_HANDLE);
  return CloseOne(h);
}

HINTERNET FtpFindFirstFileA(HINTERNET session, LPCSTR search, WIN32_FIND_DATAA* findData, DWORD flags, DWORD_PTR) {
  SessionUse s(session);
  if (!s) return nullptr;
  std::string name = search ? search : "";
  if (HasControl(name)) return FailNull(ERROR_INVALID_NAME);
  std::string abs = AbsPath(*s, name.c_str());
  auto find = std::make_shared<FindH>();
  find->parent = session;
  DWORD err = ERROR_SUCCESS;
  ListResult lr;
  if (name.empty() || abs.back() == '/') {
    lr = ListDirectory(*s, abs, find->entries, err);
  } else if (HasWildcard(BaseName(abs))) {
    std::vector<WIN32_FIND_DATAA> all;
    std::string pattern = BaseName(abs);
    lr = ListDirectory(*s, DirName(abs), all, err);
    for (const auto& e : all)
      if (MatchesPattern(pattern.c_str(), e.cFileName)) find->entries.push_back(e);
  } else {
    WIN32_FIND_DATAA fd;
    lr = Stat(*s, abs, fd, err, !(flags & INTERNET_FLAG_RELOAD));
    if (lr == ListResult::Ok) {
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        lr = ListDirectory(*s, abs, find->entries, err);
      else
        find->entries.push_back(fd);
    }
  }
  if (lr == ListResult::Failed) return FailNull(err);
  if (find->entries.empty()) return FailNull(ERROR_NO_MORE_FILES);
  if (findData) *findData = find->entries[0];
  find->next = 1;
  HINTERNET id = Register(find);
  SetLastError(ERROR_SUCCESS);
  return id;
}

BOOL InternetFindNextFileA(HINTERNET find, LPVOID findData) {
  auto f = Lookup<FindH>(find, Kind::Find);
  if (!f) return FALSE;
  if (f->next >= f->entries.size()) return Fail(ERROR_NO_MORE_FILES);
  if (findData) *static_cast<WIN32_FIND_DATAA*>(findData) = f->entries[f->next];
  ++f->next;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

HINTERNET FtpOpenFileA(HINTERNET session, LPCSTR fileName, DWORD access, DWORD, DWORD_PTR) {
  if (access == GENERIC_READ) return OpenTransfer(session, fileName, false, false);
  if (access == GENERIC_WRITE) return OpenTransfer(session, fileName, true, false);
  return FailNull(ERROR_INVALID_PARAMETER);
}

HINTERNET FtpAppendFileA(HINTERNET session, LPCSTR fileName, DWORD, DWORD_PTR) {
  return OpenTransfer(session, fileName, true, true);
}

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, DWORD* read) {
  if (read) *read = 0;
  auto f = Lookup<FileH>(file, Kind::File);
  if (!f) return FALSE;
  if (f->write) return Fail(ERROR_INVALID_HANDLE);
  Session& s = *f->session;
  std::lock_guard<std::mutex> lock(s.m);
  f->want = std::max<std::size_t>(kReadAhead, toRead);
  auto avail = [&] { return f->in.size() - f->inPos; };
  while (avail() < toRead && !s.done) {
    if (f->paused) {
      f->paused = false;
      curl_easy_pause(s.easy, CURLPAUSE_CONT);
    }
    Drive(s, [&] { return avail() >= toRead || f->paused; });
  }
  if (avail() < toRead && s.result != CURLE_OK) return Fail(MapResult(s, s.result, false));
  std::size_t k = std::min<std::size_t>(avail(), toRead);
  if (k) std::memcpy(buffer, f->in.data() + f->inPos, k);
  f->inPos += k;
  if (f->inPos > kReadAhead || f->inPos == f->in.size()) {
    f->in.erase(0, f->inPos);
    f->inPos = 0;
  }
  if (read) *read = static_cast<DWORD>(k);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL InternetWriteFile(HINTERNET file, LPCVOID buffer, DWORD toWrite, DWORD* written) {
  if (written) *written = 0;
  auto f = Lookup<FileH>(file, Kind::File);
  if (!f) return FALSE;
  if (!f->write) return Fail(ERROR_INVALID_HANDLE);
  Session& s = *f->session;
  std::lock_guard<std::mutex> lock(s.m);
  if (f->error) return Fail(f->error);
  if (s.done) {
    // The server ended the transfer before the file was complete.
    f->error = s.result != CURLE_OK ? MapResult(s, s.result, false) : ERROR_FTP_DROPPED;
    return Fail(f->error);
  }
  f->out.append(static_cast<const char*>(buffer), toWrite);
  if (f->paused) {
    f->paused = false;
    curl_easy_pause(s.easy, CURLPAUSE_CONT);
  }
  Drive(s, [&] { return f->out.size() == f->outPos && f->paused; });
  if (s.done) {
    f->error = s.result != CURLE_OK ? MapResult(s, s.result, false) : ERROR_FTP_DROPPED;
    return Fail(f->error);
  }
  if (written) *written = toWrite;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL FtpDeleteFileA(HINTERNET session, LPCSTR fileName) {
  auto s = Lookup<Session>(session, Kind::Session);
  if (!s) return FALSE;
  const std::string abs = AbsPath(*s, fileName);
  return SimpleCommand(session, {"DELE " + abs}, &abs);
}

BOOL FtpRenameFileA(HINTERNET session, LPCSTR existing, LPCSTR newName) {
  auto s = Lookup<Session>(session, Kind::Session);
  if (!s) return FALSE;
  const std::string from = AbsPath(*s, existing);
  return SimpleCommand(session, {"RNFR " + from, "RNTO " + AbsPath(*s, newName)}, &from);
}

BOOL FtpCreateDirectoryA(HINTERNET session, LPCSTR directory) {
  auto s = Lookup<Session>(session, Kind::Session);
  if (!s) return FALSE;
  return SimpleCommand(session, {"MKD " + AbsPath(*s, directory)});
}

BOOL FtpRemoveDirectoryA(HINTERNET session, LPCSTR directory) {
  auto s = Lookup<Session>(session, Kind::Session);
  if (!s) return FALSE;
  return SimpleCommand(session, {"RMD " + AbsPath(*s, directory)});
}

BOOL FtpSetCurrentDirectoryA(HINTERNET session, LPCSTR directory) {
  SessionUse s(session);
  if (!s) return FALSE;
  std::string abs = AbsPath(*s, directory);
  if (HasControl(abs)) return Fail(ERROR_INVALID_NAME);
  // Paths are always sent whole, so the directory is checked on the server and kept here.
  CURLcode rc = RunCommands(*s, {"CWD " + abs});
  DWORD e = MapResult(*s, rc, false);
  if (e) return Fail(e);
  while (abs.size() > 1 && abs.back() == '/') abs.pop_back();
  s->cwd = abs;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL FtpGetCurrentDirectoryA(HINTERNET session, LPSTR buffer, DWORD* length) {
  auto s = Lookup<Session>(session, Kind::Session);
  if (!s) return FALSE;
  if (!length) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(s->m);
  if (!buffer || *length <= s->cwd.size()) {
    *length = static_cast<DWORD>(s->cwd.size() + 1);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, s->cwd.c_str(), s->cwd.size() + 1);
  *length = static_cast<DWORD>(s->cwd.size());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL InternetGetLastResponseInfoA(DWORD* error, LPSTR buffer, DWORD* length) {
  if (error) *error = 0;
  if (!length) return Fail(ERROR_INVALID_PARAMETER);
  if (!buffer || *length <= t_response.size()) {
    *length = static_cast<DWORD>(t_response.size() + 1);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, t_response.c_str(), t_response.size() + 1);
  *length = static_cast<DWORD>(t_response.size());
  return TRUE;
}

DWORD InternetAttemptConnect(DWORD) { return ERROR_SUCCESS; }

BOOL InternetAutodialHangup(DWORD) { return TRUE; }

namespace platform::inet {

void SetStallTimeout(DWORD milliseconds) { g_stallMs = milliseconds ? milliseconds : 1; }

std::vector<WIN32_FIND_DATAA> ParseListingText(const std::string& text, bool mlsd) {
  std::vector<WIN32_FIND_DATAA> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    WIN32_FIND_DATAA fd;
    if (mlsd ? ParseMlsxLine(line, fd) : ParseListLine(line, fd)) out.push_back(fd);
  }
  return out;
}

BOOL ListedFileSize(HINTERNET session, LPCSTR fileName, ULONGLONG* size) {
  SessionUse s(session);
  if (!s || !fileName || !*fileName) return FALSE;
  const std::string abs = AbsPath(*s, fileName);
  const Session::Listing* listing = RecentListing(*s, abs);
  if (!listing) return FALSE;
  auto entry = listing->byName.find(BaseName(abs));
  if (entry == listing->byName.end() || (entry->second.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return FALSE;
  *size = (static_cast<ULONGLONG>(entry->second.nFileSizeHigh) << 32) | entry->second.nFileSizeLow;
  return TRUE;
}

BOOL SessionUsesTls(HINTERNET session) {
  auto s = Lookup<Session>(session, Kind::Session);
  if (!s) return FALSE;
  std::lock_guard<std::mutex> lock(s->m);
  return s->tls ? TRUE : FALSE;
}

void HonourTestAuthorityVariable() { g_testAuthorityVariable = true; }

const char* TestAuthorityFile() {
  if (!g_testAuthorityVariable.load()) return nullptr;
  const char* ca = std::getenv("TALVO_FTP_CA_FILE");
  return ca && *ca ? ca : nullptr;
}

DWORD StallTimeout() { return g_stallMs.load(); }

}  // namespace platform::inet
