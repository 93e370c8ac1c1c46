// The cookie store and the cookie step of the web worker: which cookies a response may set, for
// which hosts, and what the next requests' Cookie lines then hold.
#include "cookie_store.h"
#include "web_request_worker.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks cookies along two table-driven paths, and the header text that joins them. One path puts
// a name and a raw value with its attributes straight into the store for an answering URL, then
// reads back the Cookie line for several hosts. The other feeds raw header lines through
// ResponseHeaders into store_response_cookies and reads the line for one host. The store is
// reached through free functions and outlives a row, so it has to be emptied before each one. An
// empty expected line means that no cookie is sent.
struct Sent
{
    QByteArray host;
    QByteArray path;
    QByteArray cookie_line; // expected value of the Cookie line, empty for none
};

} // namespace

// Must stand at global scope, after the complete type: the macro specialises a Qt template, which
// it cannot do inside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Sent>)

class TstCookieStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every data row, not just once per test function, so a cookie left
    // by one row cannot satisfy or spoil the next.
    void init() { cookie_store_clear(); }

    void set_and_send_data()
    {
        QTest::addColumn<QByteArray>("url"); // the answering server
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("data");
        // Rows must stream their values in this column order and with exactly these types. Hence
        // the _ba suffixes: Qt Test stores a plain literal as a QString, which does not match a
        // QByteArray column.
        QTest::addColumn<QList<Sent>>("sent");

        // Domains.
        QTest::newRow("domain of one label refused")
            << "http://a.b.com"_ba
            << "x"_ba
            << "1; Domain=com"_ba
            << QList<Sent>{{"a.b.com", "/", {}}, {"evil.com", "/", {}}, {"com", "/", {}}};
        // The leading dot does not count as the inner dot that a domain needs. The cookie is
        // dropped altogether, not kept for the answering host alone.
        QTest::newRow("domain of one label with a dot refused")
            << "http://a.b.com"_ba
            << "x"_ba
            << "1; Domain=.com"_ba << QList<Sent>{{"a.b.com", "/", {}}, {"evil.com", "/", {}}};
        QTest::newRow("domain ending in a dot refused")
            << "http://a.b.com"_ba
            << "x"_ba
            << "1; Domain=com."_ba << QList<Sent>{{"a.b.com", "/", {}}};
        // The leading dot is ignored and case is folded, so the domain is b.com. It covers b.com
        // itself and names below it; xb.com ends in the same letters, but not at a label boundary.
        QTest::newRow("parent domain with an inner dot") << "http://a.b.com"_ba
                                                         << "x"_ba
                                                         << "1; Domain=.B.com"_ba
                                                         << QList<Sent>{{"a.b.com", "/", "x=1"},
                                                                        {"c.b.com", "/", "x=1"},
                                                                        {"b.com", "/", "x=1"},
                                                                        {"evil.com", "/", {}},
                                                                        {"xb.com", "/", {}}};
        // A single label is accepted when it equals the answering host, and then holds for that
        // host only, so a.localhost gets nothing.
        QTest::newRow("domain of one label that is the host")
            << "http://localhost"_ba
            << "x"_ba
            << "1; Domain=localhost"_ba << QList<Sent>{{"localhost", "/", "x=1"}, {"a.localhost", "/", {}}};
        QTest::newRow("foreign domain refused")
            << "http://a.b.com"_ba
            << "x"_ba
            << "1; Domain=example.org"_ba << QList<Sent>{{"a.b.com", "/", {}}, {"example.org", "/", {}}};
        QTest::newRow("IP address: a shorter domain refused")
            << "http://127.0.0.1"_ba
            << "x"_ba
            << "1; Domain=0.0.1"_ba << QList<Sent>{{"127.0.0.1", "/", {}}, {"10.0.0.1", "/", {}}};
        // The port in the URL plays no part in the match: the cookie set from port 8080 is found
        // under the bare address.
        QTest::newRow("IP address: the address itself")
            << "http://127.0.0.1:8080"_ba
            << "x"_ba
            << "1; Domain=127.0.0.1"_ba << QList<Sent>{{"127.0.0.1", "/", "x=1"}, {"1.127.0.0.1", "/", {}}};
        // 0x7f is 127 in hexadecimal, so this host must count as an address too, although it is
        // not four decimal numbers.
        QTest::newRow("IP address in another form: a shorter domain refused")
            << "http://0x7f.0.0.1"_ba
            << "x"_ba
            << "1; Domain=0.0.1"_ba << QList<Sent>{{"0x7f.0.0.1", "/", {}}, {"127.0.0.1", "/", {}}};
        QTest::newRow("domain cookie never sent to an IP address below it")
            << "http://a.0.0.1"_ba
            << "x"_ba
            << "1; Domain=0.0.1"_ba << QList<Sent>{{"b.0.0.1", "/", "x=1"}, {"127.0.0.1", "/", {}}};

        // Names and values with bytes that could end or cut the Cookie line are refused.
        QTest::newRow("CR in the value") << "http://h.test"_ba
                                         << "sid"_ba
                                         << "abc\rX-Injected: evil"_ba << QList<Sent>{{"h.test", "/", {}}};
        QTest::newRow("LF in the value") << "http://h.test"_ba
                                         << "sid"_ba
                                         << "abc\nX-Injected: evil"_ba << QList<Sent>{{"h.test", "/", {}}};
        // Trimming takes blanks and tabs only. A trailing CR LF is not stripped to rescue the
        // value; it makes the whole cookie refused.
        QTest::newRow("CR LF at the end of the value")
            << "http://h.test"_ba
            << "sid"_ba
            << "abc\xff\r\n"_ba << QList<Sent>{{"h.test", "/", {}}};
        // The length 11 is given because the constructor would otherwise stop at the zero byte and
        // hand over a harmless "a".
        QTest::newRow("NUL in the value")
            << "http://h.test"_ba
            << "sid"_ba << QByteArray("a\0b; path=/", 11) << QList<Sent>{{"h.test", "/", {}}};
        QTest::newRow("other control byte") << "http://h.test"_ba
                                            << "sid"_ba
                                            << "a\x01z"_ba << QList<Sent>{{"h.test", "/", {}}};
        QTest::newRow("DEL") << "http://h.test"_ba
                             << "sid"_ba
                             << "a\x7f"_ba << QList<Sent>{{"h.test", "/", {}}};
        // A tab counts as a control byte once it lies inside the value; only those at the ends are
        // trimmed.
        QTest::newRow("tab inside the value") << "http://h.test"_ba
                                              << "sid"_ba
                                              << "a\tb"_ba << QList<Sent>{{"h.test", "/", {}}};
        QTest::newRow("CR in the name") << "http://h.test"_ba
                                        << "X-Injected: evil\r\nsid"_ba
                                        << "1"_ba << QList<Sent>{{"h.test", "/", {}}};
        QTest::newRow("blanks and tabs around are trimmed")
            << "http://h.test"_ba
            << " \tsid "_ba
            << "\t 1 \t; path=/"_ba << QList<Sent>{{"h.test", "/", "sid=1"}};
        // Bytes above 0x7f are not control bytes and must come back unchanged, without any
        // conversion of the text.
        QTest::newRow("GBK bytes are kept")
            << "http://h.test"_ba
            << "sid"_ba
            << "abc\xff\xb2\xe2"_ba << QList<Sent>{{"h.test", "/", "sid=abc\xff\xb2\xe2"}};
        // The byte check covers the name and the value. Attribute text never reaches the Cookie
        // line, so control bytes there do not cost the cookie.
        QTest::newRow("control bytes in an attribute are not sent")
            << "http://h.test"_ba
            << "sid"_ba
            << "1; x=\r\n"_ba << QList<Sent>{{"h.test", "/", "sid=1"}};
    }
    // One set is followed by several lookups, so a lookup must not use the cookie up. QCOMPARE
    // returns at the first mismatch, leaving the row's later hosts unchecked.
    void set_and_send()
    {
        QFETCH(QByteArray, url);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, data);
        QFETCH(QList<Sent>, sent);
        cookie_store_set(url, name, data);
        for (const Sent& s : sent)
            QCOMPARE(cookie_store_header(s.host, s.path), s.cookie_line);
    }

    void cookie_step_reads_lines_byte_wise_data()
    {
        QTest::addColumn<QByteArrayList>("lines"); // header lines as the HTTP client reads them
        QTest::addColumn<QByteArray>("cookie_line");
        // A line that ends in a byte above 0x80 ends at its CR LF all the same: the next header line
        // is not taken into the cookie.
        QTest::newRow("high byte before CR LF")
            << QByteArrayList{"HTTP/1.1 200 OK\r\n", "Set-Cookie: sid=abc\xff\r\n", "X-Injected: evil\r\n",
                              "\r\n"}
            << "sid=abc\xff"_ba;
        // The header name is matched without regard to case, and the cookies are joined with "; "
        // in the order they came.
        QTest::newRow("high byte before CR LF, two cookies")
            << QByteArrayList{"HTTP/1.1 200 OK\r\n", "Set-Cookie: a=\xb0\r\n", "set-cookie: b=2\r\n", "\r\n"}
            << "a=\xb0; b=2"_ba;
        // The CR does not split the line in two: the rest stays part of the value, which is then
        // refused as a whole.
        QTest::newRow("lone CR") << QByteArrayList{"HTTP/1.1 200 OK\r\n",
                                                   "Set-Cookie: sid=abc\rX-Injected: evil\r\n", "\r\n"}
                                 << QByteArray();
        QTest::newRow("bare LF line ends")
            << QByteArrayList{"HTTP/1.1 200 OK\n", "Set-Cookie: a=1; path=/\n", "Set-Cookie: b=2\n", "\n"}
            << "a=1; b=2"_ba;
        // 19 bytes: 12 for the header name with its blank, 3 for a=1, then the zero byte, x, CR
        // and LF. Only this cookie is lost; the line after it is still read.
        QTest::newRow("NUL in a line")
            << QByteArrayList{"HTTP/1.1 200 OK\r\n", QByteArray("Set-Cookie: a=1\0x\r\n", 19),
                              "Set-Cookie: b=2\r\n", "\r\n"}
            << "b=2"_ba;
        // A new status line discards the fields collected before it, so the redirect's a=1 is
        // gone. A line after the closing blank line is a trailer and is not taken either.
        QTest::newRow("only the last response counts")
            << QByteArrayList{"HTTP/1.1 302 Found\r\n",   "Set-Cookie: a=1\r\n", "\r\n",
                              "HTTP/1.1 200 OK\r\n",      "Set-Cookie: b=2\r\n", "\r\n",
                              "Set-Cookie: trailer=1\r\n"}
            << "b=2"_ba;
        // Without "=" the text is still stored, and sent back without an added "=".
        QTest::newRow("line without =")
            << QByteArrayList{"HTTP/1.1 200 OK\r\n", "Set-Cookie: lone\r\n", "\r\n"} << "lone"_ba;
    }
    void cookie_step_reads_lines_byte_wise()
    {
        QFETCH(QByteArrayList, lines);
        QFETCH(QByteArray, cookie_line);
        ResponseHeaders headers;
        for (const QByteArray& line : lines)
            headers.add_line(line);
        store_response_cookies(headers.field_text(), "h.test"_ba);
        QCOMPARE(cookie_store_header("h.test"_ba, "/"_ba), cookie_line);
    }

    void header_field_text_data()
    {
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QByteArray>("text");
        // The status line ends in a bare LF here and comes out with CR LF.
        QTest::newRow("CR LF line ends") << QByteArrayList{"HTTP/1.1 200 OK\n", "A: 1\r\n", "\r\n"}
                                         << "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n"_ba;
        // With no lines at all the text is 1024 blanks, not an empty string; callers can tell a
        // missing answer by that.
        QTest::newRow("no answer") << QByteArrayList{} << QByteArray(1024, ' ');
        QTest::newRow("1024 bytes do not fit")
            << QByteArrayList{"HTTP/1.1 200 OK\r\n", "X: " + QByteArray(1024 - 17 - 5 - 2, 'p') + "\r\n",
                              "\r\n"}
            << QByteArray(1024, ' ');
        // With 999 letters the total is 1023, the longest text that is kept.
        QTest::newRow("1023 bytes fit")
            << QByteArrayList{"HTTP/1.1 200 OK\r\n", "X: " + QByteArray(1023 - 17 - 5 - 2, 'p') + "\r\n",
                              "\r\n"}
            << "HTTP/1.1 200 OK\r\nX: " + QByteArray(1023 - 17 - 5 - 2, 'p') + "\r\n\r\n";
    }
    void header_field_text()
    {
        QFETCH(QByteArrayList, lines);
        QFETCH(QByteArray, text);
        ResponseHeaders headers;
        for (const QByteArray& line : lines)
            headers.add_line(line);
        QCOMPARE(headers.field_text(), text);
    }
};

QTEST_GUILESS_MAIN(TstCookieStore)
#include "tst_cookie_store.moc"
