#include "updater_settings.h"

#include "ini_file.h"
#include "program.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Only the owner may read a file with a password. A link is read like the file it names, but its
// target's mode is not changed through it.
void make_owner_only(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
}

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
