/*
 * Reads single values of the service settings from an INI file under the program folder, as raw
 * bytes or as Unicode.
 */
#include "service_settings.h"

#include "gbk.h"
#include "ini_file.h"
#include "program.h"

QString service_settings_path()
{
    return program_folder() + QStringLiteral("/system/config/service.ini");
}

QByteArray service_setting(const char* key)
{
    return ini_read(service_settings_path(), QByteArrayLiteral("service"), QByteArray(key));
}

QString service_setting_text(const char* key)
{
    return gbk_to_unicode(service_setting(key));
}
