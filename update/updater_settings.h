#pragma once
// The updater's own settings: "system/config/update.ini" beside the programs, GBK, section [update].
// The main program never reads this file, and no value is built in:
//   ftp_host       the FTP server (host name or address)
//   ftp_port       its port; 21 when empty
//   ftp_user       the account's user name
//   ftp_password   its password (never logged or shown)
//   ftp_tls        1: FTP over TLS, required, with the server's certificate checked; else plain FTP
//   public_key     the supplier's minisign public key: the base64 line of its minisign.pub
// and the bounds of the archive's download, each a whole number; empty, not a number or out of
// range gives the default:
//   archive_max_mib          the largest archive in MiB (1 to 1048576; 512)
//   download_deadline        seconds from the login to the end of the last transfer (1 to 604800; 3600)
//   download_min_speed       bytes a second that a transfer must reach ... (1 to 1073741824; 1024)
//   download_min_speed_time  ... over any span of this many seconds (1 to 3600; 60)
// The file holds a password, so the updater makes it owner-only (0600) before it reads it, when it
// is the user's own and no one else may write it. The file is read only under the rule of
// read_own_settings_file: one that another user could have written (a link, another owner, group or
// other write permission, or such a folder) is refused as it is, not made owner-only first, since
// its contents may already be theirs.
#include "ftp_download.h"
#include "ini_file.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct UpdaterSettings
{
    FtpSettings ftp;
    QByteArray public_key;
    std::optional<SettingsRefusal> refusal; // the file was refused: the rest holds the defaults
};

QString updater_settings_path();
UpdaterSettings read_updater_settings();
