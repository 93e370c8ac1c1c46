#pragma once
// Opening and loading web pages. Every address that the program opens or loads passes one rule
// (allowed_web_address): only http and https addresses, any case; one without a scheme is taken as
// http. Anything else (file, data, javascript, view-source, ftp and every other scheme, a bare path,
// a text that a program would read as an option) is refused.
#include <QByteArray>
#include <QString>

#include <optional>

class QUrl;

// The address as it is opened: outer blanks trimmed, "http://" put before one without a scheme (and
// "http:" before "//host/..."); "host:8080/page" names a host and a port, not a scheme. Nothing when
// the text is blank, not http or https, or names no host.
std::optional<QString> allowed_web_address(const QString& text);
// The same address as a URL; invalid when the text is refused.
QUrl allowed_web_url(const QString& text);

// Opens a web page in the browser program of the service settings ("browser"): the address goes to
// it as its one argument, without a shell, and the call does not wait. A refused address starts
// nothing; an empty address starts the browser without one. False only when the browser program is
// not found.
bool open_url_in_ie(const QByteArray& url);

// The supplier's site, the setting maker_site_url, by the rule above. Invalid when the setting is
// empty or refused.
QUrl maker_site_address();
// Opens it with the default handler (the banners and the about window). False when it is not set or
// refused.
bool open_maker_site();
