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

std::vector<PartnerSite> partner_sites()
{
    const QByteArray contents =
        read_own_settings_file(service_settings_path()).contents.value_or(QByteArray());
    const QByteArray section = QByteArrayLiteral("service");
    const auto value = [&](const QByteArray& key) { return ini_value(contents, section, key); };

    std::vector<PartnerSite> sites;
    sites.reserve(kPartnerSiteCount);
    for (int n = 1; n <= kPartnerSiteCount; ++n) {
        const QByteArray key = QByteArray(service_key::partner_site_prefix) + QByteArray::number(n);
        PartnerSite site;
        site.caption = value(key + "_caption");
        site.url = n == 1 ? value(QByteArray(service_key::maker_site_url)) : value(key + "_url");
        sites.push_back(std::move(site));
    }
    return sites;
}
