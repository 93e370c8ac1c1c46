#pragma once
// Unpacking the update archive into the program folder, and nowhere else, whole or not at all.
//
// Every entry is checked before any is written: names with "..", absolute names, backslashes,
// links and special files are refused, and so are encrypted entries, unknown compression methods,
// two entries in one place and entries in the install folder (staged_install.h). Names are taken
// raw and read as GBK unless the entry is flagged UTF-8; they are written as UTF-8. Then each entry
// is checked against the folder (a file where a folder is, or a file or link on the way to an entry,
// is in the way), and the unpacked size against the free space. Only then is anything written:
// every file into the install folder first, read to its end so that its CRC is checked, and only
// when all of them are there are they moved into place, "vs.txt" last (staged_install.h). Files are
// opened below the folder with openat2 and RESOLVE_BENEATH|RESOLVE_NO_SYMLINKS, so that a link
// inside the folder cannot lead out of it. Modes come from the archive masked to 0755 (0644 when it
// gives none; folders 0755).
#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

// Whatever the status but done, the folder is as it was.
enum class UnpackStatus {
    done,
    unreadable_archive, // not a ZIP archive, or damaged in its directory
    refused_entry,      // an entry that may not be unpacked
    damaged_entry,      // an entry's data is damaged (CRC, size, compression)
    write_failed,       // something in the folder is in the way, or a file or folder could not be
                        // written or moved into place
    no_space,           // the unpacked files do not fit the free space of the folder's file system
};

struct UnpackResult
{
    UnpackStatus status = UnpackStatus::done;
    QString entry; // the entry concerned, as far as it could be read
};

// The parts of an entry's path (UTF-8), checked: nothing for a refused name. `raw` is the name as
// stored, `utf8` whether the entry is flagged UTF-8. "." parts and empty parts are dropped; a name
// ending in "/" names a folder (`folder` set).
std::optional<QByteArrayList> entry_path(const QByteArray& raw, bool utf8, bool* folder = nullptr);

// Unpacks the archive open as `archive_fd` (read from its start; the descriptor stays open and the
// caller's) into the folder `destination`, after rolling back an install that an earlier run left
// there half-way.
UnpackResult unpack_archive(int archive_fd, const QString& destination);
UnpackResult unpack_archive(const QString& archive_path, const QString& destination);
