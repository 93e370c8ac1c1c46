#pragma once
// A throwaway MariaDB server of one test's own (scripts/mariadb-server), for the tests that stop the
// server under the program: in a folder of its own, on a loopback port that was free when it was
// made, with the test user of the shared test server. Stopped when the object goes.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

class OwnMariaDb
{
public:
    OwnMariaDb();
    ~OwnMariaDb(); // stop()
    OwnMariaDb(const OwnMariaDb&) = delete;
    OwnMariaDb& operator=(const OwnMariaDb&) = delete;

    // The folder was made and a port found.
    bool valid() const { return dir_.isValid() && port_ > 0; }
    int port() const { return port_; }
    // Starts the server anew (its data folder made afresh) and loads the fixtures named, files of
    // tests/fixtures (the catalogue schema first, as a rule), into database qtlw.
    bool start(const QStringList& fixtures);
    bool stop();

private:
    bool run(const QStringList& args);

    QTemporaryDir dir_;
    int port_ = 0;
};

} // namespace testsupport
