#pragma once
// Unpacking the update archive into the program folder, and nowhere else.
//
// Every entry is checked before any is written: names with "..", absolute names, backslashes,
// links and special files are refused, and so are encrypted entries and unknown compression
// methods. Names are taken raw and read as GBK unless the entry is flagged UTF-8; they are written
// as UTF-8. Files are opened below the folder with openat2 and RESOLVE_BENEATH|RESOLVE_NO_SYMLINKS,
// so that a link inside the folder cannot lead out of it; each file is written under a temporary
// name and renamed over the old one (a running program's file is replaced, not overwritten), and
// read to its end so that its CRC is checked. Modes come from the archive masked to 0755 (0644 when
// it gives none; folders 0755).
#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

enum class UnpackStatus {
    done,
    unreadable_archive, // not a ZIP archive, or damaged in its directory
    refused_entry,      // an entry that may not be unpacked; nothing was written
    damaged_entry,      // an entry's data is damaged (CRC, size, compression); earlier entries stay
    write_failed,       // a file or folder could not be written; earlier entries stay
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
// caller's) into the folder `destination`.
UnpackResult unpack_archive(int archive_fd, const QString& destination);
UnpackResult unpack_archive(const QString& archive_path, const QString& destination);
