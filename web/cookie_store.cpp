#include "cookie_store.h"

#include "text_bytes.h"
#include "web_request_worker.h"

#include <QList>

#include <curl/curl.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

struct Cookie
{
    QByteArray name, value;
    QByteArray domain; // host, or the domain of a domain cookie
    // True means only the exact host gets the cookie; false also admits hosts below the domain.
    bool host_only = true;
    QByteArray path;
    std::time_t expires = 0; // 0 = session cookie
    bool secure = false;
    quint64 order = 0; // creation order
};

constexpr std::size_t max_cookies = 300;

// Guards both the vector and the order counter.
std::mutex store_mutex;
std::vector<Cookie> store;
quint64 next_order = 0;

// A host written as an IPv4 address, in any form that the resolver takes for one ("127.0.0.1",
// "0x7f.1"), or made of digits and dots only.
bool is_ip_address(const QByteArray& host)
{
    in_addr a{};
    if (::inet_aton(host.constData(), &a) != 0)
        return true;
    return std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// A cookie of `domain` goes to `host`: the host itself, or a host name below the domain. An IP
// address has nothing below it.
bool domain_matches(const QByteArray& host, const QByteArray& domain)
{
    if (host == domain)
        return true;
    return !is_ip_address(host) && host.endsWith(domain) && host.size() > domain.size() &&
           host[host.size() - domain.size() - 1] == '.';
}

// A dot with a label on either side of it: "example.org" has one, "com" and "com." have none.
bool has_inner_dot(const QByteArray& domain)
{
    const qsizetype dot = domain.indexOf('.', 1);
    return dot > 0 && dot < domain.size() - 1;
}

// Cookie names and values go on the request's Cookie line as they are: a control byte (CR, LF,
// NUL, any other below 0x20, DEL) could end that line or cut it, so such a cookie is refused.
bool has_control_byte(const QByteArray& text)
{
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const auto c = std::uint8_t(ch);
        return c < 0x20 || c == 0x7F;
    });
}

// Blanks and tabs around a name or a value are no part of it.
QByteArray trim_blanks(const QByteArray& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == ' ' || text[from] == '\t'))
        ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t'))
        --to;
    return text.sliced(from, to - from);
}

bool path_matches(const QByteArray& request_path, const QByteArray& cookie_path)
{
    if (request_path == cookie_path)
        return true;
    // Equal paths were handled above, so a request path with this prefix is longer and the index
    // is valid. "/shop" covers "/shop/cart" but not "/shopping".
    return request_path.startsWith(cookie_path) &&
           (cookie_path.endsWith('/') || request_path[cookie_path.size()] == '/');
}

bool expired(const Cookie& c, std::time_t now)
{
    return c.expires != 0 && c.expires <= now;
}

} // namespace

void cookie_store_set(const QByteArray& url, const QByteArray& name, const QByteArray& data)
{
    const QByteArray host = url_host(url);
    if (host.isEmpty())
        return;
    Cookie c;
    c.name = trim_blanks(name);
    c.domain = host;
    c.path = QByteArrayLiteral("/");
    const std::time_t now = std::time(nullptr);
    bool remove = false;
    bool have_max_age = false;

    const QList<QByteArray> parts = data.split(';');
    c.value = trim_blanks(parts.value(0));
    if (has_control_byte(c.name) || has_control_byte(c.value))
        return;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype eq = part.indexOf('=');
        const QByteArray key = (eq < 0 ? part : part.left(eq)).trimmed().toLower();
        const QByteArray val = eq < 0 ? QByteArray() : part.mid(eq + 1).trimmed();
        if (key == "path") {
            if (val.startsWith('/'))
                c.path = val;
        } else if (key == "domain") {
            QByteArray d = text_lower(val);
            while (d.startsWith('.'))
                d.remove(0, 1);
            if (d.isEmpty())
                continue;
            // Refused: a cookie for a foreign domain, for a domain of one label (a top-level domain
            // such as "com", unless that is the host itself, as "localhost" is), and for anything
            // but the host itself when the host is an IP address.
            if (d != host && (!domain_matches(host, d) || !has_inner_dot(d)))
                return;
            c.domain = d;
            c.host_only = d == host;
        } else if (key == "max-age") {
            bool ok = false;
            const qlonglong s = val.toLongLong(&ok);
            if (ok) {
                have_max_age = true;
                remove = s <= 0;
                c.expires = remove ? 0 : now + std::time_t(std::min<qlonglong>(s, 400LL * 86400));
            }
        } else if (key == "expires" && !have_max_age) {
            const QByteArray v = val;
            const std::time_t t = curl_getdate(v.constData(), nullptr);
            if (t != -1) {
                remove = t <= now;
                c.expires = remove ? 0 : t;
            }
        } else if (key == "secure") {
            c.secure = true;
        }
    }

    std::lock_guard lock(store_mutex);
    store.erase(std::remove_if(store.begin(), store.end(),
                               [&](const Cookie& o) {
                                   return (o.name == c.name && o.domain == c.domain && o.path == c.path) ||
                                          expired(o, now);
                               }),
                store.end());
    if (remove)
        return;
    c.order = next_order++;
    store.push_back(std::move(c));
    if (store.size() > max_cookies)
        store.erase(store.begin()); // the oldest goes first
}

QByteArray cookie_store_header(const QByteArray& host, const QByteArray& path)
{
    // Cutting at '?' and then at '#' works for either sequence: "/a#x?y" becomes "/a#x", then
    // "/a".
    QByteArray request_path = path;
    const qsizetype q = request_path.indexOf('?');
    if (q >= 0)
        request_path.truncate(q);
    const qsizetype f = request_path.indexOf('#');
    if (f >= 0)
        request_path.truncate(f);
    if (request_path.isEmpty())
        request_path = QByteArrayLiteral("/");

    const std::time_t now = std::time(nullptr);
    std::vector<const Cookie*> chosen;
    // The chosen pointers refer into the vector, so the lock must be held until the text is built;
    // a concurrent insertion or erase could leave them dangling.
    std::lock_guard lock(store_mutex);
    for (const Cookie& c : store) {
        if (c.secure || expired(c, now))
            continue;
        if (c.host_only ? c.domain != host : !domain_matches(host, c.domain))
            continue;
        if (!path_matches(request_path, c.path))
            continue;
        chosen.push_back(&c);
    }
    // Longer paths first, then the older cookies first.
    std::stable_sort(chosen.begin(), chosen.end(), [](const Cookie* a, const Cookie* b) {
        return a->path.size() != b->path.size() ? a->path.size() > b->path.size() : a->order < b->order;
    });
    QByteArray out;
    for (const Cookie* c : chosen) {
        if (!out.isEmpty())
            out += "; ";
        if (!c->name.isEmpty())
            out += c->name + '=';
        out += c->value;
    }
    return out;
}

void cookie_store_clear()
{
    std::lock_guard lock(store_mutex);
    store.clear();
}
