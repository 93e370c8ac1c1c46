#pragma once
// What the fault runs do with the windows as a user does: type a keyword, double-click a row; and
// the program folder and the picture they use.
#include "fault_support.h"
#include "gbk.h"
#include "list_view.h"
#include "program.h"
#include "test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

namespace faulttest {

// Types into a keyword box: a click into the box (its placeholder goes), the old text selected,
// the new one entered over it through the input method, as Chinese text is entered.
inline void type_keyword(QLineEdit* box, const QString& text)
{
    box->window()->activateWindow();
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box, &commit);
}

inline void double_click_row(ListView* list, int row)
{
    const QModelIndex index = list->model()->index(row, 2);
    list->scrollTo(index);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// A picture of one colour as a JPEG file's bytes.
inline QByteArray jpeg_of(QColor colour)
{
    QImage img(240, 160, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG", 90);
    return bytes;
}

// The program folder of the run: system/config, vs.txt and, when given, the service settings
// (lines joined with CR LF); made the program's folder.
inline bool make_program_folder(const FaultRoot& root, const QString& service_lines = {})
{
    const QDir program(root.program());
    if (!testsupport::make_folders(program.filePath(QStringLiteral("system/config"))) ||
        !testsupport::write_file_with_mode(program.filePath(QStringLiteral("vs.txt")), "\r\nvs=1.0\r\n"))
        return false;
    if (!service_lines.isEmpty() &&
        !testsupport::write_file_with_mode(program.filePath(QStringLiteral("system/config/service.ini")),
                                           "[service]\r\n" +
                                               unicode_to_gbk(service_lines).replace("\n", "\r\n") + "\r\n"))
        return false;
    set_program_folder(root.program());
    return true;
}

} // namespace faulttest
