#pragma once
// The service agents' QQ online state and the QQ chat link.
//
// The online-status service answers a request for a number with a small picture; the number is
// online only when that picture is the stored online picture, byte for byte. Numbers and settings
// are GBK bytes.
#include <QByteArray>
#include <QString>

class WebRequestCancel;

// The picture that the status service answers for a number that is online (25 x 17 GIF).
const QByteArray& qq_online_picture();

// The number as it goes into a web address: every byte outside [0-9A-Za-z] percent-encoded, so that
// a stored number can neither add fields to an address nor leave its place in it.
QByteArray qq_number_for_url(const QByteArray& number);

// The status request: qq_status_base_url + "/pa?p=1:" + number + ":17". Empty when the setting is
// not set.
QByteArray qq_presence_url(const QByteArray& number);

// "在线", "离线" or "查询失败" (no answer, an HTTP failure, a time-out, or no status service set).
// Runs the request through web_request on the calling thread; on the window thread its events keep
// being processed meanwhile. With `cancel`, a cancel ends the request at once ("查询失败").
QString probe_qq_presence(const QByteArray& qq_number, WebRequestCancel* cancel = nullptr);

// The chat link "tencent://message/?uin=" + number + "&amp;Site=" + qq_chat_site + "&amp;Menu=yes",
// with the five characters "&amp;" as its separators. Bytes of the site setting that cannot stand
// in an address (blanks, control and non-ASCII bytes) are percent-encoded.
QByteArray qq_chat_link(const QByteArray& qq_number);
