#include "web_request_worker.h"

#include "cookie_store.h"
#include "text_bytes.h"
#include "web_result_area.h"

#include <QList>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

void WebWorkerControl::request_abort()
{
    std::lock_guard lock(mutex);
    abort = true;
    if (multi)
        curl_multi_wakeup(static_cast<CURLM*>(multi));
}

// URL parts ---------------------------------------------------------------------------------------

namespace {

// 1-based position where the host part begins.
qsizetype host_start(const QByteArray& url)
{
    const qsizetype scheme = find_text(url, QByteArrayLiteral("http://"), 1, false);
    return scheme < 0 ? 1 : scheme + 7;
}

} // namespace

QByteArray url_host(const QByteArray& url, bool keep_port)
{
    const qsizetype start = host_start(url);
    const qsizetype slash = find_text(url, QByteArrayLiteral("/"), start, false);
    QByteArray host =
        slash < 0 ? text_mid(url, start, text_length(url)) : text_mid(url, start, slash - start);
    if (!keep_port) {
        const qsizetype colon = find_text(host, QByteArrayLiteral(":"), 1, false);
        if (colon > 0)
            host = text_left(host, colon - 1);
    }
    return text_lower(host);
}

QByteArray url_path(const QByteArray& url)
{
    const qsizetype slash = find_text(url, QByteArrayLiteral("/"), host_start(url), false);
    return slash < 0 ? QByteArrayLiteral("/") : text_mid(url, slash, text_length(url));
}

int url_port(const QByteArray& url)
{
    const QByteArray host = url_host(url, true);
    const qsizetype colon = find_text(host, QByteArrayLiteral(":"), 1, false);
    if (colon < 0)
        return 80;
    const QByteArray digits = text_mid(host, colon + 1, text_length(host));
    if (digits.isEmpty())
        return 80;
    if (digits.size() > 5)
        return 0;
    int port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        port = port * 10 + (c - '0');
    }
    return port >= 1 && port <= 65535 ? port : 0;
}

// The header step -----------------------------------------------------------------------------------

void ResponseHeaders::add_line(QByteArrayView line)
{
    if (line.startsWith("HTTP/")) {
        // A new response (after a redirect, an authentication round or "100 Continue"): only the
        // last one's headers count.
        text_.clear();
        got_status_ = true;
        done_ = false;
        overflow_ = false;
    } else if (!got_status_ || done_) {
        return; // trailers after a chunked body are not part of the headers
    }
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        done_ = true;
    if (!overflow_) {
        text_ += line;
        text_ += "\r\n";
        if (text_.size() > 1023) {
            overflow_ = true;
            text_.clear();
        }
    }
}

QByteArray ResponseHeaders::field_text() const
{
    if (!got_status_ || overflow_ || text_.isEmpty())
        return space_text(1024);
    return text_;
}

void store_response_cookies(const QByteArray& header_text, const QByteArray& host)
{
    // Lines end at CR LF, found byte by byte: CR and LF are never part of a double-byte
    // character, so a line that ends in a byte above 0x80 still ends at its CR LF.
    const QByteArray key = QByteArrayLiteral("Set-Cookie: ");
    const QByteArray url = "http://" + host;
    qsizetype from = 0;
    while (from < header_text.size()) {
        qsizetype end = header_text.indexOf("\r\n", from);
        if (end < 0)
            end = header_text.size();
        const QByteArray line = header_text.sliced(from, end - from);
        from = end + 2;
        const qsizetype at = find_text(line, key, 1, true);
        if (at < 0)
            continue;
        const QByteArray cookie = text_replace(text_mid(line, at, text_length(line)), 1, 12, QByteArray());
        const qsizetype eq = find_text(cookie, QByteArrayLiteral("="), 1, false);
        const QByteArray name = eq < 0 ? QByteArray() : text_left(cookie, eq - 1);
        const QByteArray data = eq < 0 ? cookie : text_mid(cookie, eq + 1, text_length(cookie));
        cookie_store_set(url, name, data);
    }
}

// The worker ----------------------------------------------------------------------------------------

namespace {

const QByteArray accept_line = QByteArrayLiteral(
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n");

struct Transfer
{
    char* area = nullptr;
    WebWorkerControl* control = nullptr;
    std::size_t total = 0; // body bytes stored at +1289
    bool oversize = false; // the body would run past the end of the area
    bool large = false;    // the body has reached web_area::large_body bytes
    ResponseHeaders headers;
};

size_t on_body(char* data, size_t size, size_t nmemb, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * nmemb;
    if (t.control->abort.load(std::memory_order_relaxed))
        return 0;
    if (n > web_area::body_capacity - t.total) {
        t.oversize = true; // never past the end of the area
        return 0;
    }
    if (!t.large && t.total + n >= web_area::large_body) {
        // A large body: the rest of the area in huge pages where the system offers them.
        t.large = true;
        advise_huge_pages(t.area, web_area::body_offset + t.total + n);
    }
    std::memcpy(t.area + web_area::body_offset + t.total, data, n);
    t.total += n;
    t.control->body_written = t.total;
    return n;
}

size_t on_header(char* data, size_t size, size_t nmemb, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * nmemb;
    t.headers.add_line(QByteArrayView(data, qsizetype(n)));
    return n;
}

bool plain_host(const QByteArray& host)
{
    if (host.isEmpty())
        return false;
    for (const char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// The path as it goes on the request line: without the fragment (from the first "#": it names a
// place within the page for the client, and a server would take it for part of the file name or of
// the query), blanks, control bytes and the bytes of GBK characters percent-encoded (a server
// decodes them to the same bytes), everything else as written. "#" is never the second byte of a
// GBK character.
QByteArray curl_path(const QByteArray& path)
{
    const qsizetype hash = path.indexOf('#');
    const QByteArrayView sent = hash < 0 ? QByteArrayView(path) : QByteArrayView(path).first(hash);
    return percent_encode_unsafe(sent);
}

bool has_header(const QByteArray& text, const char* name_colon_blank)
{
    return find_text(text, QByteArray(name_colon_blank), 1, true) > 0;
}

curl_slist* header_list(const QByteArray& header_text, const QByteArray& cookie_value)
{
    curl_slist* list = nullptr;
    for (QByteArray line : header_text.split('\n')) {
        line.replace('\r', QByteArray());
        if (line.trimmed().isEmpty())
            continue;
        list = curl_slist_append(list, line.constData());
    }
    if (!cookie_value.isEmpty()) {
        const QByteArray line = "Cookie: " + cookie_value;
        list = curl_slist_append(list, line.constData());
    }
    // curl's own Accept and Expect lines are not sent (a caller's Accept line still is).
    list = curl_slist_append(list, "Accept:");
    list = curl_slist_append(list, "Expect:");
    return list;
}

// On every way out: tells the waiting thread and then marks the worker as ended, after which it
// touches nothing that web_request shares with it. (The worker's record, its credentials too, goes
// with the worker's end.)
struct EndNotice
{
    std::shared_ptr<WebWorkerControl> control;
    ~EndNotice()
    {
        if (!control)
            return;
        std::function<void()> notify;
        {
            std::lock_guard lock(control->mutex);
            notify = control->on_end;
        }
        if (notify)
            notify();
        {
            std::lock_guard lock(control->mutex);
            control->ended = true;
        }
        control->cv.notify_all();
    }
};

// A libcurl handle of the calling thread: made with its first use, kept for the thread's life, and
// cleaned up when the thread ends.
template <typename Handle, Handle* (*make)(), auto cleanup> Handle* thread_handle()
{
    struct Kept
    {
        Handle* handle = nullptr;
        ~Kept()
        {
            if (handle)
                cleanup(handle);
        }
    };
    thread_local Kept kept;
    if (!kept.handle)
        kept.handle = make();
    return kept.handle;
}

// The easy handle of the thread that runs the workers, so that a request does not make and destroy
// one with its buffers each time. At the end of every request all its options go back to libcurl's
// defaults, the request's credentials, headers and body with them; no connection and no name
// outlives a request (set_transfer), and cookies are the program's own, so every request starts as
// on a new handle.
CURL* thread_easy()
{
    return thread_handle<CURL, curl_easy_init, curl_easy_cleanup>();
}

struct EasyHandle
{
    CURL* easy = thread_easy();
    curl_slist* headers = nullptr;
    ~EasyHandle()
    {
        if (easy)
            curl_easy_reset(easy); // before the header list goes, which the handle points to
        curl_slist_free_all(headers);
    }
};

enum class Verb { get, post, other };

// GET for an empty verb; verbs compare in upper case.
Verb verb_of(const QByteArray& method)
{
    const QByteArray verb = text_upper(method);
    if (verb.isEmpty() || verb == "GET")
        return Verb::get;
    return verb == "POST" ? Verb::post : Verb::other;
}

// The header text: the caller's lines first, then each default line whose name is missing; a POST
// with a body then names its type (unless the caller did) and always its length.
QByteArray request_header_text(const WebRequestRecord& r, bool post_body)
{
    QByteArray text = r.extra_headers;
    if (!has_header(text, "Accept: "))
        text += accept_line;
    if (!has_header(text, "Referer: ")) {
        QByteArray referer = r.url;
        referer.replace('\r', QByteArray()).replace('\n', QByteArray()); // one line, whatever the URL holds
        text += "Referer: " + referer + "\r\n";
    }
    if (!has_header(text, "Accept-Language: "))
        text += "Accept-Language: zh-cn\r\n";
    if (post_body) {
        if (!has_header(text, "Content-Type: "))
            text += "Content-Type: application/x-www-form-urlencoded\r\n";
        text += "Content-Length: " + int_to_text(std::int32_t(r.post_data.size())) + "\r\n";
    }
    return text;
}

// Where the request goes: plain HTTP only, redirects followed within HTTP, the path as written,
// through the caller's proxy or directly.
void set_target(CURL* e, const QByteArray& url, const QByteArray& proxy_host)
{
    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L); // the path goes out as written, "." and ".." included
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http");
#else
    curl_easy_setopt(e, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP));
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP));
#endif
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_USERAGENT, web_agent.constData());
    // An empty proxy text means a direct connection, whatever the environment says.
    const QByteArray proxy = proxy_host.isEmpty() ? QByteArray() : "http://" + proxy_host;
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.constData());
    if (!proxy.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    }
}

// The caller's credentials, for the server's basic or digest challenge; the verb as written; the
// body of a POST.
void set_request(CURL* e, const WebRequestRecord& r, bool post_body)
{
    if (!r.user_name.isEmpty() || !r.user_password.isEmpty()) {
        if (!r.user_name.isEmpty())
            curl_easy_setopt(e, CURLOPT_USERNAME, r.user_name.constData());
        if (!r.user_password.isEmpty())
            curl_easy_setopt(e, CURLOPT_PASSWORD, r.user_password.constData());
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }
    if (!r.method.isEmpty() && r.method != (post_body ? "POST" : "GET"))
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.constData());
    if (post_body) {
        // Not copied by the client: the record outlives the transfer.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.post_data.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.post_data.constData());
    }
}

// The header lines, and where the answer goes: the body as the server sent it straight into the
// area (never past its end), the header lines into `t.headers`.
void set_transfer(CURL* e, curl_slist* headers, Transfer& t)
{
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L); // the body as the server sent it
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(web_area::body_capacity));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);        // an abandoned name lookup is not waited for
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);      // the connection ends with the request
    curl_easy_setopt(e, CURLOPT_DNS_CACHE_TIMEOUT, 0L); // each request looks its host up anew
}

// The multi handle of the thread that runs the workers, so that a request does not make and destroy
// one (and its wake-up socket pair) each time. It carries nothing from one request to the next:
// every transfer's connection is closed at its end and name lookups are not cached (set_transfer).
CURLM* thread_multi()
{
    return thread_handle<CURLM, curl_multi_init, curl_multi_cleanup>();
}

enum class TransferEnd {
    whole,     // the answer arrived whole, as the server ended it
    cut_off,   // no answer, or one cut off before its end, or abandoned
    no_client, // the HTTP client could not be had: nothing is written
};

// Runs the transfer until it ends or web_request gives up on it; web_request can wake the wait
// through the multi handle meanwhile.
TransferEnd run_transfer(CURL* e, WebWorkerControl& control, Transfer& t)
{
    CURLM* multi = thread_multi();
    if (!multi)
        return TransferEnd::no_client;
    {
        std::lock_guard lock(control.mutex);
        control.multi = multi;
    }
    curl_multi_add_handle(multi, e);
    int running = 1;
    while (!control.abort.load()) {
        if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0)
            break;
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    TransferEnd end = TransferEnd::cut_off;
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
        if (m->msg != CURLMSG_DONE)
            continue;
        end = m->data.result == CURLE_OK ? TransferEnd::whole : TransferEnd::cut_off;
        if (m->data.result == CURLE_FILESIZE_EXCEEDED)
            t.oversize = true;
    }
    {
        std::lock_guard lock(control.mutex);
        control.multi = nullptr;
    }
    curl_multi_remove_handle(multi, e);
    return end;
}

// The result after the body: length, done text, headers. Nothing once web_request has given up on
// the worker, and nothing for a body that did not fit into the area. True when it was written.
bool write_result(const WebRequestRecord& r, const Transfer& t, const QByteArray& header_field)
{
    std::lock_guard lock(r.control->mutex);
    if (r.control->abort || t.oversize)
        return false;
    write_memory(r.area_address, web_area::length_offset, int_to_bytes(std::int32_t(t.total)));
    write_memory(r.area_address, web_area::done_offset, web_done_text);
    write_memory(r.area_address, web_area::headers_offset,
                 header_field.size() < 1024 ? header_field + '\0' : header_field);
    return true;
}

} // namespace

void web_request_worker(WebRequestRecord web_worker_record)
{
    const WebRequestRecord& r = web_worker_record;
    EndNotice end_notice{r.control};
    if (r.marker != web_record_marker || !r.control || !r.area_address)
        return;

    const QByteArray host = url_host(r.url);
    const QByteArray path = url_path(r.url);
    const int port = url_port(r.url);

    EasyHandle h;
    if (!h.easy)
        return;
    const Verb verb = verb_of(r.method);
    if (verb == Verb::other)
        return; // nothing is sent and nothing written
    const bool post_body = verb == Verb::post && !r.post_data.isEmpty();
    const QByteArray header_text = request_header_text(r, post_body);
    QByteArray cookies;
    if (!has_header(header_text, "Cookie: "))
        cookies = cookie_store_header(host, path);
    h.headers = header_list(header_text, cookies);

    Transfer t;
    t.area = r.area_address;
    t.control = r.control.get();
    set_target(h.easy, "http://" + host + ':' + QByteArray::number(port) + curl_path(path), r.proxy);
    set_request(h.easy, r, post_body);
    set_transfer(h.easy, h.headers, t);

    // A host or port that no connection can reach is a failed send: the request still completes,
    // with no body and no headers.
    TransferEnd end = TransferEnd::cut_off;
    if (plain_host(host) && port != 0)
        end = run_transfer(h.easy, *r.control, t);
    if (end == TransferEnd::no_client)
        return;
    // A body cut off before its end (the connection reset or closed short of its length or of its
    // last chunk, a read that failed) is no body: the request completes without one, as a failed
    // send does, and only a whole answer is handed back. The headers that came are kept: the raw
    // headers when they fit in 1023 bytes, otherwise (or when no answer came) 1024 blanks.
    if (end != TransferEnd::whole)
        t.total = 0;
    const QByteArray header_field = t.headers.field_text();
    if (write_result(r, t, header_field))
        store_response_cookies(header_field, host);
}
