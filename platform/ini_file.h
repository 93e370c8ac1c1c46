#pragma once
// Byte-level INI reader: GBK bytes in, GBK bytes out, CR LF or LF line ends, a value runs to the end
// of its line. Section and key names compare without regard to ASCII case; blanks around a key name
// and before a value are ignored.
#include <QByteArray>
#include <QString>

#include <optional>

// Value of `key` in `[section]` of `contents`; `found` tells whether the key exists.
QByteArray ini_value(const QByteArray& contents, const QByteArray& section, const QByteArray& key,
                     bool* found = nullptr);

// Reads the file at `path` with read_settings_file (anything it refuses = empty contents) and looks
// the key up.
QByteArray ini_read(const QString& path, const QByteArray& section, const QByteArray& key,
                    bool* found = nullptr);

// Settings files are small: anything larger is not one.
inline constexpr qint64 settings_file_limit = qint64(1) << 20;

// The whole contents of a settings file: a regular file after following links, of at most
// settings_file_limit bytes. A missing file, a folder, a FIFO, a device or a larger file gives
// nothing; opening never waits for a writer.
std::optional<QByteArray> read_settings_file(const QString& path);

// A settings file that holds a password is for its owner only: sets the mode 0600. A link is read
// like the file it names, but its target's mode is not changed through it; anything but a regular
// file is left alone.
void make_owner_only(const QString& path);
