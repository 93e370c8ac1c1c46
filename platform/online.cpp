/*
 * The real check uses only what the system already knows: some interface is up, running and not
 * loopback, and a kernel route table holds an outside default route. A replacement set by
 * set_online_test takes the place of both steps. It is shared between threads under a mutex.
 */
#include "online.h"

#include "route_table.h"

#include <QFile>
#include <QNetworkInterface>

#include <mutex>
#include <utility>

namespace {
std::mutex g_mutex;
std::function<bool()> g_test;

bool has_default_route()
{
    const std::pair<const char*, RouteFamily> tables[] = {{"/proc/net/route", RouteFamily::Ipv4},
                                                          {"/proc/net/ipv6_route", RouteFamily::Ipv6}};
    for (const auto& [path, family] : tables) {
        QFile f(QString::fromLatin1(path));
        // A table that cannot be opened counts as one without a route, and the next is tried.
        if (f.open(QIODevice::ReadOnly) && has_outside_default_route(parse_route_table(f.readAll(), family)))
            return true;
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
        std::lock_guard lock(g_mutex);
        // Copied so that the test runs unlocked and may itself call set_online_test.
        test = g_test;
    }
    return test ? test() : real_online_test();
}

void set_online_test(std::function<bool()> test)
{
    std::lock_guard lock(g_mutex);
    g_test = std::move(test);
}
