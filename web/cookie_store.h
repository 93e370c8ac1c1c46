#pragma once
// The process-wide cookie store of the web access module. Every request hands the cookies of its
// answer to it, and every later request to the same host sends the ones that apply, as the
// system's own HTTP client keeps cookies for all requests of a process.
#include <QByteArray>

// Stores one cookie for `url` ("http://" and the host). `data` is the value followed by the
// cookie's attributes ("1; path=/; expires=..."); an expiry in the past or Max-Age <= 0 removes
// the cookie instead. An empty name stores a cookie that is sent as its value alone.
void cookie_store_set(const QByteArray& url, const QByteArray& name, const QByteArray& data);

// The value of the Cookie line for a request to `host` (lower case, no port) and `path` (query
// allowed): "a=1; b=2", or empty when no cookie applies. Secure cookies are never sent, since the
// module speaks plain HTTP only.
QByteArray cookie_store_header(const QByteArray& host, const QByteArray& path);

// Forgets every cookie (tests start from an empty store).
void cookie_store_clear();
