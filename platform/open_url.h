#pragma once
// Opens a web page in the browser program of the service settings ("browser"): the address goes to
// it as its one argument, without a shell, and the call does not wait. Only http and https addresses
// open (one without a scheme gets "http://"); an empty address starts the browser without one.
// False only when the browser program is not found.
#include <QByteArray>

bool open_url_in_ie(const QByteArray& url);

class QUrl;

// The supplier's site, the setting maker_site_url, as the system's default URL handler receives it:
// an address without a scheme is read as a web address. Invalid when the setting is empty.
QUrl maker_site_address();
// Opens it with the default handler (the banners and the about window). False when it is not set.
bool open_maker_site();
