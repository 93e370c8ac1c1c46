#pragma once
// The service values that the program needs beside the database settings: the supplier's site, the
// browser program, the QQ and web chat values and the update server (read by both programs). They
// live in "system/config/service.ini", section "service", and have no built-in value: a missing key
// gives the empty text, and whatever needs it stays off. The updater's FTP account and public key
// are in a file of the updater's own (update/updater_settings.h).
#include <QByteArray>
#include <QString>

namespace service_key {
inline constexpr char maker_site_url[] = "maker_site_url";
inline constexpr char browser[] = "browser";
inline constexpr char qq_status_base_url[] = "qq_status_base_url";
inline constexpr char qq_chat_site[] = "qq_chat_site";
inline constexpr char chat_service_base_url[] = "chat_service_base_url";
inline constexpr char chat_company_id[] = "chat_company_id";
inline constexpr char chat_jid[] = "chat_jid";
inline constexpr char update_server[] = "update_server";
} // namespace service_key

QString service_settings_path();
// Raw GBK bytes of the value (read fresh from the file at each call).
QByteArray service_setting(const char* key);
// The value as Unicode text.
QString service_setting_text(const char* key);
