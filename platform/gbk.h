#pragma once
// Every stored text of the program is GBK. Widgets show Unicode. These are the only places where the
// two meet.
#include <QByteArray>
#include <QString>
#include <optional>
#include <string_view>

QString gbk_to_unicode(const QByteArray& gbk);
QString gbk_to_unicode(std::string_view gbk);
// Characters that GBK cannot hold become "?".
QByteArray unicode_to_gbk(const QString& text);
// The GBK bytes only when GBK holds every character of the text; nothing otherwise.
std::optional<QByteArray> unicode_to_gbk_strict(const QString& text);
