#pragma once
// Files from the update server's FTP site, over libcurl. The account goes to the server only: it is
// never part of a URL, never logged and never shown.
#include <QByteArray>
#include <QString>

#include <memory>

struct FtpSettings
{
    QByteArray host; // host name, IPv4 address or IPv6 address (with or without brackets)
    int port = 21;   // 1 to 65535; any other port cannot be reached
    QByteArray user;
    QByteArray password;
    // FTP over TLS: required for the login and the data, with the server's certificate and host name
    // checked against the system's authorities; a server without TLS is a connection failure.
    bool tls = false;
    int connect_timeout_s = 30; // reaching the server and logging in
    int stall_timeout_s = 60;   // an answer that does not come
    // Bounds that no server can push the client past: a download larger than max_file_bytes, the
    // session (from the start of the login to the end of the last transfer) running longer than
    // deadline_s, and a transfer slower than min_speed bytes a second over min_speed_time_s seconds
    // all end in a download failure.
    qint64 max_file_bytes = qint64(512) << 20;
    int deadline_s = 3600;
    qint64 min_speed = 1024;
    int min_speed_time_s = 60;
};

enum class FtpStatus { ok, connection_failed, download_failed };

// What a libcurl result code means for the updater: not reaching the server, or not being let in,
// is a connection failure; everything after the login a download failure.
FtpStatus ftp_status(int curl_code);

// The URL path of an absolute path on the server, each part percent-encoded and the leading "/" as
// "%2F", so that the path starts at the server's root and not at the login folder:
// "/a b/c.zip" gives "/%2Fa%20b/c.zip".
QByteArray ftp_url_path(const QByteArray& absolute_path);

// One FTP session: log in once, then fetch files over the same connection.
class FtpClient
{
public:
    explicit FtpClient(FtpSettings settings);
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Connects and logs in. Any failure here is a connection failure.
    FtpStatus login();

    // Downloads the file at `remote_path` (absolute) into `local_path`, byte for byte. After a
    // successful login every failure is a download failure (a data connection that cannot be
    // opened included); without one, the result code decides as ftp_status() does. The local file
    // is created (or emptied) only when the server starts sending it, and only when the size that
    // the server announces fits both max_file_bytes and the free space of the local folder's file
    // system; the transfer stops as soon as more bytes come than announced or than max_file_bytes.
    // A download that does not complete leaves no local file (an earlier file of that name is gone
    // once the server has started sending; a refused size leaves it as it was).
    FtpStatus download(const QByteArray& remote_path, const QString& local_path);

    // Fetches a small file into `body`; a file of more than `limit` bytes is a download failure.
    FtpStatus fetch(const QByteArray& remote_path, qint64 limit, QByteArray* body);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Removes the local files of the downloads under way, for a process that ends before they do.
void remove_unfinished_downloads();
