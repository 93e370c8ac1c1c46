// The QQ presence probe against the test server's status service: what it asks for, in which form,
// how each kind of answer counts, an unreachable service; and the chat link.
#include "consult_test_util.h"
#include "gbk.h"
#include "qq_presence.h"

#include <QBuffer>
#include <QImageReader>
#include <QTcpServer>
#include <QTest>

using namespace consulttest;
using namespace Qt::StringLiterals;

namespace {
int closed_port()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}
} // namespace

class TestQqPresence : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::ProgramFolder> folder_;
    QqStatusService service_{"presence"};

    void use_settings(const QString& lines) { folder_->write_service(lines); }

private Q_SLOTS:
    void initTestCase()
    {
        folder_ = std::make_unique<testsupport::ProgramFolder>();
        folder_->install();
        use_settings(QStringLiteral("qq_status_base_url=") + QString::fromLatin1(service_.base()));
    }

    void online_picture_is_the_stored_gif()
    {
        const QByteArray& picture = qq_online_picture();
        QCOMPARE(picture.size(), 1297);
        QBuffer buffer;
        buffer.setData(picture);
        QImageReader reader(&buffer, "gif");
        QCOMPARE(reader.size(), QSize(25, 17));
        QVERIFY(!reader.read().isNull());
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QString>("state");
        QTest::newRow("the online picture") << "online"_ba << QStringLiteral("在线");
        QTest::newRow("the offline picture, of the same length") << "offline"_ba << QStringLiteral("离线");
        QTest::newRow("one byte from the online picture") << "lookalike"_ba << QStringLiteral("离线");
        QTest::newRow("a number the service does not know") << QByteArray() << QStringLiteral("离线");
        QTest::newRow("HTTP 500 without a body") << "error"_ba << QStringLiteral("查询失败");
        QTest::newRow("connection closed without an answer") << "drop"_ba << QStringLiteral("查询失败");
    }

    // One GET per probe, of exactly "/pa?p=1:" + number + ":17" below the setting's address.
    void answers()
    {
        QFETCH(QByteArray, action);
        QFETCH(QString, state);
        QVERIFY(service_.answer(action.isEmpty()
                                    ? QList<std::pair<QByteArray, QByteArray>>{}
                                    : QList<std::pair<QByteArray, QByteArray>>{{"10001", action}}));
        QCOMPARE(probe_qq_presence("10001"), state);
        QCOMPARE(service_.probes(), QList<QByteArray>{"p=1:10001:17"});
    }

    // A stored number can neither add fields to the request nor leave its place in it.
    void number_is_percent_encoded_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("digits") << "123456789"_ba
                                << "p=1:123456789:17"_ba;
        QTest::newRow("letters and digits") << "Ab9z"_ba
                                            << "p=1:Ab9z:17"_ba;
        QTest::newRow("blank, ampersand, equals") << "12 3&p=9"_ba
                                                  << "p=1:12%203%26p%3D9:17"_ba;
        QTest::newRow("path and fragment") << "1/../x#y?"_ba
                                           << "p=1:1%2F%2E%2E%2Fx%23y%3F:17"_ba;
        QTest::newRow("unreserved marks") << "1-2.3_4~"_ba
                                          << "p=1:1%2D2%2E3%5F4%7E:17"_ba;
        QTest::newRow("GBK") << unicode_to_gbk(QStringLiteral("客服")) << "p=1:%BF%CD%B7%FE:17"_ba;
    }

    void number_is_percent_encoded()
    {
        QFETCH(QByteArray, number);
        QFETCH(QByteArray, query);
        QVERIFY(service_.answer({}));
        QCOMPARE(probe_qq_presence(number), QStringLiteral("离线"));
        QCOMPARE(service_.probes(), QList<QByteArray>{query});
        QCOMPARE(qq_presence_url(number), service_.base() + "/pa?" + query);
    }

    void unreachable_service()
    {
        const int port = closed_port();
        QVERIFY(port > 0);
        use_settings(QStringLiteral("qq_status_base_url=http://127.0.0.1:%1").arg(port));
        QCOMPARE(probe_qq_presence("10001"), QStringLiteral("查询失败"));
        use_settings(QStringLiteral("qq_status_base_url=http://host.invalid"));
        QCOMPARE(probe_qq_presence("10001"), QStringLiteral("查询失败"));
        use_settings(QStringLiteral("qq_status_base_url=") + QString::fromLatin1(service_.base()));
    }

    void no_service_set_asks_nobody()
    {
        use_settings(QStringLiteral("qq_chat_site=x"));
        QVERIFY(service_.answer({{"10001", "online"}}));
        QCOMPARE(probe_qq_presence("10001"), QStringLiteral("查询失败"));
        QCOMPARE(service_.probes(), QList<QByteArray>{});
        use_settings(QStringLiteral("qq_status_base_url=") + QString::fromLatin1(service_.base()));
    }

    void chat_link_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<QByteArray>("link");
        QTest::newRow("plain") << QStringLiteral("yanheng.example") << "10001"_ba
                               << "tencent://message/?uin=10001&amp;Site=yanheng.example&amp;Menu=yes"_ba;
        QTest::newRow("a number that would add a field")
            << QStringLiteral("s") << "1&amp;Menu=no"_ba
            << "tencent://message/?uin=1%26amp%3BMenu%3Dno&amp;Site=s&amp;Menu=yes"_ba;
        QTest::newRow("a GBK number") << QStringLiteral("s") << unicode_to_gbk(QStringLiteral("客服"))
                                      << "tencent://message/?uin=%BF%CD%B7%FE&amp;Site=s&amp;Menu=yes"_ba;
        QTest::newRow("a site with a blank and Chinese")
            << QStringLiteral("砚衡 在线") << "10001"_ba
            << "tencent://message/?uin=10001&amp;Site=%D1%E2%BA%E2%20%D4%DA%CF%DF&amp;Menu=yes"_ba;
        QTest::newRow("no site set") << QString() << "10001"_ba
                                     << "tencent://message/?uin=10001&amp;Site=&amp;Menu=yes"_ba;
    }

    void chat_link()
    {
        QFETCH(QString, site);
        QFETCH(QByteArray, number);
        QFETCH(QByteArray, link);
        use_settings(QStringLiteral("qq_chat_site=") + site);
        QCOMPARE(qq_chat_link(number), link);
        // The link survives its way through QUrl to the scheme's handler unchanged.
        QCOMPARE(QUrl::fromEncoded(link).toEncoded(), link);
        use_settings(QStringLiteral("qq_status_base_url=") + QString::fromLatin1(service_.base()));
    }
};

QTEST_GUILESS_MAIN(TestQqPresence)
#include "tst_qq_presence.moc"
