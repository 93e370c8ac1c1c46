#pragma once
// The service values that the program needs beside the database settings: the supplier's site, the
// browser program, the QQ and web chat values and the update server (read by both programs). They
// live in "system/config/service.ini", section "service", and have no built-in value: a missing key
// gives the empty text, and whatever needs it stays off. A file that another user could have written
// (read_own_settings_file refuses it) gives every value empty: nothing is opened or started from it.
// The updater's FTP account and public key are in a file of the updater's own
// (update/updater_settings.h).
#include <QByteArray>
#include <QString>

#include <vector>

namespace service_key {
inline constexpr char maker_site_url[] = "maker_site_url";
inline constexpr char browser[] = "browser";
inline constexpr char qq_status_base_url[] = "qq_status_base_url";
inline constexpr char qq_chat_site[] = "qq_chat_site";
inline constexpr char chat_service_base_url[] = "chat_service_base_url";
inline constexpr char chat_company_id[] = "chat_company_id";
inline constexpr char chat_jid[] = "chat_jid";
inline constexpr char update_server[] = "update_server";
// The partner sites of the consulting window: "partner_site_N_caption" and, from N = 2,
// "partner_site_N_url" (see partner_sites()).
inline constexpr char partner_site_prefix[] = "partner_site_";
} // namespace service_key

QString service_settings_path();
// Raw GBK bytes of the value (read fresh from the file at each call).
QByteArray service_setting(const char* key);
// The value as Unicode text.
QString service_setting_text(const char* key);

// One entry of the consulting window's list of web sites: its caption and its address (GBK).
struct PartnerSite
{
    QByteArray caption;
    QByteArray url;
};
inline constexpr int kPartnerSiteCount = 10;

// The ten partner sites in their order, read fresh from the file. The first is the supplier's own
// site: its caption is "partner_site_1_caption" and its address is maker_site_url. Sites 2 to 10
// have "partner_site_N_caption" and "partner_site_N_url". A value that is not set is empty.
std::vector<PartnerSite> partner_sites();
