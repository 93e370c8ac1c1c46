#pragma once
// An update is put together in the install folder ".update-install" of the program folder before
// any file of the program changes:
//   staged/    the archive's files, each written in full and checked first
//   replaced/  the program's files that staged ones replace, moved aside
//   moves      the journal of the moves into place: "R" path (a file replaced), "N" path (a new
//              file), "D" path (a new folder), each record ended by a NUL byte
// The files are then moved into place by rename (the install folder is on the program folder's file
// system). A move that fails puts back everything moved so far, in reverse order, so that the
// program folder is as it was; the install folder is removed either way. An install folder that an
// earlier run left (the updater ended or was killed meanwhile) is rolled back and removed by the
// next. A running program's file is replaced, not written over: its old file is moved aside and
// removed once the new one is in place.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include "folder_access.h"

#include <optional>
#include <utility>
#include <vector>

inline constexpr char install_folder_name[] = ".update-install";

enum class Recovery {
    nothing,     // no install folder was left
    removed,     // one was left with no move under way (before the first move, or after the last)
    rolled_back, // one was left half-way: the files moved so far were put back
};

// Rolls back and removes an install folder left in the folder open as `destination` (or at the
// path `destination`).
Recovery recover_interrupted_install(int destination);
Recovery recover_interrupted_install(const QString& destination);

class StagedInstall
{
public:
    // Opens nothing yet; `destination` (not owned) is the folder the install goes to.
    explicit StagedInstall(int destination);
    // Rolls back and removes the install folder unless finish() was reached.
    ~StagedInstall();
    StagedInstall(const StagedInstall&) = delete;
    StagedInstall& operator=(const StagedInstall&) = delete;

    // Makes the install folder, its staged/ and replaced/ folders and its journal; false with errno.
    bool create();
    // The folders below staged/, where the archive's files are written.
    Folders& staged() { return staged_folders_; }

    // Moves the staged file at `parts` into place, the file there before moved aside; makes the
    // folders on its way. False with errno; what was done stays recorded for roll_back().
    bool move_file(const QByteArrayList& parts);
    // Makes the folder at `parts` (and those on its way) where it is missing.
    bool make_folder(const QByteArrayList& parts);

    // Puts back every move so far, in reverse order.
    void roll_back();
    // Every move done: the journal goes first (from then on nothing is rolled back), then the
    // install folder with the files moved aside.
    void finish();

private:
    bool note(char kind, const QByteArray& path);

    int destination_;
    Fd work_;
    Fd staged_;
    Fd replaced_;
    Fd journal_;
    Folders staged_folders_{-1};
    Folders replaced_folders_{-1};
    Folders destination_folders_;
    std::vector<std::pair<char, QByteArray>> moves_;
    bool finished_ = false;
};
