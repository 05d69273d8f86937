#include "base/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "base/strings.hpp"

namespace tavro::http {

namespace {

// curl_global_init must run once before any other call and not race itself.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl's texts begin with a capital; ours are lower-case.
std::string lowerFirst(std::string_view s) {
  std::string out(s);
  if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
  return out;
}

// One part of a parsed address; nullopt when the address has none.
std::optional<std::string> part(Curl_URL* h, CURLUPart which) {
  char* p = nullptr;
  if (curl_url_get(h, which, &p, 0) != CURLUE_OK || !p) return std::nullopt;
  std::string out(p);
  curl_free(p);
  return out;
}

bool followable(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Transfer {
  const Context* ctx = nullptr;
  const Request* req = nullptr;
  bool follow = false;  // a redirect answer will be followed, not returned
  uint64_t maxBody = 0;
  uint64_t passed = 0;  // body bytes kept or handed on
  bool headDone = false;  // the final answer's headers are all in
  bool skipBody = false;  // a redirect's body: nobody wants it
  bool stoppedQuietly = false;  // a short write that is not a failure
  std::optional<Error> own;  // what OnHead or OnBody returned
  Context::Clock::time_point start;
  std::chrono::milliseconds headerTimeout{0};
  bool headerTimedOut = false;
  Response resp;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  if (t->skipBody) {
    t->stoppedQuietly = true;
    return 0;
  }
  const uint64_t room = t->maxBody - std::min(t->maxBody, t->passed);
  const size_t take = static_cast<size_t>(std::min<uint64_t>(len, room));
  if (take > 0) {
    if (t->req->OnBody) {
      if (auto ok = t->req->OnBody(std::string_view(data, take)); !ok) {
        if (ok.error().Is(ErrEnough)) {
          t->resp.Truncated = true;
          t->stoppedQuietly = true;
        } else {
          t->own = ok.error();
        }
        return 0;
      }
    } else {
      t->resp.Body.append(data, take);
    }
    t->passed += take;
  }
  if (len <= room) return len;
  // Past the cap nothing more is read: returning short stops the transfer.
  t->resp.Truncated = true;
  t->stoppedQuietly = true;
  return 0;
}

// The numeric code of a status line "HTTP/1.1 206 Partial Content".
int statusCode(std::string_view line) {
  size_t sp = line.find(' ');
  if (sp == std::string_view::npos) return 0;
  auto code = str::ParseInt(line.substr(sp + 1, 3));
  return code ? static_cast<int>(*code) : 0;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  std::string_view line = str::TrimRight(std::string_view(data, len), "\r\n");
  if (str::HasPrefix(line, "HTTP/")) {
    // A new answer (after an interim 1xx one): only the last one counts.
    t->resp.Headers.clear();
    t->headDone = false;
    size_t sp = line.find(' ');
    // The reason phrase is the server's own text and ends up in messages.
    t->resp.Status = sp == std::string_view::npos ? "" : str::Excerpt(str::TrimSpace(line.substr(sp + 1)));
    t->resp.StatusCode = statusCode(line);
  } else if (line.empty()) {
    if (t->headDone) return len;  // the blank line after trailers
    t->headDone = true;
    const int code = t->resp.StatusCode;
    if (code >= 100 && code < 200) return len;  // an interim answer; the real one follows
    if (t->follow && followable(code) && !t->resp.Header("Location").empty()) {
      t->skipBody = true;
    } else if (t->req->OnHead) {
      if (auto ok = t->req->OnHead(t->resp); !ok) {
        t->own = ok.error();
        return 0;
      }
    }
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    t->resp.Headers.emplace_back(std::string(line.substr(0, colon)),
                                 std::string(str::TrimSpace(line.substr(colon + 1))));
  }
  return len;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->ctx->Done()) return 1;
  // libcurl calls this at least once a second even while nothing arrives.
  if (!t->headDone && t->headerTimeout.count() > 0 && Context::Clock::now() - t->start > t->headerTimeout) {
    t->headerTimedOut = true;
    return 1;
  }
  return 0;
}

struct EasyFree {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// ---------------------------------------------------------------------------
// URL

void URL::Free::operator()(Curl_URL* h) const { curl_url_cleanup(h); }

URL::URL() : h_(curl_url()) {}
// A moved-from URL holds no handle, and libcurl cannot copy a missing one.
URL::URL(const URL& o) : h_(o.h_ ? curl_url_dup(o.h_.get()) : nullptr) {}
URL& URL::operator=(const URL& o) {
  if (this != &o) h_.reset(o.h_ ? curl_url_dup(o.h_.get()) : nullptr);
  return *this;
}
URL::~URL() = default;

Result<URL> URL::Parse(std::string_view text) {
  globalInit();
  // libcurl reads a C string: a NUL inside would silently shorten the address.
  if (text.find('\0') != std::string_view::npos) return Failf("address contains a NUL byte");
  URL u(curl_url());
  if (!u.h_) return Failf("out of memory");
  const std::string s(text);
  if (CURLUcode rc = curl_url_set(u.h_.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME); rc != CURLUE_OK) {
    return Fail(Error(lowerFirst(curl_url_strerror(rc))));
  }
  return u;
}

std::string URL::Scheme() const { return part(h_.get(), CURLUPART_SCHEME).value_or(""); }

std::string URL::Host() const {
  std::string h = part(h_.get(), CURLUPART_HOST).value_or("");
  return str::AsciiLower(str::Trim(h, "[]"));
}

std::string URL::Path() const { return part(h_.get(), CURLUPART_PATH).value_or("/"); }

bool URL::HasUserInfo() const {
  return part(h_.get(), CURLUPART_USER) || part(h_.get(), CURLUPART_PASSWORD) ||
         part(h_.get(), CURLUPART_OPTIONS);
}

std::string URL::Port() const { return part(h_.get(), CURLUPART_PORT).value_or(""); }

std::string URL::String() const { return part(h_.get(), CURLUPART_URL).value_or(""); }

std::string URL::Redacted() const {
  if (!h_ || !part(h_.get(), CURLUPART_PASSWORD)) return String();
  URL u(*this);
  if (!u.h_ || curl_url_set(u.h_.get(), CURLUPART_PASSWORD, "xxxxx", 0) != CURLUE_OK) return "";
  return u.String();
}

Result<URL> URL::WithPath(std::string_view path) const {
  URL u(*this);
  if (!u.h_) return Failf("out of memory");
  const std::string p(path);
  if (CURLUcode rc = curl_url_set(u.h_.get(), CURLUPART_PATH, p.c_str(), 0); rc != CURLUE_OK) {
    return Fail(Error(lowerFirst(curl_url_strerror(rc))));
  }
  return u;
}

Result<URL> URL::Resolve(std::string_view ref) const {
  if (ref.find('\0') != std::string_view::npos) return Failf("address contains a NUL byte");
  URL u(*this);
  if (!u.h_) return Failf("out of memory");
  const std::string r(ref);
  // On a handle that holds an address, libcurl reads a relative one against it.
  if (CURLUcode rc = curl_url_set(u.h_.get(), CURLUPART_URL, r.c_str(), CURLU_NON_SUPPORT_SCHEME); rc != CURLUE_OK) {
    return Fail(Error(lowerFirst(curl_url_strerror(rc))));
  }
  return u;
}

// ---------------------------------------------------------------------------
// Response

std::string Response::Header(std::string_view name) const {
  for (const auto& [k, v] : Headers) {
    if (str::AsciiLower(k) == str::AsciiLower(name)) return v;
  }
  return "";
}

// ---------------------------------------------------------------------------
// Client

Client::Client(Options opts) : opts_(std::move(opts)) {}

Result<Response> Client::Do(const Context& ctx, const Request& req) const {
  globalInit();
  const bool follow = req.FollowRedirect && req.Method == "GET";
  URL target(req.Target);
  for (int requests = 1;; ++requests) {
    auto r = send(ctx, req, target);
    if (!r || !follow || !followable(r->StatusCode)) return r;
    const std::string location = r->Header("Location");
    if (location.empty()) return r;
    auto next = target.Resolve(location);
    if (!next) {
      return Fail(Wrapf(next.error(), "{} {}: redirect to {}", req.Method, str::Quote(target.String()),
                        str::Quote(location)));
    }
    if (auto ok = req.FollowRedirect(*next, requests); !ok) return Fail(ok.error());
    target = std::move(*next);
  }
}

Result<Response> Client::send(const Context& ctx, const Request& req, const URL& to) const {
  // The transfer gets its own copy of the parsed handle (libcurl may write
  // to it); the copy is what the policy judges.
  URL target(to);
  const std::string where = fmt::format("{} {}", req.Method, str::Quote(target.String()));
  if (!target.handle()) return Failf("{}: no address", req.Method);
  if (opts_.Admit) {
    if (auto ok = opts_.Admit(target); !ok) return Fail(ok.error());
  }
  if (auto e = ctx.Err(); !e) return Fail(Wrapf(e.error(), "{}", where));
  if (req.Method != "GET" && req.Method != "POST") return Failf("{}: unsupported method", where);

  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (!easy) return Failf("{}: cannot start a transfer", where);
  CURL* e = easy.get();
  Transfer t;
  t.ctx = &ctx;
  t.req = &req;
  t.follow = req.FollowRedirect && req.Method == "GET";
  t.maxBody = req.MaxBody;
  t.headerTimeout = opts_.HeaderTimeout;
  char errbuf[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(e, CURLOPT_CURLU, target.handle());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // A status line with its reason phrase is what errors quote.
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // The empty proxy switches proxies off, environment variables included.
  if (!opts_.UseProxy) curl_easy_setopt(e, CURLOPT_PROXY, "");
  // A proxy's answer to CONNECT is not the server's: it must never reach
  // the headers or OnHead, which would take its "200" for the answer.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opts_.ConnectTimeout.count()));
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, static_cast<long>(opts_.KeepAlive.count()));
  curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, static_cast<long>(opts_.KeepAlive.count()));
  if (auto dl = ctx.Deadline()) {
    // Rounded up, so the context has surely ended when libcurl gives up.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*dl - Context::Clock::now());
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(1, left.count() + 1)));
  }

  std::unique_ptr<curl_slist, ListFree> headers;
  auto addHeader = [&headers](const std::string& h) { headers.reset(curl_slist_append(headers.release(), h.c_str())); };
  for (const auto& h : req.Headers) addHeader(h);
  if (req.Method == "POST") {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, req.Body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.Body.size()));
    // No waiting for a "100 Continue" a server may never send.
    addHeader("Expect:");
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  if (headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());

  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);

  t.start = Context::Clock::now();
  CURLcode rc = curl_easy_perform(e);
  if (t.own) return Fail(std::move(*t.own));
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.stoppedQuietly)) {
    Error err;
    if (auto ce = ctx.Err(); !ce) {
      err = Wrapf(ce.error(), "{}", where);
    } else if (t.headerTimedOut) {
      err = Errorf("{}: timeout awaiting response headers", where);
    } else {
      std::string why = errbuf[0] ? errbuf : curl_easy_strerror(rc);
      err = Errorf("{}: {}", where, lowerFirst(str::TrimSpace(why)));
    }
    if (t.headDone) err = Error::WithDetail(err.Message(), std::make_shared<BodyFailure>(), &err);
    return Fail(std::move(err));
  }
  long code = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
  t.resp.StatusCode = static_cast<int>(code);
  if (t.resp.Status.empty()) t.resp.Status = std::to_string(code);
  return std::move(t.resp);
}

}  // namespace tavro::http
