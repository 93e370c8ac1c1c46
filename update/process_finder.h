#pragma once
// Finding a running program by the file name of its executable, and ending it. Only processes of
// the user who runs this program are found or ended.
#include <QByteArray>
#include <QString>

#include <cstdint>

// The file name (no folder) of the executable that process `pid` runs: the last part of the link
// /proc/PID/exe, without the " (deleted)" of a file that was replaced or removed since. Empty when
// it cannot be read (another user's process, a zombie, a kernel thread, no such process).
QByteArray process_file_name(std::uint32_t pid);

// True when process `pid` runs as this program's user (real and effective user id).
bool process_of_this_user(std::uint32_t pid);

// The lowest process id of this user whose executable's file name equals `name`, letters compared
// case folded; 0 when there is none. The name of a link the program was started through, and the
// 15 bytes of the kernel's short command name, play no part.
std::uint32_t find_process_by_name(const QString& name);

// Ends process `pid` with SIGKILL (it gets no notice and runs no clean-up of its own; its exit
// status tells the signal, not 0) and returns true once it has ended. The process is pinned with a
// pidfd first and checked again through it (still this user's and, when `name` is given, still
// running that file), so that an id that was reused meanwhile ends nothing. Waits at most
// `wait_ms` for the end.
bool terminate_process(std::uint32_t pid, const QString& name = {}, int wait_ms = 10000);
