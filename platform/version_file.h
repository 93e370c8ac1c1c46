#pragma once
// The version file vs.txt, the same for the start-up check and the updater: GBK text whose lines are
// separated by CR LF (a lone LF or CR belongs to its line); line 2 holds a three-byte prefix and the
// version from its byte 4 on ("vs=1.0"). Only the byte at position 4 is compared.
#include <QByteArray>
#include <QString>

#include <optional>

// Line 2 of the file, or nothing when the file has fewer than two lines (no CR LF at all).
std::optional<QByteArray> version_line(const QByteArray& file);

// The number compared: the byte at position 4 of line 2 (counted from 1) as a digit, 0 to 9; any
// other byte, or a line of fewer than 4 bytes, counts as 0.
double version_number(const QByteArray& line2);

// The text shown: up to 10 bytes of line 2 from its byte 4 on; empty for a line of fewer than 4 bytes.
QByteArray version_text(const QByteArray& line2);

// True when the remote file names a newer version than the local one: remote - local > 1e-7. A
// file with fewer than two lines (an empty body after a failed fetch, a one-line file) names no
// version, so the answer is false.
bool remote_version_is_newer(const QByteArray& remote_file, const QByteArray& local_file);

// program folder + "/vs.txt"
QString local_version_file_path();

// The whole local version file; a missing or unreadable file reads as empty.
QByteArray read_local_version_file();

// "http://" + the update server address (service setting update_server) + "/update/" + name, or
// empty when no update server is set.
QByteArray update_server_url(const QByteArray& name);
