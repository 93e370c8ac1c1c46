#pragma once
// The updater's work: it ends the running main program, compares the local vs.txt with the update
// server's and, when the server's is newer, shows the update notes, downloads the signed archive
// over FTP (within the bounds of update.ini), checks its signature, unpacks it over the program
// folder whole or not at all, deletes it and starts the main program again; otherwise it starts the
// main program again after three seconds. Every failure is shown and ends the updater without
// starting the main program, with the program folder as it was.
#include <QByteArray>
#include <QPointer>
#include <QString>

class UpdaterWindow;

// The archive and its minisign signature on the FTP server, and the archive's local copy.
inline constexpr char remote_archive_path[] = "/wwwroot/morvalen/update/update1.zip";
inline constexpr char remote_signature_path[] = "/wwwroot/morvalen/update/update1.zip.minisig";
inline constexpr char archive_file_name[] = "update1.zip";
QString local_archive_path(); // program folder + "/update/update1.zip"

// The window's created handler: ends the main program (waiting until it is gone), puts back an
// install that an earlier run left half-way, and starts the check worker.
void on_updater_created(UpdaterWindow* window);

// Compares the version files; a file with fewer than two lines means no newer version.
void updater_check_worker(const QPointer<UpdaterWindow>& window);

// Download, check, unpack, delete, restart. `remote_version` is the version text of the server's
// vs.txt, which the signature's trusted comment must name.
void updater_install_worker(const QByteArray& remote_version);
