#include "version_file.h"

#include "ini_file.h"
#include "program.h"
#include "service_settings.h"

std::optional<QByteArray> version_line(const QByteArray& file)
{
    const qsizetype first_end = file.indexOf("\r\n");
    if (first_end < 0)
        return std::nullopt;
    const qsizetype start = first_end + 2;
    const qsizetype end = file.indexOf("\r\n", start);
    return file.mid(start, end < 0 ? -1 : end - start);
}

double version_number(const QByteArray& line2)
{
    if (line2.size() < 4)
        return 0.0;
    const char c = line2.at(3);
    return c >= '0' && c <= '9' ? double(c - '0') : 0.0;
}

QByteArray version_text(const QByteArray& line2)
{
    return line2.size() >= 4 ? line2.mid(3, 10) : QByteArray();
}

bool remote_version_is_newer(const QByteArray& remote_file, const QByteArray& local_file)
{
    const std::optional<QByteArray> remote = version_line(remote_file);
    const std::optional<QByteArray> local = version_line(local_file);
    if (!remote || !local)
        return false;
    const double r = version_number(*remote);
    const double l = version_number(*local);
    return r - l > 0.0000001;
}

QString local_version_file_path()
{
    return program_folder() + QStringLiteral("/vs.txt");
}

QByteArray read_local_version_file()
{
    return read_settings_file(local_version_file_path()).value_or(QByteArray());
}

QByteArray update_server_url(const QByteArray& name)
{
    const QByteArray server = service_setting(service_key::update_server).trimmed();
    if (server.isEmpty())
        return {};
    return "http://" + server + "/update/" + name;
}
