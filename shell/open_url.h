#pragma once
// Opens a web page in the browser program of the service settings ("browser"): the address goes to
// it as its one argument, without a shell, and the call does not wait. Only http and https addresses
// open (one without a scheme gets "http://"); an empty address starts the browser without one.
// False only when the browser program is not found.
#include <QByteArray>

bool open_url_in_ie(const QByteArray& url);
