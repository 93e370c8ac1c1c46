#pragma once
// Every stored text of the program is GBK. Widgets show Unicode. These are the only places where the
// two meet.
#include <QByteArray>
#include <QString>
#include <optional>
#include <string_view>

QString gbk_to_unicode(const QByteArray& gbk);
QString gbk_to_unicode(std::string_view gbk);
QByteArray unicode_to_gbk(const QString& text);
// The GBK bytes of `text`, or nothing when GBK cannot hold every character of it exactly (an emoji,
// say): where the plain conversion would put "?" in its place, this one refuses.
std::optional<QByteArray> unicode_to_gbk_strict(const QString& text);
