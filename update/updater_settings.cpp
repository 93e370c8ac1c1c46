#include "updater_settings.h"

#include "ini_file.h"
#include "program.h"

namespace {
int port_of(const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    if (t.isEmpty())
        return 21;
    bool ok = false;
    const int port = t.toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : 0;
}

qint64 number_of(const QByteArray& text, qint64 low, qint64 high, qint64 fallback)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok && n >= low && n <= high ? n : fallback;
}
} // namespace

QString updater_settings_path()
{
    return program_folder() + QStringLiteral("/system/config/update.ini");
}

UpdaterSettings read_updater_settings()
{
    const QString path = updater_settings_path();
    make_owner_only(path);
    const SettingsFile file = read_own_settings_file(path);
    const QByteArray text = file.contents.value_or(QByteArray());
    const QByteArray section = "update";
    UpdaterSettings s;
    s.refusal = file.refusal;
    s.ftp.host = ini_value(text, section, "ftp_host").trimmed();
    s.ftp.port = port_of(ini_value(text, section, "ftp_port"));
    s.ftp.user = ini_value(text, section, "ftp_user");
    s.ftp.password = ini_value(text, section, "ftp_password");
    s.ftp.tls = ini_value(text, section, "ftp_tls").trimmed() == "1";
    s.public_key = ini_value(text, section, "public_key").trimmed();
    const FtpSettings defaults;
    const auto number = [&](const char* key, qint64 high, qint64 fallback) {
        return number_of(ini_value(text, section, key), 1, high, fallback);
    };
    s.ftp.max_file_bytes = number("archive_max_mib", 1 << 20, defaults.max_file_bytes >> 20) << 20;
    s.ftp.deadline_s = int(number("download_deadline", 7 * 86400, defaults.deadline_s));
    s.ftp.min_speed = number("download_min_speed", qint64(1) << 30, defaults.min_speed);
    s.ftp.min_speed_time_s = int(number("download_min_speed_time", 3600, defaults.min_speed_time_s));
    return s;
}
