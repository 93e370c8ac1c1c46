#include "route_table.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace {
bool is_hexadecimal(const QByteArray& field)
{
    return !field.isEmpty() && std::all_of(field.begin(), field.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// IPv4: Iface Destination Gateway ...; the header names its fields where a route has its values.
std::optional<Route> ipv4_route(const QList<QByteArray>& fields)
{
    if (fields.size() < 3 || !is_hexadecimal(fields[1]))
        return std::nullopt;
    return Route{fields[0], fields[1] == "00000000"};
}

// IPv6: destination, prefix length, ..., the interface as the tenth field.
std::optional<Route> ipv6_route(const QList<QByteArray>& fields)
{
    if (fields.size() < 10)
        return std::nullopt;
    return Route{fields[9], fields[0] == QByteArray(32, '0') && fields[1] == "00"};
}
} // namespace

std::vector<Route> parse_route_table(const QByteArray& text, RouteFamily family)
{
    std::vector<Route> routes;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        std::optional<Route> route = family == RouteFamily::Ipv4 ? ipv4_route(fields) : ipv6_route(fields);
        if (route)
            routes.push_back(std::move(*route));
    }
    return routes;
}

bool has_outside_default_route(const std::vector<Route>& routes)
{
    return std::any_of(routes.begin(), routes.end(),
                       [](const Route& r) { return r.is_default && r.interface != "lo"; });
}
