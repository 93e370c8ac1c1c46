#pragma once
// The database settings of the settings file's section "database server".
#include <QByteArray>
#include <QString>

#include "ini_file.h"

#include <optional>

struct DbSettings
{
    QByteArray server, user, password, database;
    int port = 0;
    // Set when the file or its folder could have been written by another user: then nothing else
    // is set, and the program connects nowhere.
    std::optional<SettingsRefusal> refusal;
};

// Keys "Serveraddress", "username", "password", "database", "port", read in this order; a missing
// key or file gives the empty text, an empty port 0 (the client's default). The file is read only
// under the rule of read_own_settings_file.
DbSettings read_db_settings(const QString& settings_file);
