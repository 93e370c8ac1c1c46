// Fuzz target: the web worker's header step and cookie step and the cookie store, as a hostile
// server meets them.
//
// Input: byte 0 picks the answering host; the rest is the server's header block, handed to the
// header step in lines ending at LF, as the HTTP client reads them. Then every host of the list
// asks for its Cookie line: it must hold no control byte (nothing that could end or cut the line)
// and only a host's own cookies (no two hosts of the list share a domain of two labels).
#include "cookie_store.h"
#include "web_request_worker.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char* what, const QByteArray& detail = {})
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_header_cookie: %s [%s]\n", what, detail.toHex(' ').constData());
        std::abort();
    }
}

const QByteArray hosts[] = {"a.b.com", "127.0.0.1", "localhost", "x.0.0.1", "srva", "com"};
const QByteArray paths[] = {"/", "/a/b", "/echo/c?x=1#f"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    cookie_store_clear();
    const QByteArray& host = hosts[data[0] % (sizeof hosts / sizeof hosts[0])];
    const QByteArray block(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    ResponseHeaders headers;
    for (qsizetype from = 0; from < block.size();) {
        const qsizetype lf = block.indexOf('\n', from);
        const qsizetype end = lf < 0 ? block.size() : lf + 1;
        headers.add_line(QByteArrayView(block).sliced(from, end - from));
        from = end;
    }
    const QByteArray field = headers.field_text();
    check(field.size() <= 1023 || field == QByteArray(1024, ' '), "header field over 1023 bytes", field);
    for (qsizetype i = field.indexOf('\n'); i >= 0; i = field.indexOf('\n', i + 1))
        check(i > 0 && field[i - 1] == '\r', "header line not ended by CR LF", field);

    store_response_cookies(field, host);
    for (const QByteArray& to : hosts) {
        for (const QByteArray& path : paths) {
            const QByteArray line = cookie_store_header(to, path);
            for (const char c : line)
                check(std::uint8_t(c) >= 0x20 && std::uint8_t(c) != 0x7F, "control byte in a Cookie line",
                      line);
            check(line.isEmpty() || to == host, "cookie sent to another host", to + " <- " + host);
        }
    }
    return 0;
}
