#include "web_request_worker.h"

#include "cookie_store.h"
#include "text_bytes.h"
#include "web_result_area.h"

#include <QList>

#include <curl/curl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

WebRequestRecord web_request_record;
WebRequestRecord web_worker_record;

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

// The worker ----------------------------------------------------------------------------------------

namespace {

const QByteArray accept_line = QByteArrayLiteral(
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n");

// Fresh pages of the area are expensive (each is allocated and zeroed on its first write). For a
// large body, helper threads fault them in ahead of the data while the body is still on its way, so
// that the copies into the area find their pages ready. Small bodies start no helper.
class AreaPrefault
{
public:
    AreaPrefault(char* area, WebWorkerControl* control) : area_(area), control_(control) {}
    ~AreaPrefault()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        if (buffer_thread_.joinable())
            buffer_thread_.join();
    }
    AreaPrefault(const AreaPrefault&) = delete;
    AreaPrefault& operator=(const AreaPrefault&) = delete;

    // Body bytes from +1289 that should have their pages.
    void want(std::size_t body_bytes)
    {
        // Only bodies that have grown large get helpers.
#ifdef MADV_POPULATE_WRITE
        body_bytes = std::min(body_bytes, web_area::body_capacity);
        if (body_bytes < start_threshold)
            return;
        {
            std::lock_guard lock(mutex_);
            if (body_bytes <= target_ || failed_)
                return;
            target_ = body_bytes;
        }
        if (!helpers_tried_) {
            helpers_tried_ = true; // once: a system that cannot start them now will not later
            try {
                for (int i = 0; i < helper_threads; ++i)
                    threads_.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                // Without helpers the pages fault in as the body is written.
            }
        }
        cv_.notify_all();
#else
        (void)body_bytes;
#endif
    }

    // The body's announced length: its pages, and memory for web_request's copy of a large body.
    void announce(std::size_t length)
    {
        want(length);
        if (length < buffer_threshold || buffer_thread_.joinable())
            return;
        try {
            buffer_thread_ = std::thread([this, length] {
                QByteArray buffer(qsizetype(length), Qt::Uninitialized);
                prepare_memory(buffer.data(), length);
                std::lock_guard lock(control_->mutex);
                control_->body_buffer = std::move(buffer);
            });
        } catch (const std::system_error&) {
            // web_request allocates its copy itself.
        }
    }

private:
    static constexpr std::size_t buffer_threshold = std::size_t(4) << 20;
    static constexpr std::size_t start_threshold = std::size_t(1) << 20;
    static constexpr std::size_t step = std::size_t(1) << 20;
    static constexpr int helper_threads = 2;

    void run()
    {
#ifdef MADV_POPULATE_WRITE
        std::unique_lock lock(mutex_);
        while (!stop_ && !failed_) {
            if (next_ >= target_) {
                cv_.wait(lock);
                continue;
            }
            // Whole pages only: the first page of the body is shared with the header field.
            const std::size_t page = 4096;
            const std::size_t from = (web_area::body_offset + next_ + page - 1) & ~(page - 1);
            const std::size_t to = std::min(
                (web_area::body_offset + std::min(next_ + step, target_)) & ~(page - 1), web_area::size);
            next_ = std::min(next_ + step, target_);
            lock.unlock();
            const bool ok = to <= from || ::madvise(area_ + from, to - from, MADV_POPULATE_WRITE) == 0;
            lock.lock();
            if (!ok)
                failed_ = true; // not offered by this system: the pages fault in one by one
        }
#endif
    }

    char* area_;
    WebWorkerControl* control_;
    std::thread buffer_thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::size_t target_ = 0;
    std::size_t next_ = 0;
    bool stop_ = false;
    bool failed_ = false;
    bool helpers_tried_ = false; // touched by the worker's thread only
    std::vector<std::thread> threads_;
};

struct Transfer
{
    char* area = nullptr;
    WebWorkerControl* control = nullptr;
    AreaPrefault* prefault = nullptr;
    std::size_t total = 0; // body bytes stored at +1289
    bool oversize = false; // the body would run past the end of the area
    QByteArray headers;    // raw headers of the latest response, CR LF line ends
    bool got_status = false;
    bool headers_done = false;
    bool headers_overflow = false;
    bool length_known = false; // the latest response announced its body's length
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
    // A large body without a length gets its pages prepared a stretch ahead of the data.
    if (!t.length_known && t.total + n >= (std::size_t(1) << 20))
        t.prefault->want(t.total + n + (std::size_t(16) << 20));
    std::memcpy(t.area + web_area::body_offset + t.total, data, n);
    t.total += n;
    return n;
}

size_t on_header(char* data, size_t size, size_t nmemb, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * nmemb;
    QByteArrayView line(data, qsizetype(n));
    if (line.startsWith("HTTP/")) {
        // A new response (after a redirect, an authentication round or "100 Continue"): only the
        // last one's headers count.
        t.headers.clear();
        t.got_status = true;
        t.headers_done = false;
        t.headers_overflow = false;
        t.length_known = false;
    } else if (!t.got_status || t.headers_done) {
        return n; // trailers after a chunked body are not part of the headers
    }
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        t.headers_done = true;
    // A large body announced by its length gets its pages prepared from the start.
    if (line.size() > 15 && qstrnicmp(line.data(), "content-length:", 15) == 0) {
        bool ok = false;
        const qulonglong length = line.sliced(15).toByteArray().trimmed().toULongLong(&ok);
        t.length_known = ok;
        if (ok && length <= web_area::body_capacity) // a longer body is refused anyway
            t.prefault->announce(std::size_t(length));
    }
    if (!t.headers_overflow) {
        t.headers += line;
        t.headers += "\r\n";
        if (t.headers.size() > 1023) {
            t.headers_overflow = true;
            t.headers.clear();
        }
    }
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

// The path as it goes on the request line: blanks, control bytes and the bytes of GBK characters
// percent-encoded (a server decodes them to the same bytes), everything else as written.
QByteArray curl_path(const QByteArray& path)
{
    QByteArray out;
    out.reserve(path.size());
    for (const char ch : path) {
        const auto c = std::uint8_t(ch);
        if (c <= 0x20 || c >= 0x7F) {
            static const char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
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

void store_cookies(const QByteArray& header_text, const QByteArray& host)
{
    const QByteArray key = QByteArrayLiteral("Set-Cookie: ");
    const QByteArray crlf = QByteArrayLiteral("\r\n");
    qsizetype pos = find_text(header_text, key, 1, true);
    while (pos > 0) {
        const qsizetype end = find_text(header_text, crlf, pos, false);
        QByteArray line = end < 0 ? text_mid(header_text, pos, text_length(header_text))
                                  : text_mid(header_text, pos, end - pos);
        line = text_replace(line, 1, 12, QByteArray());
        const qsizetype eq = find_text(line, QByteArrayLiteral("="), 1, false);
        const QByteArray name = eq < 0 ? QByteArray() : text_left(line, eq - 1);
        const QByteArray data = eq < 0 ? line : text_mid(line, eq + 1, text_length(line));
        cookie_store_set("http://" + host, name, data);
        if (end < 0)
            break;
        pos = find_text(header_text, key, end, true);
    }
}

// On every way out: forgets the request (its credentials too), marks the worker as ended and tells
// the waiting thread.
struct EndNotice
{
    std::shared_ptr<WebWorkerControl> control;
    ~EndNotice()
    {
        web_worker_record = WebRequestRecord{};
        if (!control)
            return;
        std::function<void()> notify;
        {
            std::lock_guard lock(control->mutex);
            control->ended = true;
            notify = control->on_end;
        }
        control->cv.notify_all();
        if (notify)
            notify();
    }
};

struct EasyHandle
{
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle()
    {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

} // namespace

void web_request_worker(WebRequestRecord* record)
{
    if (!record)
        return;
    web_worker_record = *record;
    const WebRequestRecord& r = web_worker_record;
    EndNotice end_notice{r.control};
    if (r.marker != web_record_marker || !r.control || !r.area_address)
        return;
    WebWorkerControl& control = *r.control;

    const QByteArray host = url_host(r.url);
    const QByteArray path = url_path(r.url);
    const int port = url_port(r.url);

    EasyHandle h;
    if (!h.easy)
        return;

    // The header text: the caller's lines first, then each default line whose name is missing.
    QByteArray header_text = r.extra_headers;
    if (!has_header(header_text, "Accept: "))
        header_text += accept_line;
    if (!has_header(header_text, "Referer: ")) {
        QByteArray referer = r.url;
        referer.replace('\r', QByteArray()).replace('\n', QByteArray()); // one line, whatever the URL holds
        header_text += "Referer: " + referer + "\r\n";
    }
    if (!has_header(header_text, "Accept-Language: "))
        header_text += "Accept-Language: zh-cn\r\n";

    const QByteArray verb = text_upper(r.method);
    const bool post = verb == "POST";
    if (!verb.isEmpty() && verb != "GET" && !post)
        return; // nothing is sent and nothing written
    const bool post_body = post && !r.post_data.isEmpty();
    if (post_body) {
        if (!has_header(header_text, "Content-Type: "))
            header_text += "Content-Type: application/x-www-form-urlencoded\r\n";
        header_text += "Content-Length: " + int_to_text(std::int32_t(r.post_data.size())) + "\r\n";
    }

    const QByteArray url = "http://" + host + ':' + QByteArray::number(port) + curl_path(path);
    const QByteArray proxy = r.proxy.isEmpty() ? QByteArray() : "http://" + r.proxy;
    QByteArray cookies;
    if (!has_header(header_text, "Cookie: "))
        cookies = cookie_store_header(host, path);
    h.headers = header_list(header_text, cookies);

    AreaPrefault prefault(r.area_address, &control);
    Transfer t;
    t.area = r.area_address;
    t.control = &control;
    t.prefault = &prefault;

    CURL* e = h.easy;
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
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.constData());
    if (!proxy.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    }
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
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.post_data.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.post_data.constData());
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, h.headers);
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L); // the body as the server sent it
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 1L << 20); // a large receive buffer: few, large writes
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(web_area::body_capacity));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L); // an abandoned name lookup is not waited for

    // A host or port that no connection can reach is a failed send: the request still completes,
    // with no body and no headers.
    if (plain_host(host) && port != 0) {
        CURLM* multi = curl_multi_init();
        if (!multi)
            return;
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
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
            if (m->msg == CURLMSG_DONE && m->data.result == CURLE_FILESIZE_EXCEEDED)
                t.oversize = true;
        }
        {
            std::lock_guard lock(control.mutex);
            control.multi = nullptr;
        }
        curl_multi_remove_handle(multi, e);
        curl_multi_cleanup(multi);
    }

    // The header text: the raw headers when they fit in 1023 bytes, otherwise (or when no answer
    // came) 1024 blanks.
    const QByteArray header_field =
        t.got_status && !t.headers_overflow && !t.headers.isEmpty() ? t.headers : space_text(1024);

    // The result: length, done text, headers. Nothing once web_request has given up on the worker,
    // and nothing for a body that did not fit into the area.
    {
        std::lock_guard lock(control.mutex);
        if (control.abort || t.oversize)
            return;
        write_memory(r.area_address, web_area::length_offset, int_to_bytes(std::int32_t(t.total)));
        write_memory(r.area_address, web_area::done_offset, web_done_text);
        write_memory(r.area_address, web_area::headers_offset,
                     header_field.size() < 1024 ? header_field + '\0' : header_field);
    }

    store_cookies(header_field, host);
}
