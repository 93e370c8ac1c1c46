#pragma once
// Every stored text of the program is GBK. Widgets show Unicode. These are the only places where the
// two meet.
#include <QByteArray>
#include <QString>
#include <string_view>

QString gbk_to_unicode(const QByteArray& gbk);
QString gbk_to_unicode(std::string_view gbk);
QByteArray unicode_to_gbk(const QString& text);
