/*
 * Decides whether the computer is online from the network interfaces and the kernel's routing
 * tables under /proc/net. A function set through set_online_test takes the place of that check. It
 * is shared between threads under g_mutex.
 */
#include "online.h"

#include <QFile>
#include <QNetworkInterface>

#include <mutex>

namespace {
std::mutex g_mutex;
std::function<bool()> g_test;

bool has_default_route()
{
    for (const char* path : {"/proc/net/route", "/proc/net/ipv6_route"}) {
        QFile f(QString::fromLatin1(path));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (const QByteArray& line : lines) {
            // simplified() turns tabs and padding into single blanks, so each item is one column.
            // The empty piece after the last line feed fails the size checks below.
            const QList<QByteArray> cols = line.simplified().split(' ');
            // "/proc/net/" has ten characters, so index 10 is 'r' for route and 'i' for
            // ipv6_route.
            if (path[10] == 'r') { // IPv4: Iface Destination Gateway ...
                if (cols.size() > 2 && cols[1] == "00000000" && cols[0] != "lo")
                    return true;
            } else if (cols.size() >= 10 && cols[0] == QByteArray(32, '0') && cols[1] == "00" &&
                       cols[9] != "lo") {
                return true;
            }
        }
    }
    return false;
}

bool real_online_test()
{
    bool up = false;
    const auto ifaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : ifaces) {
        const auto f = i.flags();
        if ((f & QNetworkInterface::IsUp) && (f & QNetworkInterface::IsRunning) &&
            !(f & QNetworkInterface::IsLoopBack)) {
            up = true;
            break;
        }
    }
    return up && has_default_route();
}
} // namespace

bool is_online()
{
    std::function<bool()> test;
    {
        // The function is copied under the lock and called after it is released, so it may itself
        // call set_online_test without a deadlock.
        std::lock_guard lock(g_mutex);
        test = g_test;
    }
    return test ? test() : real_online_test();
}

void set_online_test(std::function<bool()> test)
{
    std::lock_guard lock(g_mutex);
    g_test = std::move(test);
}
