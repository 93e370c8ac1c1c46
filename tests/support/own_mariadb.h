#pragma once
// A throwaway MariaDB server of one test's own (scripts/mariadb-server), for the tests that stop the
// server under the program: in a folder of its own, on a loopback port that was free when it was
// made and that no outgoing connection can take, with the test user of the shared test server.
// Stopped when the object goes.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace testsupport {

class OwnMariaDb
{
public:
    OwnMariaDb();
    // In `folder` instead of a temporary folder (for a test that watches its temporary folder).
    explicit OwnMariaDb(const QString& folder);
    ~OwnMariaDb(); // stop()
    OwnMariaDb(const OwnMariaDb&) = delete;
    OwnMariaDb& operator=(const OwnMariaDb&) = delete;

    // The folder was made and a port found.
    bool valid() const { return (!dir_ || dir_->isValid()) && port_ > 0; }
    int port() const { return port_; }
    // The server's folder: data/, sock, pid, err.log.
    QString folder() const { return folder_; }
    // Starts the server anew (its data folder made afresh) and loads the fixtures named, files of
    // tests/fixtures (the catalogue schema first, as a rule), into database qtlw.
    bool start(const QStringList& fixtures);
    bool stop();

private:
    bool run(const QStringList& args);

    std::optional<QTemporaryDir> dir_;
    QString folder_;
    int port_ = 0;
};

} // namespace testsupport
