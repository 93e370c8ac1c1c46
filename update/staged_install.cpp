#include "staged_install.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char journal_name[] = "moves";
constexpr char staged_name[] = "staged";
constexpr char replaced_name[] = "replaced";
constexpr mode_t work_mode = 0700;

// The parts of a journalled path; nothing when one could lead elsewhere.
std::optional<QByteArrayList> path_parts(const QByteArray& path)
{
    const QByteArrayList parts = path.split('/');
    for (const QByteArray& p : parts)
        if (p.isEmpty() || p == "." || p == "..")
            return std::nullopt;
    return parts;
}

// Undoes the moves, the last first. Each undo is harmless when it was done already or when its
// move never happened, so that an undo that was itself cut short can run again.
void undo(int destination, int replaced, const std::vector<std::pair<char, QByteArray>>& moves)
{
    Folders in_place(destination);
    Folders aside(replaced);
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
        const std::optional<QByteArrayList> parts = path_parts(it->second);
        if (!parts)
            continue;
        const char* leaf = parts->last().constData();
        const int folder = in_place.open(*parts, parts->size() - 1, false);
        if (folder < 0)
            continue;
        switch (it->first) {
        case 'R':
            if (replaced >= 0) {
                const int from = aside.open(*parts, parts->size() - 1, false);
                if (from >= 0)
                    ::renameat(from, leaf, folder, leaf);
            }
            break;
        case 'N':
            ::unlinkat(folder, leaf, 0);
            break;
        case 'D':
            ::unlinkat(folder, leaf, AT_REMOVEDIR);
            break;
        default:
            break;
        }
    }
}

std::vector<std::pair<char, QByteArray>> read_journal(int work)
{
    std::vector<std::pair<char, QByteArray>> moves;
    const Fd fd(open_beneath(work, journal_name, O_RDONLY));
    if (fd.get() < 0)
        return moves;
    QByteArray text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    // A record is whole once its NUL is written; anything after the last NUL is left out.
    QByteArrayList records = text.split('\0');
    records.removeLast();
    for (const QByteArray& r : records)
        if (r.size() > 1)
            moves.emplace_back(r.at(0), r.mid(1));
    return moves;
}

} // namespace

Recovery recover_interrupted_install(int destination)
{
    struct stat st = {};
    if (::fstatat(destination, install_folder_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Recovery::nothing;
    Recovery result = Recovery::removed;
    if (S_ISDIR(st.st_mode)) {
        const Fd work(open_beneath(destination, install_folder_name, O_PATH | O_DIRECTORY));
        if (work.get() >= 0) {
            const std::vector<std::pair<char, QByteArray>> moves = read_journal(work.get());
            if (!moves.empty()) {
                const Fd replaced(open_beneath(work.get(), replaced_name, O_PATH | O_DIRECTORY));
                undo(destination, replaced.get(), moves);
                result = Recovery::rolled_back;
            }
            ::unlinkat(work.get(), journal_name, 0);
        }
    }
    remove_tree(destination, install_folder_name);
    return result;
}

Recovery recover_interrupted_install(const QString& destination)
{
    const Fd fd(::open(QFile::encodeName(destination).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd.get() < 0 ? Recovery::nothing : recover_interrupted_install(fd.get());
}

StagedInstall::StagedInstall(int destination)
    : destination_(destination),
      destination_folders_(destination, [this](const QByteArray& path) { return note('D', path); })
{
}

StagedInstall::~StagedInstall()
{
    if (finished_)
        return;
    roll_back();
    journal_.reset();
    remove_tree(destination_, install_folder_name);
}

bool StagedInstall::create()
{
    if (::mkdirat(destination_, install_folder_name, work_mode) != 0)
        return false;
    work_ = Fd(open_beneath(destination_, install_folder_name, O_RDONLY | O_DIRECTORY));
    if (work_.get() < 0 || ::fchmod(work_.get(), work_mode) != 0)
        return false;
    for (const char* name : {staged_name, replaced_name})
        if (::mkdirat(work_.get(), name, work_mode) != 0)
            return false;
    staged_ = Fd(open_beneath(work_.get(), staged_name, O_PATH | O_DIRECTORY));
    replaced_ = Fd(open_beneath(work_.get(), replaced_name, O_PATH | O_DIRECTORY));
    journal_ = Fd(open_beneath(work_.get(), journal_name, O_WRONLY | O_CREAT | O_EXCL | O_APPEND, 0600));
    if (staged_.get() < 0 || replaced_.get() < 0 || journal_.get() < 0)
        return false;
    staged_folders_ = Folders(staged_.get());
    replaced_folders_ = Folders(replaced_.get());
    return true;
}

bool StagedInstall::note(char kind, const QByteArray& path)
{
    // The record is written before the move it tells of: a move is never done unrecorded.
    const QByteArray record = kind + path + '\0';
    for (;;) {
        const ssize_t n = ::write(journal_.get(), record.constData(), size_t(record.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n != record.size()) {
            if (n >= 0)
                errno = ENOSPC;
            return false;
        }
        break;
    }
    moves_.emplace_back(kind, path);
    return true;
}

bool StagedInstall::move_file(const QByteArrayList& parts)
{
    const qsizetype folder_parts = parts.size() - 1;
    const char* leaf = parts.last().constData();
    const QByteArray path = parts.join('/');
    const int from = staged_folders_.open(parts, folder_parts, false);
    const int to = destination_folders_.open(parts, folder_parts);
    if (from < 0 || to < 0)
        return false;
    struct stat st = {};
    if (::fstatat(to, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        const int aside = replaced_folders_.open(parts, folder_parts);
        if (aside < 0 || !note('R', path) || ::renameat(to, leaf, aside, leaf) != 0)
            return false;
    } else if (errno != ENOENT || !note('N', path)) {
        return false;
    }
    return ::renameat(from, leaf, to, leaf) == 0;
}

bool StagedInstall::make_folder(const QByteArrayList& parts)
{
    return destination_folders_.open(parts, parts.size()) >= 0;
}

void StagedInstall::roll_back()
{
    undo(destination_, replaced_.get(), moves_);
    moves_.clear();
}

void StagedInstall::finish()
{
    finished_ = true;
    journal_.reset();
    if (work_.get() >= 0)
        ::unlinkat(work_.get(), journal_name, 0);
    moves_.clear();
    remove_tree(destination_, install_folder_name);
}
