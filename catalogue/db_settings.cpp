/*
 * Loads the settings file once, looks up each connection key in its bytes and turns the port text
 * into a number.
 */
#include "db_settings.h"

#include "db.h"
#include "ini_file.h"

DbSettings read_db_settings(const QString& settings_file)
{
    const SettingsFile file = read_own_settings_file(settings_file);
    DbSettings s;
    s.refusal = file.refusal;
    // Without contents the lookups run on empty bytes, giving empty texts and port 0, so only
    // refusal tells a refused file from an empty one.
    const QByteArray contents = file.contents.value_or(QByteArray());
    const QByteArray section = QByteArrayLiteral("database server");
    s.server = ini_value(contents, section, QByteArrayLiteral("Serveraddress"));
    s.user = ini_value(contents, section, QByteArrayLiteral("username"));
    s.password = ini_value(contents, section, QByteArrayLiteral("password"));
    s.database = ini_value(contents, section, QByteArrayLiteral("database"));
    const QByteArray port = ini_value(contents, section, QByteArrayLiteral("port"));
    s.port = db_text_to_int(std::string_view(port.constData(), size_t(port.size())));
    return s;
}
