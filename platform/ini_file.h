#pragma once
// Byte-level INI reader: GBK bytes in, GBK bytes out, CR LF or LF line ends, a value runs to the end
// of its line. Section and key names compare without regard to ASCII case; blanks around a key name
// are ignored, and a value is read as the Windows profile functions read it (see ini_value).
//
// The settings files (config.ini, service.ini, update.ini in system/config) are read only when they
// and their folder can be trusted: see read_own_settings_file.
#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

// Value of `key` in `[section]` of `contents`; `found` tells whether the key exists. The blanks
// (spaces and tabs) around the value are dropped, and then one pair of double or of single quotes
// that encloses it: `k= "a b" ` gives `a b`, `k=''x''` gives `'x'`, `k="a` and `k='a"` stay as
// written. Everything else between them stays byte for byte (GBK, inner blanks, quotes, a lone CR).
QByteArray ini_value(const QByteArray& contents, const QByteArray& section, const QByteArray& key,
                     bool* found = nullptr);

// Reads the settings file at `path` with read_own_settings_file (anything it refuses = empty
// contents) and looks the key up.
QByteArray ini_read(const QString& path, const QByteArray& section, const QByteArray& key,
                    bool* found = nullptr);

// Settings files are small: anything larger is not one.
inline constexpr qint64 settings_file_limit = qint64(1) << 20;

// The whole contents of a small file: a regular file after following links, of at most
// settings_file_limit bytes. A missing file, a folder, a FIFO, a device or a larger file gives
// nothing; opening never waits for a writer. For the version file; the settings files are read with
// read_own_settings_file.
std::optional<QByteArray> read_settings_file(const QString& path);

// Why a settings file or its folder is not trusted. Another user who could write the file, or put
// another in its place, would decide what the program runs and where it connects.
struct SettingsRefusal
{
    enum Reason {
        link,              // the file or the folder is a symbolic link
        foreign_owner,     // it belongs to neither this user nor root
        writable_by_others // its group or other users may write it
    };
    Reason reason = link;
    QString path; // the file, or its folder when `folder` is set
    bool folder = false;
    uid_t owner = 0;
    mode_t mode = 0;
};

struct SettingsFile
{
    std::optional<QByteArray> contents;     // nothing: missing, unreadable, not a settings file, or refused
    std::optional<SettingsRefusal> refusal; // set when the file or its folder broke the rule
};

// Reads a settings file under the rule that OpenSSH applies to its own files: the folder that holds
// it and the file itself must each belong to this user (the effective user) or to root, must not be
// writable by group or others, and must not be symbolic links. The folder is opened first and the
// file below it, both without following links, and the rule is checked on what was opened (no window
// between check and read). A missing folder or file, a FIFO, a folder, a device or a file over
// settings_file_limit gives no contents and no refusal, as a missing file does.
SettingsFile read_own_settings_file(const QString& path);

// The message that tells the user which file or folder was refused and why.
QString settings_refusal_text(const SettingsRefusal& refusal);

// The folder that holds the settings file `path`, opened without following a link and checked by
// the rule: its descriptor, which the caller closes, or -1 when it is missing, not a folder or
// refused (then `refusal` tells why). A settings file is created only below a folder opened so.
int open_settings_folder(const QString& path, std::optional<SettingsRefusal>* refusal = nullptr);

// A settings file that holds a password is for its owner only: sets the mode 0600, but only on a
// file that passes the rule (this user's own, in a folder that passes). A file that others may write
// is left as it is, to be refused, never silently made safe: they could have written it first.
void make_owner_only(const QString& path);
