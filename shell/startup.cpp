#include "startup.h"

#include "build_settings.h"
#include "db.h"
#include "db_settings.h"
#include "dialogs.h"
#include "gbk.h"
#include "ini_file.h"
#include "loading_window.h"
#include "main_window.h"
#include "program.h"
#include "service_mode.h"
#include "service_settings.h"
#include "skin.h"
#include "version_file.h"
#include "web_request.h"
#include "window_thread.h"
#include "worker_thread.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// Set only while on_main_created has its loading window up. Being a QPointer, it also reads as
// null once the window is destroyed, so a late close request does nothing.
QPointer<LoadingWindow> g_loading;
// Atomic because the setter and db_connect_worker can run on different threads.
std::atomic<int> g_linger_ms{3000};

bool file_exists(const QString& path)
{
    return QFile::exists(path);
}

bool write_all(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// Creates the file with `bytes` and the mode `mode` only when nothing of that name exists yet (a
// link included) and only in a folder that passes the settings files' rule; never touches an
// existing one.
void create_exclusively(const QString& path, const QByteArray& bytes, mode_t mode)
{
    const int folder = open_settings_folder(path);
    if (folder < 0)
        return;
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    const int fd =
        ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    ::close(folder);
    if (fd < 0)
        return;
    ::fchmod(fd, mode); // the umask takes nothing away
    write_all(fd, bytes);
    ::close(fd);
}

// Names a settings file that another user could have written, and why; nothing is taken from it.
void report_refused(const SettingsRefusal& refusal)
{
    message_box(settings_refusal_text(refusal), QStringLiteral("错误"), DialogIcon::Error);
}

// Writes `bytes` into a regular file of that name, created with `mode` when missing, and only in a
// folder that passes the settings files' rule: in a folder that others may write, the name could
// already be theirs (a hard link to one of the user's files, say). A link, a FIFO or anything else
// that is not a regular file is left alone.
void replace_file(const QString& path, const QByteArray& bytes, mode_t mode)
{
    const int folder = open_settings_folder(path);
    if (folder < 0)
        return;
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    const int fd = ::openat(folder, name.constData(),
                            O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode);
    ::close(folder);
    if (fd < 0)
        return;
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0) {
        ::fchmod(fd, mode);
        write_all(fd, bytes);
    }
    ::close(fd);
}

void close_loading_window()
{
    if (g_loading)
        g_loading->done(QDialog::Accepted);
}
} // namespace

QByteArray default_config_text()
{
    return QByteArrayLiteral("[database server]\r\nServeraddress=") + QByteArray(kDefaultServerAddress) +
           QByteArrayLiteral("\r\nusername=root\r\npassword=\r\ndatabase=qtlw\r\nport=3306\r\nvs=1.0\r\n");
}

QString settings_file_path()
{
    return program_folder() + QStringLiteral("/system/config/config.ini");
}

QString marker_file_path()
{
    return program_folder() + QStringLiteral("/system/config/configfiles.ini");
}

QString local_version_path()
{
    return local_version_file_path();
}

QString version_label_text(const QByteArray& version_file)
{
    return QStringLiteral("version:") +
           gbk_to_unicode(version_text(version_line(version_file).value_or(QByteArray())));
}

int main_window_left(int screen_width, int window_width)
{
    // For a screen of 1920 and a window of 300 this is 1620 less the margin, with any fraction cut
    // off. The result is negative when the window and margin exceed the screen width.
    return int(double(screen_width) - double(window_width) - double(kMainWindowRightMargin));
}

void set_loading_linger_ms(int ms)
{
    g_linger_ms = ms;
}

QWidget* loading_window()
{
    return g_loading.data();
}

int run_program(QApplication& app)
{
    auto* main = new MainWindow;
    set_main_window(main);
    on_main_created(main);
    // Start-up may have failed inside on_main_created; the window is then never shown.
    if (program_ending())
        return app.exec(); // the queued end takes effect in the loop
    main->show();
    return app.exec();
}

void on_main_created(MainWindow* main)
{
    QPointer<MainWindow> guard(main);
    SkinH_Attach();

    const QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    const int screen_width = screen ? screen->geometry().width() : 0;
    main->move(main_window_left(screen_width, main->width()), kMainWindowTop);

    main->keep_on_top(true);

    {
        LoadingWindow loading;
        g_loading = &loading;
        on_loading_created(&loading);
        if (!program_ending())
            loading.exec();
        g_loading = nullptr;
    }
    if (!guard || program_ending())
        return;

    main->add_tray_icon();
    set_service_mode(0);
    SkinH_SetTitleMenuBar(main, 1, 0, 0, 0);
}

void on_loading_created(QWidget* loading)
{
    auto* window = qobject_cast<LoadingWindow*>(loading);
    if (window)
        window->show_progress(QStringLiteral("加载配置中..请稍后！"));

    const QString settings = settings_file_path();
    if (!file_exists(settings))
        create_exclusively(settings, default_config_text(), 0600);
    replace_file(marker_file_path(), QByteArrayLiteral("There's nothing"), 0644);
    make_owner_only(settings);
    // A settings file that another user could have written is refused, with a message in place of
    // the missing file's, and start-up goes on as without one: nothing is read from it, so the
    // database thread connects nowhere and ends the program with its failure message.
    const std::optional<SettingsRefusal> config = read_own_settings_file(settings).refusal;
    if (config)
        report_refused(*config);
    else if (!file_exists(settings))
        message_box(QStringLiteral("配置文件不存在！"), QStringLiteral("错误"), DialogIcon::Error);
    // The service settings are refused the same way (no page is opened, no program started from
    // them); a folder that both share is named once.
    const std::optional<SettingsRefusal> service = read_own_settings_file(service_settings_path()).refusal;
    if (service && !(config && config->folder && service->folder))
        report_refused(*service);

    // Read as the version check reads it: a regular file of a settings file's size, never waiting
    // on a FIFO; anything else counts as missing.
    const std::optional<QByteArray> version = read_settings_file(local_version_path());
    if (!version) {
        message_box(QStringLiteral("版本信息错误！"), QStringLiteral("错误"), DialogIcon::Error);
        end_program();
        return;
    }
    if (window)
        window->show_version(version_label_text(*version));

    start_worker(version_check_worker);
}

void version_check_worker()
{
    const QByteArray local = read_local_version_file();
    const QByteArray url = update_server_url("vs.txt");
    const QByteArray remote = url.isEmpty() ? QByteArray() : web_request(url);
    if (remote_version_is_newer(remote, local) &&
        message_box(QStringLiteral("发现软件的最新版本！是否更新？"), QStringLiteral("软件更新"),
                    DialogIcon::Question, DialogButtons::OkCancel)) {
        // The updater ends and restarts this program; it ends now whether or not the updater started.
        start_program(updater_program_path());
        end_program();
        return;
    }
    start_worker(db_connect_worker);
}

void db_connect_worker()
{
    const DbSettings s = read_db_settings(settings_file_path());
    if (s.refusal || !db_open(s.server, s.user, s.password, s.database, s.port)) {
        message_box(QStringLiteral(" 数据库服务器通讯故障！请检查网络链接是否正常！"), QStringLiteral("错误"),
                    DialogIcon::None);
        end_program();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(g_linger_ms.load()));
    post_to_window_thread(close_loading_window);
}
