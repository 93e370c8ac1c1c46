#pragma once
// A throwaway MariaDB for the benchmarks (scripts/mariadb-server), and small helpers they share.
#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <mysql.h>

// A throwaway catalogue server for one benchmark run: started in a folder of its own, loaded with
// `sql_files`, with the program's connection opened on it. Stopped when the object goes, and by a
// watchdog if the run takes longer than ten minutes.
class BenchCatalogue
{
public:
    // `name` names the benchmark in messages. ok() tells whether the server runs and is connected.
    BenchCatalogue(const char* name, const QStringList& sql_files = {});
    ~BenchCatalogue();
    BenchCatalogue(const BenchCatalogue&) = delete;
    BenchCatalogue& operator=(const BenchCatalogue&) = delete;

    bool ok() const { return ok_; }
    int port() const { return port_; }
    static QByteArray host() { return QByteArrayLiteral("127.0.0.1"); }
    static QByteArray user() { return QByteArrayLiteral("yhtest"); }
    static QByteArray password() { return QByteArrayLiteral("yhtest-pw"); }
    static QByteArray database() { return QByteArrayLiteral("qtlw"); }

private:
    QTemporaryDir dir_;
    int port_ = 0;
    bool ok_ = false;
};

// A connection of the bare C client to the server, as the program's is made (TCP, character set
// gbk), for the side of a benchmark that reads without the program's layer. Null, with a message,
// when it cannot be made.
MYSQL* bare_connect(const BenchCatalogue& server);

// A loopback port that was free a moment ago.
int free_port();

// UTF-8 source text as GBK bytes.
QByteArray g(const char* utf8);
