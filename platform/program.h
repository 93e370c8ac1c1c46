#pragma once
// The program folder and the one way the program ends.
#include <QObject>
#include <QString>
#include <functional>

// Folder of the running executable, without a trailing "/". Tests point it elsewhere with
// set_program_folder() or the environment variable YH_PROGRAM_FOLDER.
QString program_folder();
void set_program_folder(const QString& folder);

// The two programs of the system lie side by side in the program folder. The updater finds the
// running main program by this file name and starts it again.
inline constexpr char main_program_file_name[] = "砚衡小助手.exe";
QString main_program_path();    // program folder + "/砚衡小助手.exe"
QString updater_program_path(); // program folder + "/update.exe"

// Starts the program file at `path` with no arguments, in the program folder, without a shell and
// without waiting for it. False when it could not be started.
bool start_program(const QString& path);

// The window that end_program() destroys (its destroy handler removes the tray icon).
void set_main_window(QObject* window);

// Ends the program from any thread: queued to the window thread, it marks the program as ending
// (no exit question is asked any more), destroys the main window and ends the process with code 0,
// also before the main loop has started and while detached workers still run.
void end_program();

// True once end_program() was called.
bool program_ending();

// Tests replace the final process exit; the hook runs on the window thread instead of _exit(0).
void set_end_program_hook(std::function<void()> hook);
// Clears the ending mark (tests that end the program several times in one process).
void reset_program_ending();
