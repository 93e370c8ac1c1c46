#include "updater.h"

#include "archive_signature.h"
#include "archive_unpack.h"
#include "dialogs.h"
#include "ftp_download.h"
#include "gbk.h"
#include "ini_file.h"
#include "process_finder.h"
#include "program.h"
#include "service_settings.h"
#include "staged_install.h"
#include "updater_settings.h"
#include "updater_window.h"
#include "version_file.h"
#include "web_request.h"
#include "window_thread.h"
#include "worker_thread.h"

#include <QFile>

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 signature_limit = 64 * 1024;

void set_status(const QPointer<UpdaterWindow>& window, const QString& text)
{
    post_to_window(window, [window, text] { window->set_status(text); });
}

void fail(const QString& text, const QString& title)
{
    message_box(text, title);
    end_program();
}

void connection_failed()
{
    fail(QStringLiteral("无法连接到更新服务器！请检查网络连接"), QStringLiteral("温馨提示"));
}

void download_failed()
{
    fail(QStringLiteral("下载文件失败！请联系管理员！"), QStringLiteral("提示"));
}

void unpack_failed()
{
    fail(QStringLiteral("下载文件解压失败！请联系管理员！"), QStringLiteral("提示"));
}

// A settings file that another user could have written is named to the user, with the reason; the
// updater then takes nothing from it.
void report_refused(const std::optional<SettingsRefusal>& refusal)
{
    if (refusal)
        message_box(settings_refusal_text(*refusal), QStringLiteral("错误"), DialogIcon::Error);
}

QByteArray fetch(const QByteArray& name)
{
    const QByteArray url = update_server_url(name);
    return url.isEmpty() ? QByteArray() : web_request(url);
}

} // namespace

QString local_archive_path()
{
    return program_folder() + QStringLiteral("/update/") + QString::fromLatin1(archive_file_name);
}

void on_updater_created(UpdaterWindow* window)
{
    const QString main_program = QString::fromUtf8(main_program_file_name);
    if (const std::uint32_t id = find_process_by_name(main_program))
        terminate_process(id, main_program);
    // An install that an earlier run left half-way is undone before anything is compared.
    recover_interrupted_install(program_folder());
    const QPointer<UpdaterWindow> guard(window);
    start_worker([guard] { updater_check_worker(guard); });
}

void updater_check_worker(const QPointer<UpdaterWindow>& window)
{
    set_status(window, QStringLiteral("获取版本信息..请稍后！"));
    report_refused(read_own_settings_file(service_settings_path()).refusal);
    const QByteArray local = read_local_version_file();
    const QByteArray remote = fetch("vs.txt");
    if (remote_version_is_newer(remote, local)) {
        const QString notes = gbk_to_unicode(fetch("Updated.txt"));
        post_to_window(window, [window, notes] { window->set_notes(notes); });
        set_status(window, QStringLiteral("文件更新中..请稍后！"));
        const QByteArray version = version_text(version_line(remote).value_or(QByteArray()));
        start_worker([version] { updater_install_worker(version); });
        return;
    }
    set_status(window, QStringLiteral("该软件还没有提供最新版本！"));
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    start_program(main_program_path());
    end_program();
}

void updater_install_worker(const QByteArray& remote_version)
{
    const UpdaterSettings settings = read_updater_settings();
    if (settings.refusal) {
        // No login with an account or a key that may be someone else's.
        report_refused(settings.refusal);
        end_program();
        return;
    }
    FtpClient ftp(settings.ftp);
    if (ftp.login() != FtpStatus::ok)
        return connection_failed();

    const QString archive = local_archive_path();
    switch (ftp.download(remote_archive_path, archive)) {
    case FtpStatus::ok:
        break;
    case FtpStatus::connection_failed:
        return connection_failed();
    case FtpStatus::download_failed:
        return download_failed();
    }

    // Only the archive that the supplier signed for this version is unpacked, and the bytes that
    // were checked are the bytes unpacked (one open file for both).
    QByteArray signature;
    const bool signature_fetched =
        ftp.fetch(remote_signature_path, signature_limit, &signature) == FtpStatus::ok;
    const int fd = ::open(QFile::encodeName(archive).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    QByteArray comment;
    const bool authentic =
        signature_fetched && fd >= 0 &&
        verify_minisign(fd, signature, settings.public_key, &comment) == SignatureCheck::valid &&
        trusted_comment_names(comment, archive_file_name, remote_version);
    const bool unpacked = authentic && unpack_archive(fd, program_folder()).status == UnpackStatus::done;
    if (fd >= 0)
        ::close(fd);
    if (!unpacked)
        return unpack_failed();

    QFile::remove(archive);
    message_box(QStringLiteral("更新完毕！请重新启动软件！"), QStringLiteral("温馨提示"));
    start_program(main_program_path());
}
