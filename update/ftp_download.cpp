#include "ftp_download.h"

#include <QByteArrayList>
#include <QFile>

#include <curl/curl.h>

#include <sys/statvfs.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

// The host as it goes into the URL, or empty when it is not a plain host name or address (no user
// part, path, port or blank can slip in through it).
QByteArray url_host(const QByteArray& host)
{
    QByteArray h = host.trimmed();
    if (h.startsWith('[') && h.endsWith(']'))
        h = h.mid(1, h.size() - 2);
    if (h.isEmpty() || h.size() > 253)
        return {};
    const bool ipv6 = h.contains(':');
    for (const char c : h) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || (ipv6 ? c == ':' : c == '-');
        if (!ok)
            return {};
    }
    return ipv6 ? '[' + h + ']' : h;
}

// The local files of the downloads under way.
std::mutex unfinished_lock;
std::vector<QByteArray> unfinished;

void forget_unfinished(const QByteArray& path)
{
    const std::lock_guard lock(unfinished_lock);
    std::erase(unfinished, path);
}

// Bytes free for this program's user on the file system of the folder that holds `path`; -1 when
// that cannot be told.
qint64 free_bytes_beside(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    struct statvfs st = {};
    if (::statvfs(folder.constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

// The local file of one download, made when the first bytes come.
struct FileSink
{
    CURL* curl = nullptr;
    QByteArray path;
    qint64 max_bytes = 0;
    qint64 limit = 0; // the announced size when it is smaller than max_bytes
    qint64 written = 0;
    int fd = -1;
    bool created = false;
    bool failed = false;

    // Refused when the size announced so far does not fit max_bytes or the free space.
    bool open()
    {
        curl_off_t announced = -1;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK)
            announced = -1;
        limit = max_bytes;
        if (announced >= 0) {
            const qint64 free = free_bytes_beside(path);
            if (announced > max_bytes || (free >= 0 && announced > free)) {
                failed = true;
                return false;
            }
            limit = announced;
        }
        {
            const std::lock_guard lock(unfinished_lock);
            fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                        0644);
            if (fd >= 0)
                unfinished.push_back(path);
        }
        created = fd >= 0;
        failed = fd < 0;
        return !failed;
    }
    bool close()
    {
        if (fd < 0)
            return !failed;
        const bool ok = ::close(fd) == 0;
        fd = -1;
        return ok && !failed;
    }
    // Ends the download: the file stays only when it is complete.
    bool finish(bool complete)
    {
        complete = close() && complete;
        if (created) {
            if (!complete)
                ::unlink(path.constData());
            forget_unfinished(path);
        }
        return complete;
    }
};

size_t write_to_file(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<FileSink*>(user);
    const size_t n = size * count;
    if (sink->fd < 0 && !sink->open())
        return 0;
    if (sink->written + qint64(n) > sink->limit) {
        sink->failed = true;
        return 0;
    }
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(sink->fd, data + done, n - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            sink->failed = true;
            return 0;
        }
        done += size_t(w);
    }
    sink->written += qint64(n);
    return n;
}

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

struct MemorySink
{
    QByteArray* body;
    qint64 limit;
};

size_t write_to_memory(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<MemorySink*>(user);
    const size_t n = size * count;
    if (qint64(sink->body->size()) + qint64(n) > sink->limit)
        return 0;
    sink->body->append(data, qsizetype(n));
    return n;
}

} // namespace

FtpStatus ftp_status(int curl_code)
{
    switch (CURLcode(curl_code)) {
    case CURLE_OK:
        return FtpStatus::ok;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_LOGIN_DENIED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return FtpStatus::connection_failed;
    default:
        return FtpStatus::download_failed;
    }
}

QByteArray ftp_url_path(const QByteArray& absolute_path)
{
    QByteArray out = "/%2F";
    QByteArrayList parts;
    for (const QByteArray& part : absolute_path.split('/'))
        if (!part.isEmpty())
            parts << part.toPercentEncoding();
    return out + parts.join('/');
}

struct FtpClient::Impl
{
    FtpSettings settings;
    QByteArray base; // "ftp://host:port", empty when the host or port cannot be used
    CURL* curl = nullptr;
    bool logged_in = false; // once the login worked, whatever fails later is a download failure
    std::optional<std::chrono::steady_clock::time_point> deadline; // set by the first transfer

    // One transfer of at most `max_bytes`, within what is left of the session's time.
    CURLcode perform(const QByteArray& url, bool body, curl_write_callback write, void* sink,
                     qint64 max_bytes = 0)
    {
        if (!curl || base.isEmpty())
            return CURLE_URL_MALFORMAT;
        const auto now = std::chrono::steady_clock::now();
        if (!deadline)
            deadline = now + std::chrono::seconds(settings.deadline_s);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now).count();
        if (left <= 0)
            return CURLE_OPERATION_TIMEDOUT;
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(left));
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(max_bytes));
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_NOBODY, body ? 0L : 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
        return curl_easy_perform(curl);
    }
};

FtpClient::FtpClient(FtpSettings settings) : d(std::make_unique<Impl>())
{
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    d->settings = std::move(settings);
    const QByteArray host = url_host(d->settings.host);
    if (!host.isEmpty() && d->settings.port >= 1 && d->settings.port <= 65535)
        d->base = "ftp://" + host + ':' + QByteArray::number(d->settings.port);
    d->curl = curl_easy_init();
    if (!d->curl)
        return;
    CURL* c = d->curl;
    const FtpSettings& s = d->settings;
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_USERNAME, s.user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, s.password.constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(s.connect_timeout_s));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(s.stall_timeout_s));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, long(s.min_speed));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(s.min_speed_time_s));
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_MULTICWD));
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    if (s.tls) {
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_FTP_SSL_CCC, long(CURLFTPSSL_CCC_NONE));
    } else {
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
    }
}

FtpClient::~FtpClient()
{
    if (d->curl)
        curl_easy_cleanup(d->curl);
}

FtpStatus FtpClient::login()
{
    // The server's root without a listing: connect, log in, nothing else.
    const CURLcode code = d->perform(d->base + '/', false, discard, nullptr);
    d->logged_in = code == CURLE_OK;
    return d->logged_in ? FtpStatus::ok : FtpStatus::connection_failed;
}

FtpStatus FtpClient::download(const QByteArray& remote_path, const QString& local_path)
{
    FileSink sink;
    sink.curl = d->curl;
    sink.path = QFile::encodeName(local_path);
    sink.max_bytes = d->settings.max_file_bytes;
    const CURLcode code =
        d->perform(d->base + ftp_url_path(remote_path), true, write_to_file, &sink, sink.max_bytes);
    if (code != CURLE_OK) {
        sink.finish(false);
        return d->logged_in ? FtpStatus::download_failed : ftp_status(code);
    }
    // An empty file sends no byte: it is created here.
    if (!sink.created && !sink.open())
        return FtpStatus::download_failed;
    return sink.finish(true) ? FtpStatus::ok : FtpStatus::download_failed;
}

FtpStatus FtpClient::fetch(const QByteArray& remote_path, qint64 limit, QByteArray* body)
{
    body->clear();
    MemorySink sink{body, limit};
    const CURLcode code =
        d->perform(d->base + ftp_url_path(remote_path), true, write_to_memory, &sink, limit);
    if (code != CURLE_OK)
        body->clear();
    if (code != CURLE_OK && d->logged_in)
        return FtpStatus::download_failed;
    return ftp_status(code);
}

void remove_unfinished_downloads()
{
    const std::lock_guard lock(unfinished_lock);
    for (const QByteArray& path : unfinished)
        ::unlink(path.constData());
    unfinished.clear();
}
