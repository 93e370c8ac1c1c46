#pragma once
// The database settings of the settings file's section "database server".
#include <QByteArray>
#include <QString>

struct DbSettings
{
    QByteArray server, user, password, database;
    int port = 0;
};

// Keys "Serveraddress", "username", "password", "database", "port", read in this order; a missing
// key or file gives the empty text, an empty port 0 (the client's default).
DbSettings read_db_settings(const QString& settings_file);
