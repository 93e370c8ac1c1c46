#pragma once
// Byte-level INI reader: GBK bytes in, GBK bytes out, CR LF or LF line ends, a value runs to the end
// of its line. Section and key names compare without regard to ASCII case; blanks around a key name
// and before a value are ignored.
#include <QByteArray>
#include <QString>

// Value of `key` in `[section]` of `contents`; `found` tells whether the key exists.
QByteArray ini_value(const QByteArray& contents, const QByteArray& section, const QByteArray& key,
                     bool* found = nullptr);

// Reads the file at `path` (missing file = empty contents) and looks the key up.
QByteArray ini_read(const QString& path, const QByteArray& section, const QByteArray& key,
                    bool* found = nullptr);
