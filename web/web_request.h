#pragma once
// The web access module's entry: fetches one URL over HTTP and returns the response body.
//
// The request runs on the module's worker thread (web_worker_thread.h), never on the calling
// thread, which keeps processing its events meanwhile; the worker leaves the response in a result
// area of this process's private memory, zero when each request starts (web_result_area.h).
// All texts are GBK bytes.
#include <QByteArray>

#include <memory>
#include <mutex>

struct WebWorkerControl;

// Ends requests early: a request made with it stops as soon as cancel() is called, on any thread (on
// the waiting thread itself while it processes its events during the wait). Its worker abandons the
// transfer at once and writes nothing more, and the request returns the empty result; a request that
// still waits for another one's end gives up that wait. A cancel holds for good: a request made with
// it afterwards returns the empty result at once. It must outlive every request made with it.
class WebRequestCancel
{
public:
    void cancel();
    bool cancelled() const;

private:
    friend class WebCancelAttach;
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::shared_ptr<WebWorkerControl> running_; // the worker of the request under way
};

// Returns the body, or the empty byte set on failure or time-out (a body of 0 bytes looks the same).
//   method         as written; empty means GET. Only GET and POST (any case) are sent; any other
//                  verb sends nothing.
//   proxy          HTTP proxy, host or host:port; empty means a direct connection
//   user_name, user_password   credentials for the server; empty means none
//   extra_headers  lines each ending in CR LF, sent before the default headers
//   post_data      body of a POST
//   timeout_s      length of one wait cycle in seconds; 0 (or below) means 90. User input on the
//                  calling (window) thread starts a new full cycle; a cycle that passes without the
//                  request ending and without user input ends it with the empty result.
//   response_headers  when given, receives the raw response headers (status line and header lines,
//                  each ending in CR LF, then an empty line), 1024 blanks when they did not fit in
//                  1023 bytes or no answer came, empty when nothing was stored.
// A call made on a thread that is inside web_request already (an event handled during the wait)
// returns the empty result at once and touches nothing.
QByteArray web_request(const QByteArray& url, const QByteArray& method = {}, const QByteArray& proxy = {},
                       const QByteArray& user_name = {}, const QByteArray& user_password = {},
                       const QByteArray& extra_headers = {}, const QByteArray& post_data = {},
                       int timeout_s = 90, QByteArray* response_headers = nullptr);

// A GET of `url` with the defaults above that `cancel` can end early.
QByteArray web_request(const QByteArray& url, WebRequestCancel& cancel);
