// The routing tables as the kernel lists them in /proc/net/route and /proc/net/ipv6_route: the routes
// read from each text, and whether one is a default route out of the computer.
#include "route_table.h"

#include <QStringList>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(RouteFamily)

namespace {
// The kernel's IPv4 header, and lines as it writes them: tab-separated, padded with blanks.
const QByteArray kIpv4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT          \n";
QByteArray ipv4(const char* iface, const char* destination, const char* mask)
{
    return QByteArray(iface) + '\t' + destination + "\t010200C0\t0003\t0\t0\t0\t" + mask +
           "\t0\t0\t0                    \n";
}
QByteArray ipv6(const char* destination, const char* prefix, const char* iface)
{
    return QByteArray(destination) + ' ' + prefix +
           " 00000000000000000000000000000000 00 00000000000000000000000000000000 00000400 00000002 "
           "00000000 00000003     " +
           iface + '\n';
}
const char* const kZero6 = "00000000000000000000000000000000";

// "IFACE" or "IFACE default" for each route.
QStringList described(const std::vector<Route>& routes)
{
    QStringList out;
    for (const Route& r : routes)
        out << QString::fromLatin1(r.interface) + (r.is_default ? QStringLiteral(" default") : QString());
    return out;
}
} // namespace

class TestRouteTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void routes_data()
    {
        QTest::addColumn<RouteFamily>("family");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("routes");
        QTest::addColumn<bool>("outside_default");
        const auto v4 = RouteFamily::Ipv4;
        const auto v6 = RouteFamily::Ipv6;

        QTest::newRow("v4 default through eth0")
            << v4 << kIpv4Header + ipv4("eth0", "00000000", "00000000") + ipv4("eth0", "000200C0", "00FFFFFF")
            << QStringList{u"eth0 default"_s, u"eth0"_s} << true;
        QTest::newRow("v4 local network only")
            << v4 << kIpv4Header + ipv4("eth0", "000200C0", "00FFFFFF") << QStringList{u"eth0"_s} << false;
        QTest::newRow("v4 default through lo only") << v4 << kIpv4Header + ipv4("lo", "00000000", "00000000")
                                                    << QStringList{u"lo default"_s} << false;
        QTest::newRow("v4 default after lo's")
            << v4 << kIpv4Header + ipv4("lo", "00000000", "00000000") + ipv4("wlan0", "00000000", "00000000")
            << QStringList{u"lo default"_s, u"wlan0 default"_s} << true;
        QTest::newRow("v4 header only") << v4 << kIpv4Header << QStringList{} << false;
        QTest::newRow("v4 blanks instead of tabs, no last line break")
            << v4 << QByteArray("Iface Destination Gateway\n  ppp0   00000000   00000000  0001")
            << QStringList{u"ppp0 default"_s} << true;
        QTest::newRow("v4 line too short") << v4 << QByteArray("eth0 00000000\n") << QStringList{} << false;
        QTest::newRow("empty") << v4 << QByteArray() << QStringList{} << false;

        QTest::newRow("v6 default through eth0")
            << v6 << ipv6("fe800000000000000000000000000000", "40", "eth0") + ipv6(kZero6, "00", "eth0")
            << QStringList{u"eth0"_s, u"eth0 default"_s} << true;
        QTest::newRow("v6 lo's unreachable default only")
            << v6 << ipv6("00000000000000000000000000000001", "80", "lo") + ipv6(kZero6, "00", "lo")
            << QStringList{u"lo"_s, u"lo default"_s} << false;
        QTest::newRow("v6 destination 0 with a prefix is no default")
            << v6 << ipv6(kZero6, "40", "eth0") << QStringList{u"eth0"_s} << false;
        QTest::newRow("v6 line of nine fields") << v6
                                                << QByteArray(kZero6) + " 00 " + kZero6 + " 00 " + kZero6 +
                                                       " 00000400 00000002 00000000 00000003\n"
                                                << QStringList{} << false;
        QTest::newRow("v6 empty") << v6 << QByteArray("\n\n") << QStringList{} << false;
    }

    void routes()
    {
        QFETCH(RouteFamily, family);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, routes);
        QFETCH(bool, outside_default);
        const std::vector<Route> read = parse_route_table(text, family);
        QCOMPARE(described(read), routes);
        QCOMPARE(has_outside_default_route(read), outside_default);
    }
};

QTEST_GUILESS_MAIN(TestRouteTable)
#include "tst_route_table.moc"
