#pragma once
// The kernel's routing tables as Linux lists them. /proc/net/route (IPv4) has a header line, then
// one line a route: the interface, the destination, the gateway and further fields, addresses in
// hexadecimal. /proc/net/ipv6_route (IPv6) has no header; a line holds the destination, its prefix
// length, the source, its prefix length, the next hop, the metric, two counts, the flags and the
// interface. Fields are separated by blanks or tabs.
#include <QByteArray>

#include <vector>

enum class RouteFamily { Ipv4, Ipv6 };

struct Route
{
    QByteArray interface;
    // A route to every destination: destination 0 (for IPv6 with prefix length 0).
    bool is_default = false;
};

// The routes listed in one table's text, in its order. The IPv4 header and lines that are too short
// to be a route are no routes.
std::vector<Route> parse_route_table(const QByteArray& text, RouteFamily family);

// Whether a default route leads out of the computer: through an interface other than loopback "lo".
bool has_outside_default_route(const std::vector<Route>& routes);
