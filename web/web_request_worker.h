#pragma once
// The HTTP request worker: performs one request (libcurl, HTTP only) on the web worker thread
// (web_worker_thread.h), never on the caller's, and leaves the response in the result area
// (web_result_area.h) that web_request has opened for it.
#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

// What web_request and its worker share beyond the request: the end of the worker and the request
// to abandon it. A worker that is asked to stop wakes at once, writes nothing more into the area
// and ends by itself; it is never killed.
struct WebWorkerControl
{
    std::mutex mutex;
    std::condition_variable cv;
    bool ended = false;             // the worker's last step has run
    std::atomic<bool> abort{false}; // web_request gave up: write nothing more (set under mutex)
    void* multi = nullptr;          // the worker's curl multi handle while it runs (for the wake-up)
    std::size_t body_written = 0;   // body bytes written into the area; read once the worker ended
    std::function<void()> on_end;   // called by the worker last, without the mutex held

    // Asks a running worker to stop and write nothing more; returns once no write is in progress.
    void request_abort();
};

// The request as the worker receives it: web_request fills one and hands it to the worker, whose
// own copy it becomes.
struct WebRequestRecord
{
    char* area_address = nullptr; // the result area that web_request opened for this request
    QByteArray marker;            // always web_record_marker; the worker refuses any other record
    QByteArray url;
    QByteArray method; // as the caller wrote it; empty means GET
    QByteArray proxy;  // HTTP proxy (host or host:port); empty means a direct connection
    QByteArray user_name;
    QByteArray user_password;
    QByteArray extra_headers; // lines each ending in CR LF, sent before the default headers
    QByteArray post_data;
    std::shared_ptr<WebWorkerControl> control;
};

// Carries out the request and leaves the response in its area: the body, then its length, the done
// text and the headers. A request it cannot carry out (a refused record, no HTTP client, a verb
// other than GET or POST) leaves the area untouched. Ends by itself once asked to stop.
void web_request_worker(WebRequestRecord web_worker_record);

// The host part of a URL: after the first "http://" (or from the first byte), up to the first "/",
// without the port unless keep_port, in lower case.
QByteArray url_host(const QByteArray& url, bool keep_port = false);
// From the first "/" of the host part to the end, query and fragment included; "/" when none.
QByteArray url_path(const QByteArray& url);
// The port after the host's first ":", 80 when there is none or it is empty; 0 when the text after
// the colon is not a decimal port number (1 to 65535), which no request can reach.
int url_port(const QByteArray& url);

// The raw headers of the final response, collected line by line as the HTTP client reads them (each
// line as received, up to and with its LF). A status line starts a new response, so only the last
// response of a redirect or an authentication round counts; lines after its empty line (trailers of
// a chunked body) are not headers.
class ResponseHeaders
{
public:
    void add_line(QByteArrayView line);
    // The header field's text: the status line and the header lines, each ending in CR LF, then an
    // empty line; 1024 blanks when they take more than 1023 bytes or no answer came. (A zero byte
    // that a server sent ends the text that web_request reads from the field.)
    QByteArray field_text() const;

private:
    QByteArray text_;
    bool got_status_ = false;
    bool done_ = false;
    bool overflow_ = false;
};

// The cookie step: every header line of `header_text` that holds "Set-Cookie: " (ASCII case folded)
// gives one cookie for "http://" + host: the name before the first "=" of the rest of the line, the
// value and the attributes after it (a line without "=" gives an empty name). Lines end at CR LF.
void store_response_cookies(const QByteArray& header_text, const QByteArray& host);

// The agent text that every request sends.
inline const QByteArray web_agent = QByteArrayLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
