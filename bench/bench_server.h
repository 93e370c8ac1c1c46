#pragma once
// A throwaway MariaDB for the benchmarks (scripts/mariadb-server), and small helpers they share.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs scripts/mariadb-server with `args`; true when it succeeded.
bool bench_mariadb(const QStringList& args);

// The server folder of this run; stop_bench_mariadb() stops whatever runs there.
void set_bench_mariadb_dir(const QString& dir);
void stop_bench_mariadb();

// A loopback port that was free a moment ago.
int free_port();

// UTF-8 source text as GBK bytes.
QByteArray g(const char* utf8);
