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
} // namespace

QString updater_settings_path()
{
    return program_folder() + QStringLiteral("/system/config/update.ini");
}

UpdaterSettings read_updater_settings()
{
    const QString path = updater_settings_path();
    make_owner_only(path);
    const QByteArray text = read_settings_file(path).value_or(QByteArray());
    const QByteArray section = "update";
    UpdaterSettings s;
    s.ftp.host = ini_value(text, section, "ftp_host").trimmed();
    s.ftp.port = port_of(ini_value(text, section, "ftp_port"));
    s.ftp.user = ini_value(text, section, "ftp_user");
    s.ftp.password = ini_value(text, section, "ftp_password");
    s.ftp.tls = ini_value(text, section, "ftp_tls").trimmed() == "1";
    s.public_key = ini_value(text, section, "public_key").trimmed();
    return s;
}
