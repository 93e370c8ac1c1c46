#pragma once
// From process start to a ready main window, and out again.
#include <QByteArray>
#include <QString>

class MainWindow;
class QWidget;
class QApplication;

// The seven lines of a new settings file, GBK, CR LF.
QByteArray default_config_text();
QString settings_file_path(); // program folder + "/system/config/config.ini"
QString marker_file_path();   // program folder + "/system/config/configfiles.ini"
QString local_version_path(); // program folder + "/vs.txt"

// "version:" and the 10 bytes of line 2 that start at its byte 4 (1-based, as the text is counted).
QString version_label_text(const QByteArray& version_file);

// Program start: global state, main window, message loop. Returns the exit code.
int run_program(QApplication& app);

// Handlers of start-up. on_main_created returns when the loading window has closed.
void on_main_created(MainWindow* main);
void on_loading_created(QWidget* loading);
// Compares the local vs.txt with the update server's and offers the update when the server's is
// newer: OK starts the updater and ends the program; otherwise (also when either file has fewer than
// two lines) it goes on with db_connect_worker in a new thread.
void version_check_worker();
void db_connect_worker();

// The loading window of this run while it is up (tests watch it).
QWidget* loading_window();

// The main window's placement: left from the screen width, top from the build.
int main_window_left(int screen_width, int window_width);

// Milliseconds the loading window stays up after the connection opened (3000; tests may shorten).
void set_loading_linger_ms(int ms);
