#include "service_session.h"

#include "immortal.h"

#include "form_body.h"
#include "reply_charset.h"
#include "trust_store.h"
#include "utf8.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <curl/curl.h>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr long kMaxConnections = 16;
constexpr long kMaxRedirects = 30;

std::once_flag curlInitOnce;
void initCurl() {
    std::call_once(curlInitOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Requests in flight, so that quitting can wake each one out of its poll.
std::atomic<bool> aborted{false};
struct InFlight {
    std::mutex lock;
    std::set<CURLM *> requests;
};
InFlight &inFlight() {
    return immortal<InFlight>();
}

struct InFlightEntry {
    CURLM *multi;
    explicit InFlightEntry(CURLM *m) : multi(m) {
        std::lock_guard<std::mutex> guard(inFlight().lock);
        inFlight().requests.insert(multi);
    }
    ~InFlightEntry() {
        std::lock_guard<std::mutex> guard(inFlight().lock);
        inFlight().requests.erase(multi);
    }
};

// Detaches the request's easy handle from its multi handle on every way out.
struct Attached {
    CURLM *multi;
    CURL *easy;
    ~Attached() { curl_multi_remove_handle(multi, easy); }
};

struct SList {
    curl_slist *list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void append(const char *line) {
        if (curl_slist *grown = curl_slist_append(list, line))
            list = grown;
        else
            throw ConnectionError("out of memory building the request");
    }
};

// A session's cookies. libcurl supports neither a cookie jar nor a connection cache that
// several threads use at once, share locks or not, so each request runs its own cookie
// engine, loaded from here, and what the replies changed is merged back afterwards.
class CookieJar {
public:
    std::vector<std::string> snapshot() const {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }

    static void load(CURL *easy, const std::vector<std::string> &lines) {
        for (const std::string &line : lines)
            curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
    }

    // `before` is what was loaded into `easy`; the cookies it holds now are its result.
    void merge(const std::vector<std::string> &before, CURL *easy) {
        std::vector<std::string> after;
        curl_slist *list = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) != CURLE_OK)
            return;
        for (curl_slist *item = list; item; item = item->next)
            after.emplace_back(item->data);
        curl_slist_free_all(list);

        const std::set<std::string> beforeLines(before.begin(), before.end());
        const std::set<std::string> afterLines(after.begin(), after.end());
        std::set<std::string> afterKeys;
        for (const std::string &line : after)
            afterKeys.insert(key(line));

        std::lock_guard<std::mutex> guard(lock_);
        for (const std::string &line : after)
            if (!beforeLines.count(line))
                upsert(line);
        // Gone after the request (expired or deleted by a reply): drop it, unless another
        // request has changed it in the meantime.
        for (const std::string &line : before)
            if (!afterLines.count(line) && !afterKeys.count(key(line)))
                lines_.erase(std::remove(lines_.begin(), lines_.end(), line), lines_.end());
    }

private:
    // Netscape format: domain, subdomains, path, secure, expiry, name, value. A cookie is
    // the same cookie when domain, path and name agree.
    static std::string key(const std::string &line) {
        std::vector<std::string> fields;
        size_t from = 0;
        for (int i = 0; i < 6; ++i) {
            const size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        fields.resize(6);
        std::string domain = fields[0];
        static const std::string httpOnly = "#HttpOnly_";
        if (domain.compare(0, httpOnly.size(), httpOnly) == 0)
            domain.erase(0, httpOnly.size());
        return domain + '\t' + fields[2] + '\t' + fields[5];
    }

    void upsert(const std::string &line) {
        const std::string k = key(line);
        for (std::string &existing : lines_)
            if (key(existing) == k) {
                existing = line;
                return;
            }
        lines_.push_back(line);
    }

    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

struct Transfer {
    QByteArray body;
    qint64 received = 0; // header and body bytes, for the wait-for-data clock
    bool tooLarge = false;
    // False while a new connection is being made, true once the request goes out on it.
    // A new connection (the first, a redirect's, or libcurl's silent retry after a
    // kept-alive one died) runs under the connect limit alone; only then the read limit.
    bool requestOut = false;
    int requestsSent = 0;                 // a request sent anew restarts the wait for its reply
    const QByteArray *extraPem = nullptr; // ca_file's certificates
    std::string trustError;               // why the trusted certificates could not be loaded
};

// Each new connection gets the process's shared store in place of one libcurl would
// parse from the system's bundle itself.
CURLcode useTrustStore(CURL *, void *sslCtx, void *user) {
    auto *t = static_cast<Transfer *>(user);
    X509_STORE *trusted = sharedTrustStore(*t->extraPem, &t->trustError);
    if (!trusted)
        return CURLE_SSL_CACERT_BADFILE;
    auto *ctx = static_cast<SSL_CTX *>(sslCtx);
#ifdef _WIN32
    // Here libcurl has filled the context with the system's own store: add ca_file's roots to it.
    STACK_OF(X509) *certs = X509_STORE_get1_all_certs(trusted);
    for (int i = 0; i < sk_X509_num(certs); ++i)
        X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), sk_X509_value(certs, i));
    sk_X509_pop_free(certs, X509_free);
    ERR_clear_error();
#else
    SSL_CTX_set1_cert_store(ctx, trusted);
#endif
    X509_STORE_free(trusted);
    return CURLE_OK;
}

// Only OpenSSL hands out its context; with another TLS library ca_file cannot be added.
bool sslContextHook() {
    static const bool hooked = [] {
        CURL *probe = curl_easy_init();
        const bool ok =
            probe && curl_easy_setopt(probe, CURLOPT_SSL_CTX_FUNCTION, &useTrustStore) == CURLE_OK;
        curl_easy_cleanup(probe);
        return ok;
    }();
    return hooked;
}

size_t onBody(char *data, size_t size, size_t count, void *user) {
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    t->received += qint64(n);
    if (t->body.size() + qint64(n) > kMaxReplyBytes) {
        t->tooLarge = true;
        return 0; // aborts the transfer with CURLE_WRITE_ERROR
    }
    t->body.append(data, int(n));
    return n;
}

size_t onHeader(char *, size_t size, size_t count, void *user) {
    static_cast<Transfer *>(user)->received += qint64(size * count);
    return size * count;
}

int onNewSocket(void *user, curl_socket_t, curlsocktype) {
    static_cast<Transfer *>(user)->requestOut = false;
    return CURL_SOCKOPT_OK;
}

int onPrereq(void *user, char *, char *, int, int) {
    auto *t = static_cast<Transfer *>(user);
    t->requestOut = true;
    ++t->requestsSent;
    return CURL_PREREQFUNC_OK;
}

// Whether no map or list of the JSON text lies more than `limit` levels deep. Brackets in
// strings are no structure. On broken JSON the count is exact up to the first fault, which
// is as far as the parser gets. The scan costs a few per cent of the parse; the parser's
// own depth callback made a long list of records parse eighteen times slower.
bool nestingWithin(const std::string &text, int limit) {
    int depth = 0;
    bool inString = false;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character, a quote or not
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit)
                return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

} // namespace

struct ServiceClient::Impl {
    ServiceSettings settings;
    bool keepCookies;
    // Only DNS is shared across threads. libcurl 7.88 hands one cached SSL_SESSION to
    // handshakes on several threads, and OpenSSL writes to it while resuming. Requests reuse
    // kept-alive pooled connections instead, so few of them need a handshake at all.
    CURLSH *share = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];
    CookieJar cookies;
    // Idle handles, each multi keeping its connection alive for the next request. A multi
    // handle serves one request at a time, so no connection is ever used by two threads.
    // Its easy handle goes with it: a new one per request cost more than the request's
    // own work on a kept-alive connection.
    struct Pooled {
        CURLM *multi = nullptr;
        CURL *easy = nullptr;
    };
    std::mutex poolLock;
    std::vector<Pooled> idle;
    QByteArray extraPem;       // ca_file's certificates, trusted besides the system's roots
    std::string caBundleError; // ca_file set but unusable: every request fails with this

    Impl(const ServiceSettings &s, bool cookies) : settings(s), keepCookies(cookies) {
        initCurl();
        share = curl_share_init();
        if (!share)
            throw ConnectionError("libcurl: cannot create the share handle");
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);

        if (!settings.caFile.isEmpty())
            caBundleError = readCaFile(settings.caFile);
    }

    // Empty on success, else why the file cannot be used.
    std::string readCaFile(const QString &path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return "cannot read ca_file " + qstringToUtf8(path);
        extraPem = file.readAll();
        // Half a bundle would fail later as a certificate error that names nothing.
        std::string problem;
        const int certificates = pemCertificateCount(extraPem, &problem);
        if (!problem.empty())
            return "ca_file " + qstringToUtf8(path) + " cannot be used: " + problem;
        if (certificates == 0)
            return "ca_file " + qstringToUtf8(path) + " holds no PEM certificate";
        return std::string();
    }

    ~Impl() {
        for (const Pooled &p : idle) {
            if (p.easy)
                curl_easy_cleanup(p.easy); // before the share it uses
            curl_multi_cleanup(p.multi);
        }
        if (share)
            curl_share_cleanup(share);
    }

    // What every request of this client sets alike, once per easy handle.
    CURL *newEasy() {
        CURL *h = curl_easy_init();
        if (!h)
            return nullptr;
        curl_easy_setopt(h, CURLOPT_SHARE, share);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(h, CURLOPT_MAXCONNECTS, kMaxConnections);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &onPrereq);
        curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &onNewSocket);
        if (keepCookies)
            curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // the cookie engine, in memory only
#ifdef _WIN32
        // An OpenSSL libcurl (what ca_file needs) has no CA bundle on Windows: trust the system's store.
        curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA));
#endif
        curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L); // the shared store stands in for libcurl's cache
        if (sslContextHook()) {
            curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &useTrustStore);
#ifndef _WIN32
            curl_easy_setopt(h, CURLOPT_CAINFO, nullptr); // the shared store holds these roots already
            curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
#endif
        }
        return h;
    }

    Pooled take() {
        Pooled p;
        {
            std::lock_guard<std::mutex> guard(poolLock);
            if (!idle.empty()) {
                p = idle.back();
                idle.pop_back();
            }
        }
        if (!p.multi)
            p.multi = curl_multi_init();
        if (!p.easy)
            p.easy = newEasy();
        return p;
    }

    void give(Pooled p) {
        {
            std::lock_guard<std::mutex> guard(poolLock);
            if (idle.size() < size_t(kMaxConnections)) {
                idle.push_back(p);
                return;
            }
        }
        if (p.easy)
            curl_easy_cleanup(p.easy);
        curl_multi_cleanup(p.multi); // closes its connection: the pool is full
    }

    // Back to the pool on every way out. The easy handle goes back only after a request
    // that ran to its end; after anything else the next request starts a fresh one.
    struct PooledHandles {
        Impl *owner;
        Pooled handles;
        bool easyReusable = false;
        ~PooledHandles() {
            if (handles.easy && (!easyReusable || !handles.multi)) {
                curl_easy_cleanup(handles.easy);
                handles.easy = nullptr;
            }
            if (handles.multi)
                owner->give(handles);
        }
    };

    static void lock(CURL *, curl_lock_data data, curl_lock_access, void *user) {
        static_cast<Impl *>(user)->locks[data].lock();
    }
    static void unlock(CURL *, curl_lock_data data, void *user) {
        static_cast<Impl *>(user)->locks[data].unlock();
    }

    enum class Method { Get, PostForm, PostEmpty };
    ServiceReply perform(Method method, const QString &path, const QByteArray &form, RequestLimits limits);
};

ServiceReply ServiceClient::Impl::perform(Method method, const QString &path, const QByteArray &form,
                                          RequestLimits limits) {
    const std::string url = qstringToUtf8(settings.baseUrl + path);
    const std::string what = std::string(method == Method::Get ? "GET " : "POST ") + url;
    if (aborted.load())
        throw ConnectionError(what + ": cancelled, the program is quitting");
    if (!caBundleError.empty())
        throw ConnectionError(what + ": " + caBundleError);

    PooledHandles pooled{this, take()};
    CURLM *const multi = pooled.handles.multi;
    CURL *const h = pooled.handles.easy;
    if (!h || !multi)
        throw ConnectionError(what + ": libcurl cannot create a handle");
    if (!sslContextHook() && !settings.caFile.isEmpty())
        throw ConnectionError(what + ": ca_file needs a libcurl built with OpenSSL");

    Transfer transfer;
    transfer.extraPem = &extraPem;
    char errorText[CURL_ERROR_SIZE] = {0};
    SList headers;
    headers.append("Expect:"); // libcurl would ask for 100-continue on bodies over 1 MiB
    if (method == Method::PostEmpty)
        headers.append("Content-Type:"); // libcurl would label even an empty body as a form

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(std::max<long long>(1, limits.connect.count())));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &transfer);
    if (sslContextHook())
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &transfer);
    std::vector<std::string> cookiesBefore;
    if (keepCookies) {
        // The handle still holds the cookies of its previous request; the jar may have changed since.
        curl_easy_setopt(h, CURLOPT_COOKIELIST, "ALL");
        cookiesBefore = cookies.snapshot();
        CookieJar::load(h, cookiesBefore);
    }
    switch (method) {
    case Method::Get:
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr); // a previous request's body, long gone
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        break;
    case Method::PostForm:
    case Method::PostEmpty:
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(form.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, form.constData());
        break;
    }

    if (curl_multi_add_handle(multi, h) != CURLM_OK)
        throw ConnectionError(what + ": libcurl cannot start the request");
    Attached attached{multi, h};

    bool readTimedOut = false;
    bool quitting = false;
    {
        InFlightEntry entry(multi);
        using Clock = std::chrono::steady_clock;
        bool waiting = false; // the request went out: the wait-for-data clock runs
        int waitingFor = 0;   // which sending of it the clock runs for
        Clock::time_point lastActivity;
        qint64 lastReceived = 0;
        curl_off_t lastSent = 0;
        for (;;) {
            int running = 0;
            const CURLMcode mc = curl_multi_perform(multi, &running);
            if (mc != CURLM_OK) {
                throw ConnectionError(what + ": " + curl_multi_strerror(mc));
            }
            if (!running)
                break;
            if (aborted.load()) {
                quitting = true;
                break;
            }
            const Clock::time_point now = Clock::now();
            if (!transfer.requestOut) {
                waiting = false; // a new connection is being made
            } else if (!waiting || waitingFor != transfer.requestsSent) {
                waiting = true;
                waitingFor = transfer.requestsSent;
                lastActivity = now;
            }
            int pollMs = 1000;
            if (waiting) {
                curl_off_t sent = 0;
                curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &sent);
                if (sent != lastSent || transfer.received != lastReceived) {
                    lastSent = sent;
                    lastReceived = transfer.received;
                    lastActivity = now;
                }
                const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastActivity);
                if (idle >= limits.read) {
                    readTimedOut = true;
                    break;
                }
                pollMs = int(std::min<long long>(pollMs, (limits.read - idle).count()));
            }
            const CURLMcode pc = curl_multi_poll(multi, nullptr, 0, std::max(1, pollMs), nullptr);
            if (pc != CURLM_OK) {
                throw ConnectionError(what + ": " + curl_multi_strerror(pc));
            }
        }
    }

    CURLcode result = CURLE_OK;
    bool done = false;
    int queued = 0;
    while (CURLMsg *msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
            result = msg->data.result;
            done = true;
        }
    }
    // libcurl keeps the first connection's connect time across a redirect or a retry, so
    // ask whether the last one had its request out.
    const bool requestWasOut = transfer.requestOut;
    if (keepCookies)
        cookies.merge(cookiesBefore, h); // also what a reply set before a later failure

    if (quitting)
        throw ConnectionError(what + ": cancelled, the program is quitting");
    if (readTimedOut)
        throw ReadTimeoutError(what + ": no reply data for " + std::to_string(limits.read.count()) + " ms");
    if (!done)
        throw ConnectionError(what + ": the transfer ended without a result");
    if (transfer.tooLarge)
        throw ReplyTooLargeError(what + ": the reply is larger than " + std::to_string(kMaxReplyBytes) +
                                 " bytes");
    if (!transfer.trustError.empty())
        throw ConnectionError(what + ": " + transfer.trustError);
    if (result != CURLE_OK) {
        std::string text = what + ": " + curl_easy_strerror(result);
        if (errorText[0])
            text += std::string(" (") + errorText + ")";
        if (result == CURLE_OPERATION_TIMEDOUT && requestWasOut)
            throw ReadTimeoutError(text);
        throw ConnectionError(text);
    }

    ServiceReply reply;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    char *contentType = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        reply.contentType = QByteArray(contentType);
    reply.body = std::move(transfer.body);
    // Nothing of this request's stack may be reached from the idle handle.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    pooled.easyReusable = true;
    return reply;
}

ServiceClient::ServiceClient(const ServiceSettings &settings, bool keepCookies)
    : d(std::make_unique<Impl>(settings, keepCookies)) {}

ServiceClient::~ServiceClient() = default;

ServiceReply ServiceClient::postForm(const QString &path, const FormFields &fields, RequestLimits limits) {
    return d->perform(Impl::Method::PostForm, path, encodeForm(fields), limits);
}

ServiceReply ServiceClient::postEmpty(const QString &path, RequestLimits limits) {
    return d->perform(Impl::Method::PostEmpty, path, QByteArray(), limits);
}

ServiceReply ServiceClient::get(const QString &path, RequestLimits limits) {
    return d->perform(Impl::Method::Get, path, QByteArray(), limits);
}

QString ServiceClient::baseUrl() const {
    return d->settings.baseUrl;
}

bool ServiceClient::keepsCookies() const {
    return d->keepCookies;
}

ServiceSession::ServiceSession(const ServiceSettings &settings) : ServiceClient(settings, true) {}

PlainClient::PlainClient(const ServiceSettings &settings) : ServiceClient(settings, false) {}

ResultMap readJsonObject(const ServiceReply &reply) {
    const std::string charset = declaredCharset(reply.contentType);
    std::string text;
    if (charset.empty() || isUtf8Name(charset)) {
        text.assign(reply.body.constData(), size_t(reply.body.size()));
    } else {
        std::optional<std::string> decoded = decodeToUtf8Strict(reply.body, charset);
        if (!decoded)
            throw NotJsonError("the reply cannot be decoded as " + charset);
        text = std::move(*decoded);
    }
    // The parse keeps its own stack, but copying, comparing and dumping the map recurse
    // once per level: a reply nested a few thousand deep would overflow a worker's stack
    // (1 MiB on Windows) far from here.
    if (!nestingWithin(text, kMaxReplyDepth))
        throw NotJsonError("the reply is nested deeper than " + std::to_string(kMaxReplyDepth) + " levels");
    ResultMap map;
    try {
        map = ResultMap::parse(text);
    } catch (const nlohmann::json::exception &e) {
        // The parser quotes the text it read last, which may be an SMS code or other
        // data of the user's; the log keeps only where and why the reply broke.
        std::string what = e.what();
        const auto quoted = what.find("; last read:");
        if (quoted != std::string::npos)
            what.erase(quoted);
        throw NotJsonError("the reply is not JSON: " + what);
    }
    if (!map.is_object())
        throw NotJsonError(std::string("the reply is JSON but not an object: ") + map.type_name());
    return map;
}

void abortAllRequests() {
    aborted.store(true);
    std::lock_guard<std::mutex> guard(inFlight().lock);
    for (CURLM *multi : inFlight().requests)
        curl_multi_wakeup(multi);
}

bool requestsAborted() {
    return aborted.load();
}
