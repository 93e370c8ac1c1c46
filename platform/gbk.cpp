#include "gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
// One decoder and one encoder per thread, reset before each use: a fresh codec per cell costs
// several times more than the conversion itself.
QStringDecoder& decoder()
{
    thread_local QStringDecoder d("GBK", QStringDecoder::Flag::Stateless);
    return d;
}
QStringEncoder& encoder()
{
    thread_local QStringEncoder e("GBK", QStringEncoder::Flag::Stateless);
    return e;
}
} // namespace

QString gbk_to_unicode(std::string_view gbk)
{
    if (gbk.empty())
        return {};
    auto& d = decoder();
    d.resetState();
    return d.decode(QByteArrayView(gbk.data(), qsizetype(gbk.size())));
}

QString gbk_to_unicode(const QByteArray& gbk)
{
    return gbk_to_unicode(std::string_view(gbk.constData(), size_t(gbk.size())));
}

QByteArray unicode_to_gbk(const QString& text)
{
    if (text.isEmpty())
        return {};
    auto& e = encoder();
    e.resetState();
    return e.encode(text);
}

std::optional<QByteArray> unicode_to_gbk_strict(const QString& text)
{
    QByteArray bytes = unicode_to_gbk(text);
    // A character that GBK lacks comes back as something else: only an exact round trip is kept.
    if (gbk_to_unicode(bytes) != text)
        return std::nullopt;
    return bytes;
}
